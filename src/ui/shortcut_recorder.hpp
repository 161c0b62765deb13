#pragma once

#include <QPushButton>
#include <cstdint>
#include <optional>

namespace clickvane::ui {

/// The document's virtual key code for a Qt key; none for keys a shortcut
/// cannot hold. Shifted digits and Backtab count as their unshifted keys.
std::optional<uint16_t> virtualKeyCode(int qtKey);

/// The document's modifier flag bits for Qt's modifiers (Super is the
/// command key).
uint64_t modifierFlags(Qt::KeyboardModifiers modifiers);

/// A button that, once pressed, records the next key press with its
/// modifiers. Escape alone cancels.
class ShortcutRecorder : public QPushButton {
    Q_OBJECT

  public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    bool isRecording() const { return recording_; }

  signals:
    void recorded(uint16_t keyCode, uint64_t modifiers);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void setRecording(bool recording);

    bool recording_ = false;
};

}  // namespace clickvane::ui
