/*
 * Turns a stream of battery readings into at most one alert each, using two latches that re-arm
 * separately.
 */
#include "core/battery_alerts.hpp"

#include <limits>

namespace clickvane {

namespace {

// percent > threshold + margin, without overflowing for any threshold.
bool clearlyAbove(int64_t percent, int64_t threshold) {
    // Comparing against max minus the margin keeps the addition below in range.
    if (threshold > std::numeric_limits<int64_t>::max() - BatteryAlerts::rearmMargin) return false;
    return percent > threshold + BatteryAlerts::rearmMargin;
}

}  // namespace

std::optional<BatteryAlerts::Alert> BatteryAlerts::update(int64_t percent, int64_t lowThreshold,
                                                          int64_t criticalThreshold) {
    if (clearlyAbove(percent, criticalThreshold)) criticalSent = false;
    if (clearlyAbove(percent, lowThreshold)) lowSent = false;
    if (percent < criticalThreshold && !criticalSent) {
        criticalSent = true;
        // Critical silences low too: with thresholds 20 and 10, a drop from 30 to 9 raises one
        // alert, and low re-arms only at 26.
        lowSent = true;
        return Alert::critical(percent);
    }
    if (percent <= lowThreshold && !lowSent) {
        lowSent = true;
        return Alert::low(percent);
    }
    return std::nullopt;
}

}  // namespace clickvane
