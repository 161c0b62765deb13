/*
 * Checks when a falling charge raises an alert and when it may raise one again. A reading at or
 * below `low` gives the low alert and one strictly below `critical` the critical alert; each then
 * stays silent until a reading lies more than 5 points above its threshold. Most tests pass a
 * table to `expectSequence`, where an answer depends on the rows before it, so the order of rows
 * matters.
 */
#include "core/battery_alerts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace clickvane {
namespace {

using Alert = BatteryAlerts::Alert;

struct Reading {
    int64_t percent;
    std::optional<Alert> expected;
};

// Feeds readings in order to one latch and checks each answer.
void expectSequence(int64_t low, int64_t critical, const std::vector<Reading>& readings) {
    // A new object per call, so each sequence starts with both alerts armed.
    BatteryAlerts alerts;
    for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(alerts.update(readings[i].percent, low, critical), readings[i].expected)
            << "reading #" << i << " (" << readings[i].percent << "%)";
    }
}

TEST(BatteryAlerts, FirstReadingAgainstDefaults) {
    const Reading cases[] = {
        {16, std::nullopt},      {15, Alert::low(15)},    {5, Alert::low(5)},
        {4, Alert::critical(4)}, {3, Alert::critical(3)}, {100, std::nullopt},
        {0, Alert::critical(0)},
    };
    // Each reading gets its own sequence. In a shared one, 15 would latch the low alert and 5
    // would then stay silent.
    for (const auto& reading : cases)
        expectSequence(15, 5, {reading});
}

TEST(BatteryAlerts, CriticalCoversLow) {
    // 12 is above 10, so critical is armed again, yet the reading is silent although 12 <= 15: the
    // critical alert latched low too.
    expectSequence(15, 5, {{3, Alert::critical(3)}, {3, std::nullopt}, {12, std::nullopt}});
}

TEST(BatteryAlerts, LowReArmsOnlyAboveTwentyPercent) {
    // 20 is exactly 15 + 5 and does not re-arm; 21 does.
    expectSequence(15, 5,
                   {{14, Alert::low(14)},
                    {19, std::nullopt},
                    {20, std::nullopt},
                    {15, std::nullopt},
                    {21, std::nullopt},
                    {15, Alert::low(15)}});
}

TEST(BatteryAlerts, CriticalReArmsAboveTenButLowStaysLatched) {
    // 10 is exactly 5 + 5, so the second 4 is silent; 11 re-arms critical. The 15 after it shows
    // low still latched by the first alert, until 21 frees it.
    expectSequence(15, 5,
                   {{4, Alert::critical(4)},
                    {10, std::nullopt},
                    {4, std::nullopt},
                    {11, std::nullopt},
                    {15, std::nullopt},
                    {4, Alert::critical(4)},
                    {21, std::nullopt},
                    {15, Alert::low(15)}});
}

TEST(BatteryAlerts, DischargeAndRechargeWalkTheLatches) {
    BatteryAlerts alerts;
    alerts.update(15, 15, 5);
    EXPECT_EQ(alerts, (BatteryAlerts{.lowSent = true, .criticalSent = false}));
    alerts.update(4, 15, 5);
    EXPECT_EQ(alerts, (BatteryAlerts{.lowSent = true, .criticalSent = true}));
    alerts.update(11, 15, 5);
    EXPECT_EQ(alerts, (BatteryAlerts{.lowSent = true, .criticalSent = false}));
    // Critical was already freed by 11, so clearing low brings back the initial state.
    alerts.update(21, 15, 5);
    EXPECT_EQ(alerts, BatteryAlerts{});
}

TEST(BatteryAlerts, CriticalAboveLowRaisesCriticalAtOnce) {
    // 15 is above `low` but below `critical`. That alert latches both, so 9 is silent although it
    // is under both thresholds.
    expectSequence(10, 20, {{15, Alert::critical(15)}, {9, std::nullopt}});
}

TEST(BatteryAlerts, ExtremeThresholdsDoNotOverflow) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // Thresholds at the top: no reading lies 5 points above them, nothing re-arms.
    expectSequence(
        max, max,
        {{max, Alert::low(max)}, {max - 1, Alert::critical(max - 1)}, {max, std::nullopt}});
    // Adding 5 to max - 3 would overflow. The highest reading is just 3 points above the
    // threshold, so low stays latched. No reading is below min, so critical cannot fire.
    expectSequence(max - 3, min,
                   {{max - 3, Alert::low(max - 3)}, {max, std::nullopt}, {max - 3, std::nullopt}});
    // Thresholds at the bottom: any reading far enough up re-arms.
    expectSequence(min, min, {{min, Alert::low(min)}, {max, std::nullopt}, {min, Alert::low(min)}});
}

}  // namespace
}  // namespace clickvane
