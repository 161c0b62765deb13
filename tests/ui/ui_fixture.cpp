/*
 * Builds the application model over the fakes and gives tests ways to change what it sees. Most
 * helpers alter a fake, ask the model to look again and then let the answer arrive through the
 * event loop.
 */
#include "ui_fixture.hpp"

#include <QDir>
#include <QSignalSpy>

namespace clickvane::testing {

void saveScreenshot(QWidget& widget, const QString& name) {
    QTest::qWait(150);  // short animations finish first
    QDir().mkpath(CLICKVANE_SCREENSHOT_DIR);
    const QString path = QString(CLICKVANE_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

UiTest::UiTest() {
    model = std::make_unique<AppModel>(fakes.services());
    // The reading is waited out here so that a later awaitBattery does not take it for its own.
    awaitBattery([] {});  // the one start-up reads
    settle();
}

void UiTest::awaitBattery(const std::function<void()>& ask) {
    // The spy must exist before the request, or a quick answer would go unnoticed.
    QSignalSpy read(model.get(), &AppModel::batteryRead);
    ask();
    ASSERT_TRUE(read.wait(5000));
}

void UiTest::edit(const std::function<void(Settings&)>& change) {
    // A copy is edited and handed back whole, so the model sees one change however many fields it
    // touches.
    Settings settings = model->settings();
    change(settings);
    model->setSettings(settings);
}

void UiTest::setBattery(std::optional<int64_t> percent) {
    fakes.registry.percent = percent;
    model->refreshBattery();
    // Reads asked for earlier may still arrive first: wait for this one's value.
    const auto shown = [&] {
        const auto& battery = model->battery();
        return battery ? std::optional(battery->percent) == percent : !percent;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 5000));
    settle();
}

void UiTest::setAccess(bool granted) {
    fakes.tapBackend.trusted = granted;
    model->refreshStatus();
    settle();
}

void UiTest::setConflicts(std::vector<std::string> names) {
    fakes.programs.programs.clear();
    for (std::string& name : names)
        fakes.programs.programs.push_back({{std::move(name)}});
    model->detectConflicts();
}

void UiTest::installModel(int64_t clicks) {
    edit([clicks](Settings& s) {
        ClickModel learned;
        learned.trainedOn = clicks;
        s.click.classifier.model = learned;
    });
}

}  // namespace clickvane::testing
