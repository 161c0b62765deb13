/*
 * Checks how scrolling runs on after a finger lifts, in three layers. LiftVelocity turns timed
 * movements into a lift speed and a frame interval, Glide turns such a pair into a finite series
 * of shrinking steps, and Glider takes scrolled and lifted calls and hands out scroll records with
 * momentum phases. Timestamps are nanoseconds, frame intervals seconds and speeds units per
 * second. A glider is driven by asking deadline for the next time and passing it to due until no
 * deadline is left, or cut short with stop.
 */
#include "platform/linux/glide.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace clickvane {
namespace {

constexpr double kFrame = 1.0 / 90;
// Nanoseconds in a millisecond, the unit of the timestamps below.
constexpr uint64_t kMs = 1'000'000;

/// Every step of a glide, until it ends.
std::vector<WheelVector> steps(Glide glide) {
    // The glide is taken by value, so stepping through it leaves the caller's one untouched. The
    // loop relies on next running out.
    std::vector<WheelVector> all;
    while (const auto step = glide.next())
        all.push_back(*step);
    return all;
}

// The larger of the two axes, not the length of the vector: {-2000, 2000} gives 2000.
double magnitude(const WheelVector& v) {
    return std::fmax(std::fabs(v.vertical), std::fabs(v.horizontal));
}

TEST(Glide, NoGlideBelowTheThresholdOrWithoutAFrameInterval) {
    struct Case {
        WheelVector velocity;
        double frameInterval;
        bool glides;
    };
    // The threshold applies to the length of the vector and includes 500 itself: 300 and 400 give
    // sqrt(90000 + 160000) = 500 and glide, 499 on one axis does not. A NaN speed and a zero
    // interval must give no glide either, however fast the other value is.
    const Case cases[] = {
        {{499, 0}, kFrame, false},  {{0, -499}, kFrame, false},
        {{300, 400}, kFrame, true},  // 500 along the diagonal
        {{0, 0}, kFrame, false},    {{5000, 0}, 0, false},
        {{NAN, 0}, kFrame, false},  {{-500, 0}, kFrame, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Glide::afterLift(c.velocity, c.frameInterval).has_value(), c.glides)
            << c.velocity.vertical << ", " << c.velocity.horizontal << " every " << c.frameInterval;
    }
}

TEST(Glide, StepsShrinkFromTheLiftSpeedAndAddUpToItsDistance) {
    struct Case {
        WheelVector velocity;
        double frameInterval;
        double minimumSeconds;  // how long it must at least last
    };
    const Case cases[] = {
        {{6000, 0}, kFrame, 1.5},     // a fast flick forwards
        {{0, -3000}, kFrame, 1.2},    // sideways, to the left
        {{-2000, 2000}, 0.008, 1.0},  // diagonal, at 125 frames a second
        {{500, 0}, kFrame, 0.3},      // the slowest lift that glides
    };
    // Each speed here reaches the threshold, so afterLift can be dereferenced. The first step may
    // differ from the finger's last frame by 0.02 * 6000 / 90 = 1.33 units; for the fast flick
    // that is 1.33 out of 66.7.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity.vertical << ", " << c.velocity.horizontal);
        const auto all = steps(*Glide::afterLift(c.velocity, c.frameInterval));
        ASSERT_FALSE(all.empty());
        // The first frame moves as the finger did; each later one less, in the same direction.
        EXPECT_NEAR(all.front().vertical, c.velocity.vertical * c.frameInterval,
                    0.02 * 6000 * kFrame);
        WheelVector total;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(magnitude(all[i]), magnitude(all[i - 1])) << "step " << i;
            }
            // A glide ends before its steps fall below one unit on the larger axis.
            EXPECT_GE(magnitude(all[i]), 1.0) << "step " << i;
            // A product of zero or more means that the step has the sign of the lift speed or is
            // zero, so an axis cannot run backwards.
            EXPECT_GE(all[i].vertical * c.velocity.vertical, 0);
            EXPECT_GE(all[i].horizontal * c.velocity.horizontal, 0);
            total.vertical += all[i].vertical;
            total.horizontal += all[i].horizontal;
        }
        EXPECT_GE(double(all.size()) * c.frameInterval, c.minimumSeconds);
        // It ends short of lift speed × time constant by what steps under a unit would add.
        const double tail = 1 / -std::expm1(-c.frameInterval / Glide::timeConstant);
        for (auto [got, lift] : {std::pair{total.vertical, c.velocity.vertical},
                                 std::pair{total.horizontal, c.velocity.horizontal}}) {
            // The 1e-9 allows for rounding in the sum, also on an axis whose lift speed is 0.
            EXPECT_LE(std::fabs(got), std::fabs(lift) * Glide::timeConstant + 1e-9);
            EXPECT_GE(std::fabs(got), std::fabs(lift) * Glide::timeConstant - tail);
        }
    }
}

TEST(Glide, WrittenDistanceIsProportionalToTheInertiaFactor) {
    // What reaches applications: each step scaled by the inertia factor and rounded to whole
    // units, as the virtual mouse writes it.
    const auto written = [](double factor) {
        // Rounding comes after scaling, step by step, so small steps can vanish: 1.9 * 0.25 =
        // 0.475 is written as 0. Each step is off by at most half a unit, which the tolerances
        // below have to absorb.
        long sum = 0;
        for (const WheelVector& step : steps(*Glide::afterLift({4000, 0}, kFrame)))
            sum += std::lround(step.vertical * factor);
        return double(sum);
    };
    const double full = written(1);
    EXPECT_NEAR(full, 4000 * Glide::timeConstant, 50);
    // The tolerance is five percent of the factor itself, so 0.25 may come out between 0.2375 and
    // 0.2625.
    for (double factor : {0.25, 0.5, 1.5})
        EXPECT_NEAR(written(factor) / full, factor, 0.05 * factor) << factor;
}

TEST(Glide, TravelledIsTheIntegralOfTheDecayingSpeed) {
    const WheelVector v{1000, -200};
    EXPECT_EQ(Glide::travelled(v, 0), (WheelVector{0, -0.0}));
    // After one time constant the distance is 1 - 1/e, about 63 percent, of what the glide would
    // cover without end; after a million seconds, below, nothing measurable is missing.
    const WheelVector oneTau = Glide::travelled(v, Glide::timeConstant);
    EXPECT_NEAR(oneTau.vertical, 1000 * Glide::timeConstant * (1 - std::exp(-1)), 1e-9);
    EXPECT_NEAR(oneTau.horizontal, -200 * Glide::timeConstant * (1 - std::exp(-1)), 1e-9);
    EXPECT_NEAR(Glide::travelled(v, 1e6).vertical, 1000 * Glide::timeConstant, 1e-9);
}

/// Frames every `interval` ns from `start`, each moving `movement`.
void feed(LiftVelocity& meter, uint64_t start, uint64_t interval, int frames,
          WheelVector movement) {
    // The first frame falls on start itself, so the last one is at start + (frames - 1) *
    // interval.
    for (int i = 0; i < frames; ++i)
        meter.add(start + uint64_t(i) * interval, movement);
}

TEST(LiftVelocity, MeasuresTheLastFiftyMilliseconds) {
    struct Case {
        const char* name;
        uint64_t interval;
        int frames;
        WheelVector movement;
        uint64_t liftAfterLast;
        WheelVector velocity;
        double frameInterval;
    };
    const uint64_t at90 = 11'111'111;
    // Steady movement gives step / interval: 60 * 90 = 5400. With the lift 30 ms late, the last 50
    // ms hold two frames, 30 and 41.1 ms before it; the older one marks where the time starts and
    // the newer one's 60 units count, hence 60 / 0.0411. A lone step is spread over the whole 50
    // ms: 12 / 0.05 = 240. After 60 ms of rest no frame is recent enough, so the speed is 0 and
    // the interval the default.
    const Case cases[] = {
        {"steady at 90 Hz", at90, 20, {60, 0}, 0, {5400, 0}, 1.0 / 90},
        {"sideways and back", at90, 20, {0, -24}, 0, {0, -2160}, 1.0 / 90},
        {"frames faster than it keeps", kMs, 100, {10, 10}, 0, {10000, 10000}, 0.004},
        {"the lift frame comes later", at90, 20, {60, 0}, 30 * kMs, {60 / 0.0411111, 0}, 1.0 / 90},
        {"a lone step", at90, 1, {12, 0}, 0, {240, 0}, LiftVelocity::defaultFrameInterval},
        {"stopped before lifting",
         at90,
         20,
         {60, 0},
         60 * kMs,
         {0, 0},
         LiftVelocity::defaultFrameInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiftVelocity meter;
        feed(meter, 1000 * kMs, c.interval, c.frames, c.movement);
        const uint64_t lift = 1000 * kMs + uint64_t(c.frames - 1) * c.interval + c.liftAfterLast;
        const WheelVector got = meter.at(lift);
        // One percent of the expected speed, plus a little so that an expected 0 does not demand
        // an exact match.
        EXPECT_NEAR(got.vertical, c.velocity.vertical,
                    0.01 * std::fabs(c.velocity.vertical) + 1e-6);
        EXPECT_NEAR(got.horizontal, c.velocity.horizontal,
                    0.01 * std::fabs(c.velocity.horizontal) + 1e-6);
        EXPECT_NEAR(meter.frameInterval(lift), c.frameInterval, 1e-6);
    }
}

TEST(LiftVelocity, TheFrameRateIsTheMedianGap) {
    struct Case {
        const char* name;
        std::vector<uint64_t> millisecondsAt;
        double frameInterval;
    };
    // In the second case the gaps are 11, 22, 11, 22 and 11 ms: their median is 11, where the mean
    // would give 15.4 and slow the glide's frames down.
    const Case cases[] = {
        // The fourth frame came late and the fifth right after it.
        {"a burst", {0, 11, 22, 40, 44, 55}, 0.011},
        {"reports without a step", {0, 11, 33, 44, 66, 77}, 0.011},
        {"two frames", {30, 40}, 0.010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiftVelocity meter;
        for (uint64_t at : c.millisecondsAt)
            meter.add(at * kMs, {60, 0});
        EXPECT_NEAR(meter.frameInterval(c.millisecondsAt.back() * kMs), c.frameInterval, 1e-9);
    }
}

TEST(LiftVelocity, ResetForgetsEveryFrame) {
    LiftVelocity meter;
    feed(meter, 0, 10 * kMs, 5, {100, 0});
    meter.reset();
    // Without the reset these frames would still be recent and give 100 units per 10 ms.
    EXPECT_EQ(meter.at(40 * kMs), (WheelVector{}));
}

/// A glider that saw a finger scroll forwards at `perFrame` units every 90th of a second for
/// 200 ms and lift at `lift` ns.
Glider afterScroll(double perFrame, uint64_t lift) {
    // Eighteen frames, the last one at the lift itself. The times are unsigned, so lift must be at
    // least 17 frames, about 189 ms, or the subtraction wraps.
    Glider glider;
    for (int i = 17; i >= 0; --i)
        glider.scrolled(lift - uint64_t(i) * 11'111'111, {perFrame, 0});
    glider.lifted(lift);
    return glider;
}

double linesOf(const InputEvent& record) {
    return record.doubleField(DoubleField::fixedPointDeltaAxis1);
}

TEST(Glider, AFlickGlidesOneRecordPerFrameUntilItRunsOut) {
    const uint64_t lift = 5000 * kMs;
    Glider glider = afterScroll(60, lift);  // 5400 units a second
    ASSERT_TRUE(glider.active());
    // A frame lasts 11.11 ms, so 11 ms is just too early.
    EXPECT_FALSE(glider.due(lift + 11 * kMs, {}));  // not yet a frame after the lift

    std::vector<InputEvent> records;
    // Asking due at exactly the deadline must give a record, and the deadline disappears after the
    // closing one; otherwise this loop would not end.
    while (const auto when = glider.deadline()) {
        const auto record = glider.due(*when, {3, 4});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->timestamp, *when);
        records.push_back(*record);
    }
    ASSERT_GT(records.size(), 3u);
    EXPECT_EQ(records.front().integerField(IntegerField::momentumPhase), MomentumPhase::began);
    // 5400 / 90 = 60 units a frame, at 120 units to a line: half a line.
    EXPECT_NEAR(linesOf(records.front()), 5400.0 / 90 / 120, 0.02);
    EXPECT_EQ(records.front().location, (Point{3, 4}));
    EXPECT_EQ(records.back().integerField(IntegerField::momentumPhase), MomentumPhase::ended);
    EXPECT_EQ(linesOf(records.back()), 0);
    // Leaves out the first and the last record, which carry the began and ended phases; the last
    // one also moves nothing.
    for (size_t i = 1; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i].integerField(IntegerField::momentumPhase), MomentumPhase::continued);
        EXPECT_LT(linesOf(records[i]), linesOf(records[i - 1]));
        EXPECT_NEAR(double(records[i].timestamp - records[i - 1].timestamp), 11'111'111, 1);
    }
    // Records are scroll records of the touch surface, in the tap's units.
    const InputEvent& first = records.front();
    EXPECT_EQ(first.type, EventType::scrollWheel);
    EXPECT_EQ(first.integerField(IntegerField::continuous), 1);
    EXPECT_EQ(first.integerField(IntegerField::scrollPhase), 0);
    // Ten points to a line, rounded: half a line is 5.
    EXPECT_EQ(first.integerField(IntegerField::pointDeltaAxis1), std::llround(linesOf(first) * 10));
    EXPECT_FALSE(glider.active());
}

TEST(Glider, NoGlideAfterASlowLiftOrAPause) {
    // 5 * 90 = 450, below the 500 a glide needs.
    EXPECT_FALSE(afterScroll(5, 1000 * kMs).active());  // 450 units a second
    Glider paused;
    for (int i = 0; i < 18; ++i)
        paused.scrolled(uint64_t(i) * 11'111'111, {60, 0});
    paused.lifted(17 * 11'111'111 + 60 * kMs);  // it lay still for 60 ms before lifting
    EXPECT_FALSE(paused.active());
    EXPECT_FALSE(paused.deadline());
}

TEST(Glider, StopEndsTheMomentumPhaseItBegan) {
    const uint64_t lift = 5000 * kMs;
    Glider before = afterScroll(60, lift);
    EXPECT_FALSE(before.stop(lift + 5 * kMs, {}));  // nothing began: nothing to end
    EXPECT_FALSE(before.active());

    Glider glider = afterScroll(60, lift);
    // The three records fall about 11, 22 and 33 ms after the lift, before the stop at 40 ms.
    for (int i = 0; i < 3; ++i)
        glider.due(*glider.deadline(), {});
    const auto end = glider.stop(lift + 40 * kMs, {});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->integerField(IntegerField::momentumPhase), MomentumPhase::ended);
    EXPECT_EQ(end->timestamp, lift + 40 * kMs);
    EXPECT_EQ(linesOf(*end), 0);
    // A stopped glider stays silent: no deadline, no record even a second later, and a second stop
    // does not end the phase again.
    EXPECT_FALSE(glider.deadline());
    EXPECT_FALSE(glider.due(lift + kMs * 1000, {}));
    EXPECT_FALSE(glider.stop(lift + 50 * kMs, {}));
}

}  // namespace
}  // namespace clickvane
