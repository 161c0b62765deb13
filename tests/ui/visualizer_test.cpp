/*
 * Checks the main window piece by piece: the drawing of the mouse with its split line, the header,
 * the tabs, the decision log and the shell that opens the window. Most window tests run on the
 * fixture's model. Those that need other devices drop that model, point the fakes at the new
 * devices and build a second one, which has to be gone again before the devices are. Colours and
 * sizes are checked on an image painted from a made-up snapshot, without any window.
 */
#include "ui/visualizer_window.hpp"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "demo_devices.hpp"
#include "support/serial_queue.hpp"
#include "ui/app_shell.hpp"
#include "ui/decision_log.hpp"
#include "ui/mouse_surface.hpp"
#include "ui/status_row.hpp"
#include "ui/style.hpp"
#include "ui/value_slider.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

using ui::MouseSurface;

// The window is shown and exposed before a test body runs, because the visibility checks and the
// mouse input depend on it. It is built after the fixture's model and destroyed before it.
class VisualizerTest : public UiTest {
  protected:
    VisualizerTest() : window(*model, navigator) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    MouseSurface& surface() { return *window.mouseColumn()->surface(); }
    // Takes the first slider in the mouse column, so the split line's slider has to stay ahead of
    // any other added there.
    QString splitText() {
        return window.mouseColumn()->findChildren<ui::ValueSlider*>().at(0)->valueText();
    }

    ui::VisualizerWindow window;
};

TEST_F(VisualizerTest, DraggingMovesTheSplitLineWithinItsRange) {
    const int h = surface().height();
    // The surface is 220 wide, so x 132 means 132 / 220 = 0.6. The press alone already moves the
    // line.
    QTest::mousePress(&surface(), Qt::LeftButton, {}, QPoint(132, h / 2));
    EXPECT_FLOAT_EQ(model->settings().click.classifier.splitX, 0.6f);
    EXPECT_EQ(splitText(), "0.60");

    // Far past either edge the line stops at the slider's range.
    QMouseEvent farLeft(QEvent::MouseMove, QPointF(-40, h / 2),
                        surface().mapToGlobal(QPointF(-40, h / 2)), Qt::NoButton, Qt::LeftButton,
                        {});
    QApplication::sendEvent(&surface(), &farLeft);
    EXPECT_FLOAT_EQ(model->settings().click.classifier.splitX, 0.2f);
    QMouseEvent farRight(QEvent::MouseMove, QPointF(500, h / 2),
                         surface().mapToGlobal(QPointF(500, h / 2)), Qt::NoButton, Qt::LeftButton,
                         {});
    QApplication::sendEvent(&surface(), &farRight);
    EXPECT_FLOAT_EQ(model->settings().click.classifier.splitX, 0.8f);
    QTest::mouseRelease(&surface(), Qt::LeftButton, {}, QPoint(219, h / 2));

    // The live drawing picks the new line up from the engine.
    window.mouseColumn()->refreshDrawing();
    // The surface paints from a snapshot, so the setting shows there only after the refresh.
    EXPECT_FLOAT_EQ(surface().snapshot().splitX, 0.8f);
    EXPECT_EQ(surface().cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(VisualizerTest, NoMouseStillDrawsTheShellAtTheMouseProportions) {
    EXPECT_EQ(surface().size(), QSize(220, MouseSurface::heightFor(SurfaceSize::magicMouse())));
    // render below paints at this same size, 220 by 387; its pixel positions depend on it.
    EXPECT_EQ(surface().height(), 387);
    auto* notConnected = window.mouseColumn()->findChild<QLabel*>("notConnected");
    ASSERT_NE(notConnected, nullptr);
    EXPECT_EQ(notConnected->text(), "Magic Mouse not connected");
    EXPECT_TRUE(notConnected->isVisible());
    saveScreenshot(window, "visualizer-no-mouse");
}

TEST_F(VisualizerTest, HeaderFollowsTheModel) {
    auto* battery = child<ui::StatusRow>(window, "batteryRow");
    // No charge is known at the start, and the row stays hidden until there is one.
    EXPECT_FALSE(battery->isVisible());
    setBattery(15);
    EXPECT_TRUE(battery->isVisible());
    EXPECT_EQ(battery->text(), "15%");
    // 15 is on the default threshold and so already counts as low.
    EXPECT_FALSE(battery->ok());

    EXPECT_FALSE(child<QPushButton>(window, "grantButton")->isVisible());
    setAccess(false);
    EXPECT_TRUE(child<QPushButton>(window, "grantButton")->isVisible());

    auto* useModel = child<QCheckBox>(window, "useModelSwitch");
    EXPECT_FALSE(useModel->isVisible());
    installModel(180);
    EXPECT_TRUE(useModel->isVisible());
    EXPECT_EQ(useModel->text(), "Use what it learned (180)");
    useModel->click();
    // The switch starts on once a model is installed, so one click turns its use off.
    EXPECT_FALSE(model->settings().click.classifier.useModel);

    auto* master = child<QCheckBox>(window, "masterSwitch");
    EXPECT_EQ(master->text(), "On");
    master->click();
    EXPECT_EQ(master->text(), "Paused");
}

TEST_F(VisualizerTest, HeaderRowsStayOnOneLineAtTheMinimumWidth) {
    auto* header = window.findChild<ui::HeaderBar*>();
    ASSERT_NE(header, nullptr);
    // The height with nothing to report is the reference: warnings may not make the header taller,
    // whatever they say.
    const int calm = header->height();
    setAccess(false);
    setConflicts({"libinput-gestures", "touchegg", "input-remapper", "fusuma", "easystroke"});
    setBattery(64);
    window.resize(window.minimumSize());
    // Gives the layout time to settle at the new width before anything is measured.
    QTest::qWait(50);
    EXPECT_EQ(window.width(), 860);
    EXPECT_EQ(header->height(), calm);

    auto* conflicts = child<ui::StatusRow>(window, "conflictsRow");
    EXPECT_TRUE(conflicts->isElided());
    // A cut row puts its whole text first in the tooltip and the explanation on a second line.
    EXPECT_EQ(conflicts->toolTip(),
              conflicts->text() +
                  "\nThese apps also intercept mouse input and may fight with Clickvane.");
    // Only the long conflicts row may give way; the short rows beside it keep their full text.
    for (const char* whole : {"mouseRow", "batteryRow"})
        EXPECT_FALSE(child<ui::StatusRow>(window, whole)->isElided()) << whole;
    saveScreenshot(window, "visualizer-header-long-conflicts");

    // With room to spare the whole line shows and the tooltip only explains.
    setConflicts({"keyd"});
    QTest::qWait(50);
    EXPECT_FALSE(conflicts->isElided());
    EXPECT_EQ(conflicts->toolTip(),
              "These apps also intercept mouse input and may fight with Clickvane.");
}

TEST_F(UiTest, ADeviceErrorInTheHeaderIsCutWithItsWholeTextAsTooltip) {
    const std::string why =
        "libevdev could not open /dev/input/event7: the device was removed while it was read";
    // The queue and the manager are declared ahead of the new model and outlive it, since the
    // model keeps using the manager.
    SerialQueue queue{"test.failing"};
    MultitouchManager failing(
        {.loadAPI = [why]() -> MTAPI { throw MultitouchError::frameworkUnavailable(why); },
         .hotplug = nullptr},
        queue);
    // The old model goes before the fakes are pointed elsewhere, as it was built on the previous
    // devices.
    model.reset();
    fakes.multitouchInUse = &failing;
    model = std::make_unique<AppModel>(fakes.services());
    {
        // The inner block ends the window's life before the model it refers to is dropped.
        ui::VisualizerWindow window(*model, navigator);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Conflicts are added so that the error has to compete for room at the smallest width.
        setConflicts({"libinput-gestures", "touchegg"});
        window.resize(window.minimumSize());
        QTest::qWait(50);
        auto* error = child<ui::StatusRow>(window, "errorRow");
        ASSERT_TRUE(model->multitouchError());
        EXPECT_EQ(error->text().toStdString(), *model->multitouchError());
        EXPECT_TRUE(error->isElided());
        // The error needs no explanation, so its tooltip is just the full text, unlike that of the
        // conflicts row.
        EXPECT_EQ(error->toolTip(), error->text());
        saveScreenshot(window, "visualizer-header-device-error");
    }
    model.reset();
}

TEST_F(UiTest, DemoHeaderAgreesWithItsLiveDrawing) {
    model.reset();
    DemoDevices demo;
    fakes.multitouchInUse = &demo.multitouch();
    fakes.tapBackendInUse = &demo.tapBackend();
    // Access is refused on the ordinary fake, so the granted state checked below can only come
    // from the demo's own backend.
    fakes.tapBackend.trusted = false;  // the real device parts have no say in the demo
    model = std::make_unique<AppModel>(fakes.services());
    {
        ui::VisualizerWindow window(*model, navigator);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The demo mouse connects some time after the model is built, so its arrival is waited
        // for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->mouseConnected(); }, 5000));
        EXPECT_TRUE(model->accessibilityGranted());
        EXPECT_TRUE(model->tapRunning());
        auto* mouse = child<ui::StatusRow>(window, "mouseRow");
        EXPECT_EQ(mouse->text(), "Magic Mouse");
        EXPECT_TRUE(mouse->ok());
        EXPECT_FALSE(child<QPushButton>(window, "grantButton")->isVisible());

        // The drawing is live: its fingers arrive, and it follows the settings.
        MouseSurface& surface = *window.mouseColumn()->surface();
        // Contacts come in as live frames, so the number is awaited and not read once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return surface.snapshot().contacts.size() == 3; }, 5000));
        edit([](Settings& s) { s.click.classifier.splitX = 0.62f; });
        window.mouseColumn()->refreshDrawing();
        EXPECT_FLOAT_EQ(surface.snapshot().splitX, 0.62f);
        EXPECT_FALSE(window.mouseColumn()->findChild<QLabel*>("notConnected")->isVisible());

        // Fills in the battery and the learned model so that the pictures show those rows as well.
        setBattery(64);
        installModel(212);
        window.decisionLog()->refresh();
        const std::pair<ui::VisualizerWindow::Tab, const char*> tabs[] = {
            {ui::VisualizerWindow::Tab::log, "visualizer-demo-log"},
            {ui::VisualizerWindow::Tab::clicks, "visualizer-clicks"},
            {ui::VisualizerWindow::Tab::scroll, "visualizer-scroll"},
            {ui::VisualizerWindow::Tab::gestures, "visualizer-gestures"},
            {ui::VisualizerWindow::Tab::general, "visualizer-general"},
        };
        for (auto [tab, name] : tabs) {
            window.select(tab);
            EXPECT_EQ(window.selected(), tab);
            saveScreenshot(window, name);
        }
    }
    model.reset();  // before the demo devices it runs on
}

/// Renders one snapshot the way the window does, for checks of single pixels.
QImage render(const EngineHost::Snapshot& snapshot) {
    QImage image(220, 387, QImage::Format_ARGB32);
    // The white ground matters to isTinted, which relies on half-transparent colours being mixed
    // with white.
    image.fill(Qt::white);
    QPainter painter(&image);
    MouseSurface::paint(painter, snapshot, image.size());
    return image;
}

EngineHost::Snapshot withContact(EngineHost::ContactView contact) {
    EngineHost::Snapshot snapshot;
    snapshot.surface = SurfaceSize::magicMouse();
    snapshot.splitX = 0.5f;
    snapshot.contacts = {contact};
    return snapshot;
}

// Finds the strongest and weakest channel of the expected colour and compares just those two in
// the pixel. Pure red at half strength over white gives about (255, 128, 128), a gap of 127, which
// counts; plain white gives 0. A grey colour would never match, as both searches then stay on the
// first channel.
bool isTinted(QColor pixel, QColor colour) {
    // Half-transparent fill over white: the colour's strongest channel stays
    // well above the weakest.
    auto channel = [](QColor c, int i) { return i == 0 ? c.red() : i == 1 ? c.green() : c.blue(); };
    int strongest = 0;
    for (int i = 1; i < 3; ++i)
        if (channel(colour, i) > channel(colour, strongest)) strongest = i;
    int weakest = 0;
    for (int i = 1; i < 3; ++i)
        if (channel(colour, i) < channel(colour, weakest)) weakest = i;
    return channel(pixel, strongest) - channel(pixel, weakest) > 60;
}

TEST(MouseSurfaceDrawing, ColoursAndClampedSizes) {
    // 0.5 × 220 = 110, (1 − 0.5) × 387 ≈ 193: the centre of the drawing.
    EngineHost::ContactView contact{
        .id = 1, .x = 0.5f, .y = 0.5f, .majorAxis = 200, .minorAxis = 200};
    contact.isPresser = true;
    QImage huge = render(withContact(contact));
    EXPECT_TRUE(isTinted(huge.pixelColor(110, 193), ui::Colors::red));
    // A contact of 200 is held to 60 across, a radius of 30: 27 pixels from the centre is still
    // inside and 34 is outside.
    EXPECT_TRUE(isTinted(huge.pixelColor(110 + 27, 193), ui::Colors::red));
    EXPECT_FALSE(isTinted(huge.pixelColor(110 + 34, 193), ui::Colors::red));  // 60 across at most

    contact.isPresser = false;
    contact.majorAxis = contact.minorAxis = 0.1f;
    QImage tiny = render(withContact(contact));
    // 0.1 is raised to 8 across, a radius of 4, so 3 pixels out is filled and 6 is not. Blue marks
    // a contact that is not the presser.
    EXPECT_TRUE(isTinted(tiny.pixelColor(110 + 3, 193), ui::Colors::blue));  // 8 across at least
    EXPECT_FALSE(isTinted(tiny.pixelColor(110 + 6, 193), ui::Colors::blue));
}

TEST(DecisionLogView, FollowsTheEndOfTheEngineLog) {
    EngineHost host;
    ui::DecisionLog log(host);
    // Small enough that 120 lines overflow the view; without a scroll range the checks on
    // following the end would prove nothing.
    log.resize(400, 200);
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    QScrollBar* bar = log.verticalScrollBar();
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_EQ(bar->value(), 0);

    for (int i = 0; i < 120; ++i)
        host.log("line " + std::to_string(i));
    log.refresh();
    EXPECT_EQ(log.lineCount(), 120);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(log.toPlainText().endsWith("line 119"));

    // Once full the count stays at 300: a reader who scrolled up stays put,
    // one at the end keeps following.
    for (int i = 120; i < 400; ++i)
        host.log("line " + std::to_string(i));
    log.refresh();
    EXPECT_EQ(log.lineCount(), 300);
    bar->setValue(10);
    // One line comes in and the oldest drops out, so the count stays the same and cannot tell the
    // view that something is new.
    host.log("line 400");
    log.refresh();
    EXPECT_EQ(bar->value(), 10);
    bar->setValue(bar->maximum());
    host.log("line 401");
    log.refresh();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(log.toPlainText().endsWith("line 401"));
}

TEST_F(UiTest, ShellOpensEachWindowOnceAndRaisesIt) {
    ui::AppShell shell(*model, ui::AppShell::Tray::none);
    shell.open(ui::WindowId::visualizer);
    // The address is kept to prove that the second open reuses this window and does not build
    // another.
    QWidget* first = &shell.visualizer();
    // Minimised first, so that opening has to bring the window back and not only find it.
    shell.visualizer().showMinimized();
    shell.open(ui::WindowId::visualizer);
    EXPECT_EQ(first, &shell.visualizer());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isMinimized());

    // The settings are tabs of the visualizer window, so their name leads there; an unknown name
    // gives no window.
    EXPECT_EQ(ui::windowNamed("settings"), ui::WindowId::visualizer);
    EXPECT_EQ(ui::windowNamed("learn"), ui::WindowId::learn);
    EXPECT_EQ(ui::windowNamed("other"), std::nullopt);
}

}  // namespace
}  // namespace clickvane::testing
