#pragma once

// Latches that warn about the mouse battery once on the way down at the low
// threshold and once more below the critical one, re-arming only after the
// level has climbed clearly above each threshold again.

#include <cstdint>
#include <optional>

namespace clickvane {

struct BatteryAlerts {
    struct Alert {
        enum class Level { low, critical };

        Level level = Level::low;
        int64_t percent = 0;  // the reading that raised it

        static Alert low(int64_t percent) { return {Level::low, percent}; }
        static Alert critical(int64_t percent) { return {Level::critical, percent}; }

        bool operator==(const Alert&) const = default;
    };

    /// Points above a threshold the level must exceed to re-arm its warning.
    static constexpr int64_t rearmMargin = 5;

    bool lowSent = false;  // also set by a critical warning
    bool criticalSent = false;

    /// Takes one battery reading; returns the warning to raise now, if any.
    std::optional<Alert> update(int64_t percent, int64_t lowThreshold, int64_t criticalThreshold);

    bool operator==(const BatteryAlerts&) const = default;
};

}  // namespace clickvane
