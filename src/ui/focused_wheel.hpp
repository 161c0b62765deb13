#pragma once

#include <QWheelEvent>

namespace clickvane::ui {

/// A control that takes the wheel only while it has keyboard focus. Settings
/// pages scroll, and with a touch mouse every scroll is a wheel event: a
/// slider or picker passing under the pointer must not change its setting,
/// and the page must keep scrolling. Unfocused, the wheel event is ignored and
/// so goes on to the page; a wheel never gives the control focus.
template <typename Control>
class FocusedWheel : public Control {
  public:
    template <typename... Args>
    explicit FocusedWheel(Args&&... args) : Control(std::forward<Args>(args)...) {
        this->setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!this->hasFocus()) {
            event->ignore();
            return;
        }
        Control::wheelEvent(event);
    }
};

}  // namespace clickvane::ui
