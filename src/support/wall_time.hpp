#pragma once

#include <chrono>
#include <cstdint>

namespace clickvane {

/// A moment of the wall clock with the time zone's offset at that moment.
/// Code that stamps texts takes a function returning one, so tests choose the time.
struct WallTime {
    std::chrono::system_clock::time_point instant;
    int32_t utcOffsetSeconds = 0;

    /// Now, in the current time zone.
    static WallTime local();

    /// Seconds since midnight, local time.
    int64_t secondsOfDay() const;
};

}  // namespace clickvane
