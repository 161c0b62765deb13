/*
 * Operates the settings forms as a user would and compares the model's settings with what the
 * controls say. Controls are found by accessible name, button text or object name, so renaming one
 * breaks the search and not just a text check. Changes are followed both ways: from a control into
 * the model, and from an edit of the model back into forms that are already open. The key
 * translation behind the shortcut recorder is checked on its own, without a model.
 */
#include "ui/settings_tabs.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "core/key_names.hpp"
#include "ui/menu_view.hpp"
#include "ui/shortcut_recorder.hpp"
#include "ui/status_row.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

// Matches the accessible name of the inner slider exactly. A title that is not found is recorded
// as a failure with its name, and the result is null.
ui::ValueSlider* sliderTitled(const QWidget& form, const QString& title) {
    for (auto* slider : form.findChildren<ui::ValueSlider*>()) {
        if (slider->slider()->accessibleName() == title) return slider;
    }
    ADD_FAILURE() << title.toStdString();
    return nullptr;
}

// The whole text must match, including the ellipsis character some buttons end with. A miss is
// reported like that of sliderTitled.
QPushButton* buttonTitled(const QWidget& form, const QString& title) {
    for (auto* button : form.findChildren<QPushButton*>()) {
        if (button->text() == title) return button;
    }
    ADD_FAILURE() << title.toStdString();
    return nullptr;
}

TEST_F(UiTest, SliderTextsFollowTheirFormats) {
    edit([](Settings& s) {
        s.click.classifier.splitX = 0.5f;
        // 1.25 is exact in binary and lies halfway between 1.2 and 1.3, so it pins how a tie is
        // rounded to one decimal: to 1.2. Titles in the table without a value set here show their
        // defaults.
        s.click.tracker.restMaxTravel = 1.25;
        s.scroll.filter.speed = 1.25;
        s.gestures.recognizer.minDistance = 12.4;
    });
    // The forms are built after the edit, so the texts come from the settings they find at
    // construction.
    ui::ClickSettings clicks(*model);
    ui::ScrollSettings scroll(*model);
    ui::GestureSettings gestures(*model);
    const struct {
        const QWidget& form;
        const char* title;
        const char* text;
    } cases[] = {
        {clicks, "Split line", "0.50"},
        {clicks, "Still means within", "1.2 mm"},
        {clicks, "Resting after", "0.25 s"},
        {scroll, "Speed", "1.25x"},
        {scroll, "Start scrolling after", "2.0 mm"},
        {gestures, "Swipe distance", "12 mm"},
        {gestures, "Swipe time limit", "0.60 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sliderTitled(c.form, c.title)->valueText(), c.text) << c.title;
}

TEST_F(UiTest, MovingASliderWritesTheSettingWithinItsRange) {
    ui::ScrollSettings scroll(*model);
    ui::ValueSlider* speed = sliderTitled(scroll, "Speed");
    speed->slider()->setValue(speed->slider()->maximum());
    EXPECT_DOUBLE_EQ(model->settings().scroll.filter.speed, 4.0);
    EXPECT_EQ(speed->valueText(), "4.00x");
    // The lowest position of this slider stands for a speed of 0.25 and not for standstill, unlike
    // Inertia below, which does reach 0.
    speed->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(model->settings().scroll.filter.speed, 0.25);
    // The glide's inertia is a live control, down to 0, which switches the glide off.
    ui::ValueSlider* inertia = sliderTitled(scroll, "Inertia");
    EXPECT_TRUE(inertia->isEnabled());
    const QStringList notes = [&] {
        QStringList texts;
        for (const QLabel* label : scroll.findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }();
    // On the list, contains asks for a label with exactly this text. The joined string in the next
    // check is searched for a part of any label.
    EXPECT_TRUE(notes.contains("0 turns momentum scrolling off."));
    EXPECT_FALSE(notes.join(" ").contains("Linux mice"));
    inertia->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(model->settings().scroll.filter.momentum, 0.0);
    EXPECT_EQ(inertia->valueText(), "0.00x");
}

TEST_F(UiTest, ResetsRestoreTheirPartAndRemoveTheModel) {
    // The learned model is stored inside the click settings, which is why resetting those also
    // removes it.
    installModel(90);
    edit([](Settings& s) {
        s.click.classifier.splitX = 0.7f;
        // Scrolling is off by default, so it is switched on here to give the scroll reset
        // something to undo.
        s.scroll.enabled = true;
        s.scroll.filter.speed = 3;
    });
    // The views are built before the resets, so the checks show that open views follow and not
    // merely that new ones start right.
    ui::MenuView panel(*model, navigator);
    ui::ClickSettings clicks(*model);
    ui::ScrollSettings scroll(*model);
    auto* useModel = panel.findChild<QCheckBox*>("useModelSwitch");
    EXPECT_TRUE(useModel->isVisibleTo(&panel));

    buttonTitled(clicks, "Reset click settings")->click();
    EXPECT_EQ(model->settings().click, Settings::Click());
    // Default click settings hold no model, and without one the switch in the menu has nothing to
    // offer.
    EXPECT_FALSE(useModel->isVisibleTo(&panel));
    EXPECT_EQ(sliderTitled(clicks, "Split line")->valueText(), "0.50");

    buttonTitled(scroll, "Reset scroll settings")->click();
    EXPECT_FALSE(model->settings().scroll.enabled);
    EXPECT_EQ(model->settings().scroll, Settings::Scroll());

    ui::GeneralSettings general(*model);
    // Earlier resets have already restored the click and scroll parts; this leaves one setting
    // outside them for the full reset to put back.
    edit([](Settings& s) { s.enabled = false; });
    buttonTitled(general, "Reset all settings")->click();
    EXPECT_EQ(model->settings(), Settings());
}

TEST_F(UiTest, GesturePickersStoreExplicitEntriesAndShowShortcuts) {
    ui::GestureSettings gestures(*model);
    auto* picker = gestures.findChild<QComboBox*>("picker 3-finger swipe up");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), static_cast<int>(GestureAction::presets().size()));

    // The entry is erased, not set to none, to get the case of a gesture the settings do not
    // mention.
    edit([](Settings& s) { s.gestures.actions.erase("2-finger swipe down"); });
    auto* down = gestures.findChild<QComboBox*>("picker 2-finger swipe down");
    EXPECT_EQ(down->currentIndex(), 0);  // no entry reads as none
    down->setCurrentIndex(0);
    // Setting the index from code does not emit activated, and here the index does not even
    // change, so the signal is sent by hand to stand for a user picking the entry already shown.
    emit down->activated(0);
    // Choosing none must write an entry of its own; otherwise a deliberate choice could not be
    // told from a gesture that was never set.
    ASSERT_TRUE(model->settings().gestures.actions.contains("2-finger swipe down"));
    EXPECT_EQ(model->settings().gestures.actions.at("2-finger swipe down"), GestureAction());

    // Recording a shortcut stores key code and modifier bits, and the picker
    // gains a choice naming it.
    auto* recorder = gestures.findChild<ui::ShortcutRecorder*>("recorder 3-finger swipe up");
    recorder->click();
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_Control);  // modifiers alone are not a shortcut
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    const GestureAction stored = model->settings().gestures.actions.at("3-finger swipe up");
    // 17 is the key code T is stored under, with the two modifiers as combined bits.
    EXPECT_EQ(stored, GestureAction::shortcut(17, ModifierFlags::control | ModifierFlags::shift));
    // The recorded shortcut is not among the presets, so it adds one choice to the list.
    EXPECT_EQ(picker->count(), static_cast<int>(GestureAction::presets().size()) + 1);
    EXPECT_EQ(picker->currentText(), QString::fromStdString(stored.title()));

    recorder->click();
    // Escape ends the recording without being recorded itself, and the earlier shortcut stays.
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(model->settings().gestures.actions.at("3-finger swipe up"), stored);
}

TEST(ShortcutKeys, QtKeysBecomeDocumentKeyCodes) {
    // 0 is a real key code, so a key without a code has to be reported as an empty optional and
    // not as 0.
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_A), 0);
    // With Shift held, Qt reports the character the key produces, here the exclamation mark, which
    // must lead back to the code of the 1 key.
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_Exclam), 18);  // Shift+1
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_Left), KeyCode::leftArrow);
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_F11), KeyCode::f11);
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_Launch0), std::nullopt);
    // Qt's Meta becomes command and its Alt becomes option in the stored flags.
    EXPECT_EQ(ui::modifierFlags(Qt::MetaModifier | Qt::AltModifier),
              ModifierFlags::command | ModifierFlags::option);
    EXPECT_EQ(ui::swipeTitle({2, SwipeDirection::left}), "2-finger Swipe Left");
}

TEST_F(UiTest, GeneralStepperNotificationsAndAccess) {
    edit([](Settings& s) { s.battery.lowThreshold = 3; });
    ui::GeneralSettings general(*model);
    bool found = false;
    for (auto* label : general.findChildren<QLabel*>())
        found = found || label->text() == "Warn at 3% or below";
    EXPECT_TRUE(found);
    QToolButton* more = nullptr;
    for (auto* button : general.findChildren<QToolButton*>())
        if (button->accessibleName() == "Warn at more") more = button;
    ASSERT_NE(more, nullptr);
    more->click();
    // A step adds 5 to the value as it is, 3 + 5 = 8, and does not jump to the next multiple of 5.
    EXPECT_EQ(model->settings().battery.lowThreshold, 8);

    auto* test = general.findChild<QPushButton*>("testNotification");
    // isVisible is true only inside a shown window, so the form has to be on screen before the
    // checks below.
    general.show();
    // The status has three states. Not asked yet still offers the test button; a refusal replaces
    // it with the row saying notifications are off.
    fakes.notifier.status = std::nullopt;  // not asked yet
    model->refreshNotificationStatus();
    settle();
    EXPECT_TRUE(test->isVisible());
    fakes.notifier.status = false;
    model->refreshNotificationStatus();
    settle();
    EXPECT_FALSE(test->isVisible());
    EXPECT_TRUE(general.findChild<ui::StatusRow*>("notificationsOff")->isVisible());
    // No settings page is known for this desktop: greyed out, and it says why.
    QPushButton* open = buttonTitled(general, "Open Notification settings…");
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(open->toolTip().isEmpty());
    bool trayWording = false;
    for (auto* box : general.findChildren<QCheckBox*>())
        trayWording = trayWording || box->text() == "Show battery in the tray";
    EXPECT_TRUE(trayWording);

    setAccess(false);
    EXPECT_EQ(general.findChild<ui::StatusRow*>("accessRow")->text(), "Input access not granted");
    EXPECT_TRUE(buttonTitled(general, "Grant input access…")->isVisible());
    // The form is fitted to the height its rows need at this width after the access row changed,
    // so the picture shows all of it.
    general.resize(640, general.heightForWidth(640));
    saveScreenshot(general, "settings-general-attention");

    auto* login = general.findChild<QCheckBox*>("launchAtLogin");
    login->click();
    EXPECT_TRUE(model->launchAtLogin());
    // Exactly one change may reach the login item: a repeated registration would add a second
    // entry.
    EXPECT_EQ(fakes.loginItem.changes, std::vector{true});
}

}  // namespace
}  // namespace clickvane::testing
