/*
 * Builds kernel input events and a fixed set of axis ranges as plain values in memory, with no
 * device node opened.
 */
#pragma once

// What the evdev benchmarks feed the device layer: the driver's events and the Magic Mouse's axes.

#include <linux/input.h>

#include <cstdint>
#include <optional>

#include "platform/linux/frame_assembler.hpp"

namespace clickvane::bench {

inline input_event makeEvent(uint16_t type, uint16_t code, int32_t value,
                             int64_t microseconds = 0) {
    input_event event{};
    // One microsecond count is split into whole seconds and remainder: 1'500'000 gives 1 and
    // 500'000. The casts follow the field types, which differ between platforms' kernel headers.
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(microseconds / 1'000'000);
    event.input_event_usec =
        static_cast<decltype(event.input_event_usec)>(microseconds % 1'000'000);
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

inline TouchAxes magicMouseAxes() {
    return {.x = {-1100, 1258},
            .y = {-1589, 2047},
            .touchMajor = AxisRange{0, 1020},
            .touchMinor = AxisRange{0, 1020},
            .orientation = AxisRange{-31, 32},
            .pressure = std::nullopt,
            .surface = SurfaceSize::magicMouse()};
}

}  // namespace clickvane::bench
