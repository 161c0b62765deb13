/*
 * Records a key combination through a button and translates it from Qt's keys and modifiers into
 * the codes the settings store. A click switches recording on, after which keyPressEvent() takes
 * the keys for itself until it finds one that the table knows, then emits recorded(). Escape
 * alone, a second click or the loss of focus ends recording without a signal. Every change of
 * state goes through setRecording(), which keeps the flag and the button's text in step.
 */
#include "ui/shortcut_recorder.hpp"

#include <QKeyEvent>
#include <utility>

#include "core/key_names.hpp"

namespace clickvane::ui {

namespace {

// Qt's key → the key code the settings document stores (the ANSI layout's).
constexpr std::pair<int, uint16_t> kKeys[] = {
    {Qt::Key_A, 0},
    {Qt::Key_B, 11},
    {Qt::Key_C, 8},
    {Qt::Key_D, 2},
    {Qt::Key_E, 14},
    {Qt::Key_F, 3},
    {Qt::Key_G, 5},
    {Qt::Key_H, 4},
    {Qt::Key_I, 34},
    {Qt::Key_J, 38},
    {Qt::Key_K, 40},
    {Qt::Key_L, 37},
    {Qt::Key_M, 46},
    {Qt::Key_N, 45},
    {Qt::Key_O, 31},
    {Qt::Key_P, 35},
    {Qt::Key_Q, 12},
    {Qt::Key_R, 15},
    {Qt::Key_S, 1},
    {Qt::Key_T, 17},
    {Qt::Key_U, 32},
    {Qt::Key_V, 9},
    {Qt::Key_W, 13},
    {Qt::Key_X, 7},
    {Qt::Key_Y, 16},
    {Qt::Key_Z, 6},
    {Qt::Key_1, 18},
    {Qt::Key_2, 19},
    {Qt::Key_3, 20},
    {Qt::Key_4, 21},
    {Qt::Key_5, 23},
    {Qt::Key_6, 22},
    {Qt::Key_7, 26},
    {Qt::Key_8, 28},
    {Qt::Key_9, 25},
    {Qt::Key_0, 29},
    {Qt::Key_BracketLeft, KeyCode::leftBracket},
    {Qt::Key_BracketRight, KeyCode::rightBracket},
    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},
    {Qt::Key_Return, 36},
    {Qt::Key_Enter, 36},
    {Qt::Key_Escape, 53},
    {Qt::Key_Backspace, 51},
    {Qt::Key_Left, KeyCode::leftArrow},
    {Qt::Key_Right, KeyCode::rightArrow},
    {Qt::Key_Down, KeyCode::downArrow},
    {Qt::Key_Up, KeyCode::upArrow},
    {Qt::Key_F1, 122},
    {Qt::Key_F2, 120},
    {Qt::Key_F3, 99},
    {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},
    {Qt::Key_F7, 98},
    {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},
    {Qt::Key_F10, 109},
    {Qt::Key_F11, KeyCode::f11},
    {Qt::Key_F12, 111},
    // What Shift turns the digits into on the US layout.
    {Qt::Key_Exclam, 18},
    {Qt::Key_At, 19},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_Dollar, 21},
    {Qt::Key_Percent, 23},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_BraceLeft, KeyCode::leftBracket},
    {Qt::Key_BraceRight, KeyCode::rightBracket},
};

// Pairs the keys by role, not by position: Control stays control, and Meta, the Super key on
// Linux, becomes command.
constexpr std::pair<Qt::KeyboardModifier, uint64_t> kModifiers[] = {
    {Qt::ControlModifier, ModifierFlags::control},
    {Qt::AltModifier, ModifierFlags::option},
    {Qt::ShiftModifier, ModifierFlags::shift},
    {Qt::MetaModifier, ModifierFlags::command},
};

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_AltGr || key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

}  // namespace

// Code 0 is a real key (A), so a missing key has to be nullopt and callers must test the optional,
// not the number.
std::optional<uint16_t> virtualKeyCode(int qtKey) {
    for (auto [key, code] : kKeys) {
        if (key == qtKey) return code;
    }
    return std::nullopt;
}

uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    uint64_t flags = 0;
    for (auto [modifier, flag] : kModifiers) {
        // Modifiers outside the table, such as Qt's keypad flag, are dropped. Ctrl+Shift gives the
        // control and shift bits together.
        if (modifiers & modifier) flags |= flag;
    }
    return flags;
}

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QPushButton(parent) {
    setRecording(false);
    // Toggling makes a second click cancel a recording.
    connect(this, &QPushButton::clicked, this, [this] { setRecording(!recording_); });
}

void ShortcutRecorder::setRecording(bool recording) {
    recording_ = recording;
    setText(recording ? "Press the shortcut…" : "Record shortcut…");
    // Key events go to the widget with focus, and focusOutEvent() can only end a recording if the
    // button had it.
    if (recording) setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        // Outside a recording the button keeps its normal keyboard behaviour, such as being
        // pressed with Space.
        QPushButton::keyPressEvent(event);
        return;
    }
    // Accepted before the key is examined, so that even keys ignored below don't travel on to the
    // parent widget.
    event->accept();
    const int key = event->key();
    // Pressing a modifier sends a key event of its own; recording waits for the main key, whose
    // event carries the modifiers held.
    if (isModifierKey(key)) return;
    // Only a bare Escape cancels. With a modifier, as in Ctrl+Escape, it goes on to the table and
    // is recorded as code 53.
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        setRecording(false);
        return;
    }
    const auto code = virtualKeyCode(key);
    if (!code) return;  // a key no shortcut can hold: keep listening
    setRecording(false);
    // Sent after recording has ended, so slots see isRecording() as false. Shift+1 on a US layout
    // arrives as Key_Exclam and is sent as code 18 with the shift flag.
    emit recorded(*code, modifierFlags(event->modifiers()));
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    if (recording_) setRecording(false);
    QPushButton::focusOutEvent(event);
}

}  // namespace clickvane::ui
