/*
 * Checks that an instant plus an offset in seconds gives the local second of the day, with
 * fractions dropped.
 */
#include "support/wall_time.hpp"

#include <gtest/gtest.h>

namespace clickvane {
namespace {

using namespace std::chrono_literals;

TEST(WallTime, SecondsOfDayAreLocalAndWrapAroundMidnight) {
    const auto day = std::chrono::sys_days{2025y / 3 / 1};
    // At offset -3600, 00:30 becomes 23:30 of the day before; at +3600, 23:30 becomes 00:30.
    const struct {
        std::chrono::system_clock::time_point instant;
        int32_t offset;
        int64_t seconds;
    } cases[] = {
        {day + 12h + 34min + 56s + 999ms, 0, 12 * 3600 + 34 * 60 + 56},
        {day + 30min, -3600, 23 * 3600 + 30 * 60},
        {day + 23h + 30min, 3600, 30 * 60},
        {day - 1s, 0, 86399},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((WallTime{c.instant, c.offset}.secondsOfDay()), c.seconds) << c.seconds;
    }
}

}  // namespace
}  // namespace clickvane
