/*
 * Fills the contact fields a test leaves out with fixed values and derives a frame number from the
 * time.
 */
#pragma once

// Small builders for touch frames in tests.

#include "touch_engine/touch_frame.hpp"

namespace clickvane::testing {

inline Contact finger(int32_t id, float x, float y = 0.5f, TouchPhase phase = TouchPhase::touching,
                      float size = 0.5f) {
    return Contact{id, phase, x, y, 0, 0, size, 10, 8, 0};
}

// The number is truncated: t = 1.25 gives 112.
inline TouchFrame frameAt(double t, std::vector<Contact> contacts) {
    return TouchFrame{t, static_cast<int32_t>(t * 90), std::move(contacts)};
}

}  // namespace clickvane::testing
