#pragma once

// Shorthands for writing reports and expected events as tables.

#include <linux/input.h>

#include <vector>

#include "evdev_node.hpp"
#include "fake_mouse.hpp"

namespace vmtest {

inline Touch finger(int id, int x, int y, Touch::State state = Touch::State::touching,
                    bool firm = true) {
    return Touch{id, x, y, state, firm};
}

/// A report with the mouse guessing left when `down`.
inline MouseReport press(std::vector<Touch> touches, bool down, bool guessRight = false) {
    MouseReport r;
    r.left = down && !guessRight;
    r.right = down && guessRight;
    r.touches = std::move(touches);
    return r;
}

/// The report with the mouse's own motion added.
inline MouseReport moved(MouseReport report, int dx, int dy) {
    report.dx = dx;
    report.dy = dy;
    return report;
}

inline Event key(uint16_t code, int32_t value) {
    return Event{EV_KEY, code, value, 0};
}
inline Event rel(uint16_t code, int32_t value) {
    return Event{EV_REL, code, value, 0};
}
inline Event abs(uint16_t code, int32_t value) {
    return Event{EV_ABS, code, value, 0};
}

}  // namespace vmtest
