// The wheel and the keyboard on each kind of settings control, focused and
// not: a control changes only with keyboard focus, the page scrolls otherwise.

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include "ui/value_slider.hpp"
#include "ui/visualizer_window.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

using Tab = ui::VisualizerWindow::Tab;

// Wheel inputs are aimed at the control under test, key inputs at whatever holds the keyboard
// focus. A failure label prints the position in this list, so input 1 is wheelDown.
enum class Input { wheelUp, wheelDown, right, left, pageUp, pageDown, down, space };

/// One kind of control: where it is, how to find it and the setting it writes.
struct Control {
    const char* name;
    Tab tab;
    // Gives null when the control is not there, and the test stops on that.
    std::function<QWidget*(QWidget&)> find;
    // Reads the model's settings rather than the widget, so a row passes only when the change got
    // as far as the model. Enums, flags and floats all become double to share one table column.
    std::function<double(const Settings&)> read;
};

// Returns the inner slider, not the ValueSlider around it, because the test sets and checks the
// focus on the returned widget itself.
QWidget* sliderTitled(QWidget& window, const char* title) {
    for (auto* slider : window.findChildren<ui::ValueSlider*>())
        if (slider->slider()->accessibleName() == title) return slider->slider();
    return nullptr;
}

// Turns a swipe's action into its position among the presets, so it can be compared as a number. A
// swipe with no entry counts as a default GestureAction, and an action that matches no preset
// gives the number of presets.
double presetIndex(const Settings& s, const std::string& swipe) {
    const auto entry = s.gestures.actions.find(swipe);
    const GestureAction action =
        entry == s.gestures.actions.end() ? GestureAction() : entry->second;
    const auto& presets = GestureAction::presets();
    return static_cast<double>(std::find(presets.begin(), presets.end(), action) - presets.begin());
}

const Control stillMeans{"slider %.1f", Tab::clicks,
                         [](QWidget& w) { return sliderTitled(w, "Still means within"); },
                         [](const Settings& s) { return s.click.tracker.restMaxTravel; }};
// The stored value is a float, so the table expects double(0.51f). A plain 0.51 differs from it by
// about 1e-8, too much for EXPECT_DOUBLE_EQ.
const Control splitLine{"slider %.2f", Tab::clicks,
                        [](QWidget& w) { return sliderTitled(w, "Split line"); },
                        [](const Settings& s) { return double(s.click.classifier.splitX); }};
const Control swipeDistance{"slider %.0f", Tab::gestures,
                            [](QWidget& w) { return sliderTitled(w, "Swipe distance"); },
                            [](const Settings& s) { return s.gestures.recognizer.minDistance; }};
const Control fallback{"fallback picker", Tab::clicks,
                       [](QWidget& w) { return w.findChild<QComboBox*>("fallbackPicker"); },
                       [](const Settings& s) { return double(s.click.fallback); }};
const Control swipePicker{
    "gesture picker", Tab::gestures,
    [](QWidget& w) { return w.findChild<QComboBox*>("picker 2-finger swipe left"); },
    [](const Settings& s) { return presetIndex(s, "2-finger swipe left"); }};
// The lambda names its return type because a button pointer and nullptr would otherwise deduce two
// different types.
const Control stepper{"stepper", Tab::general,
                      [](QWidget& w) -> QWidget* {
                          for (auto* button : w.findChildren<QToolButton*>())
                              if (button->accessibleName() == "Warn at more") return button;
                          return nullptr;
                      },
                      [](const Settings& s) { return double(s.battery.lowThreshold); }};
const Control swapSwitch{"switch", Tab::clicks,
                         [](QWidget& w) -> QWidget* {
                             for (auto* box : w.findChildren<QCheckBox*>())
                                 if (box->text().startsWith("Primary button")) return box;
                             return nullptr;
                         },
                         [](const Settings& s) { return double(s.click.swapButtons); }};

class WheelAndKeysTest : public UiTest {
  protected:
    // A widget has the keyboard focus only in the active window, so both waits come before a row
    // calls setFocus. They use EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor.
    WheelAndKeysTest() : window(*model, navigator) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The values that the table's expected results count from, one for each control above. A new
    // control needs its setting reset here too, or its rows would depend on the rows before them.
    static void start(Settings& s) {
        s.click.tracker.restMaxTravel = 1.5;
        s.click.classifier.splitX = 0.5f;
        s.gestures.recognizer.minDistance = 12;
        s.click.fallback = AmbiguousFallback::keepSystem;
        s.gestures.actions.erase("2-finger swipe left");
        s.battery.lowThreshold = 15;
        s.click.swapButtons = false;
    }

    // Finds the nearest scroll area by walking up from the control, or gives null when no parent
    // is one.
    static QScrollBar* pageScroll(QWidget* control) {
        for (QWidget* up = control; up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) return area->verticalScrollBar();
        return nullptr;
    }

    /// A wheel turn over the middle of `control`. Qt passes an ignored wheel
    /// on to the parents only when it came from the window system; a sent
    /// one is walked up the same way here.
    static void wheel(QWidget* control, int delta) {
        // The point on the screen stays fixed while the event climbs; each parent gets it in its
        // own coordinates.
        const QPointF global = control->mapToGlobal(QRectF(control->rect()).center());
        for (QWidget* under = control; under; under = under->parentWidget()) {
            // Each receiver gets a new event, since the position differs and the accepted flag
            // must not carry over from the widget below.
            QWheelEvent event(under->mapFromGlobal(global), global, {}, {0, delta}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(under, &event);
            // The window is the last to get the event, whether or not it accepts it.
            if (event.isAccepted() || under->isWindow()) return;
        }
    }

    // Only the wheel cases use `control`. With nothing focused, a key goes to the window, which is
    // how the unfocused rows show that a key leaves the control alone.
    void send(QWidget* control, Input input) {
        // Keys go where the keyboard focus is, as they would from a keyboard.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        switch (input) {
            case Input::wheelUp:
                // Qt counts eighths of a degree, so 120 is one 15-degree notch, and a positive
                // value turns up.
                return wheel(control, 120);
            case Input::wheelDown:
                return wheel(control, -120);
            case Input::right:
                return QTest::keyClick(target, Qt::Key_Right);
            case Input::left:
                return QTest::keyClick(target, Qt::Key_Left);
            case Input::pageUp:
                return QTest::keyClick(target, Qt::Key_PageUp);
            case Input::pageDown:
                return QTest::keyClick(target, Qt::Key_PageDown);
            case Input::down:
                return QTest::keyClick(target, Qt::Key_Down);
            case Input::space:
                return QTest::keyClick(target, Qt::Key_Space);
        }
    }

    // Built from the fixture's model and navigator, which exist by then because base classes are
    // constructed first.
    ui::VisualizerWindow window;
};

TEST_F(WheelAndKeysTest, OnlyAFocusedControlChanges) {
    // One notch moves a slider by this many single steps: with 3 lines, the focused 1.5 slider is
    // expected at 1.5 - 0.1 * 3 = 1.2.
    const double steps = QApplication::wheelScrollLines();
    const struct {
        const Control& control;
        Input input;
        bool focused;
        double written;  // the setting afterwards
        // Compared only for wheelDown on a page that can scroll; in the other rows the value is
        // not looked at.
        bool scrolls;    // the page moved, where it can
    } cases[] = {
        // Sliders: one arrow is one unit of the shown value, a page key ten.
        {stillMeans, Input::wheelDown, false, 1.5, true},
        {stillMeans, Input::wheelDown, true, 1.5 - 0.1 * steps, false},
        {stillMeans, Input::right, true, 1.6, false},
        {stillMeans, Input::left, true, 1.4, false},
        {stillMeans, Input::pageUp, true, 2.5, false},
        {stillMeans, Input::pageDown, true, 0.5, false},
        {stillMeans, Input::right, false, 1.5, false},
        {splitLine, Input::right, true, double(0.51f), false},
        {splitLine, Input::pageDown, true, double(0.4f), false},
        {swipeDistance, Input::right, true, 13, false},
        {swipeDistance, Input::wheelUp, false, 12, false},
        // Pickers.
        {fallback, Input::wheelDown, false, 0, true},
        {fallback, Input::wheelDown, true, 1, false},
        {fallback, Input::down, true, 1, false},
        {fallback, Input::down, false, 0, false},
        {swipePicker, Input::wheelDown, false, 0, true},
        {swipePicker, Input::wheelDown, true, 1, false},
        // Stepper buttons and switches take no wheel at all.
        {stepper, Input::wheelUp, true, 15, false},
        {stepper, Input::space, true, 20, false},
        {stepper, Input::space, false, 15, false},
        {swapSwitch, Input::wheelDown, true, 0, true},
        {swapSwitch, Input::space, true, 1, false},
        {swapSwitch, Input::space, false, 0, false},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.control.name) + " input " +
                                  std::to_string(int(c.input)) + (c.focused ? " focused" : "");
        edit(start);
        // The tab has to be showing before the focus is set, as a hidden widget cannot take it.
        window.select(c.control.tab);
        QWidget* control = c.control.find(window);
        ASSERT_NE(control, nullptr) << label;
        QScrollBar* page = pageScroll(control);
        if (page) page->setValue(0);
        // Scrolled into view at the top, so the page can still move down.
        if (c.focused) {
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(control->hasFocus()) << label;
        } else if (QApplication::focusWidget()) {
            // An earlier row or the window itself may have left the focus somewhere, and a key
            // would then reach that widget.
            QApplication::focusWidget()->clearFocus();
        }
        // Back to the top after the focus change, so that a value above 0 later can only come from
        // the input.
        if (page) page->setValue(0);
        QApplication::processEvents();

        send(control, c.input);
        EXPECT_DOUBLE_EQ(c.control.read(model->settings()), c.written) << label;
        // A page that fits the window has nothing to scroll.
        if (page && page->maximum() > 0 && c.input == Input::wheelDown) {
            EXPECT_EQ(page->value() > 0, c.scrolls) << label;
        }
        // Checks both directions: an unfocused control must not gain the focus, and a focused one
        // must not lose it.
        EXPECT_EQ(control->hasFocus(), c.focused) << label << ": the wheel never gives focus";
    }
}

// The digits come from the precision alone, whatever unit follows it. A bare "%f" gives 6, the
// default precision of printf.
TEST(SliderUnits, TheLastShownDigit) {
    const std::pair<const char*, int> cases[] = {{"%.2f", 2},  {"%.1f mm", 1}, {"%.0f mm", 0},
                                                 {"%.2fx", 2}, {"%.2f s", 2},  {"%f", 6}};
    for (auto [format, digits] : cases)
        EXPECT_EQ(ui::decimalsOf(format), digits) << format;
}

}  // namespace
}  // namespace clickvane::testing
