/*
 * Pairs the system clock's time with the local zone's offset at that moment, and reduces such a
 * pair to a local second of the day.
 */
#include "support/wall_time.hpp"

#include <ctime>

namespace clickvane {

WallTime WallTime::local() {
    const auto now = std::chrono::system_clock::now();
    const time_t seconds = std::chrono::system_clock::to_time_t(now);
    tm parts{};
    localtime_r(&seconds, &parts);
    return {now, int32_t(parts.tm_gmtoff)};
}

int64_t WallTime::secondsOfDay() const {
    constexpr int64_t day = 24 * 60 * 60;
    const auto local =
        std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count() +
        utcOffsetSeconds;
    // Adding a day keeps times before 1970 positive: -3600 gives 82800.
    return ((local % day) + day) % day;
}

}  // namespace clickvane
