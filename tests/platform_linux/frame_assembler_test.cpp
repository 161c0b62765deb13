/*
 * Feeds hand-written evdev event sequences to a FrameAssembler and checks the touches, timestamps
 * and leftover events of the frames it hands back. The fixture's push collects a frame whenever
 * the assembler returns one, which in these sequences happens at the report events. State carries
 * over between events: the selected slot, the values last sent for it and the frame number, so the
 * order within a sequence is part of each case. The fixture tests share the Magic Mouse axes,
 * while the last test builds its own assembler for a node that has pressure but no contact axes.
 */
#include "platform/linux/frame_assembler.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "evdev_events.hpp"

namespace clickvane {
namespace {

using namespace clickvane::testing;

// The Magic Mouse's axes as the driver exports them.
TouchAxes magicMouseAxes() {
    // The expected positions follow from these ranges. x covers 1258 + 1100 = 2358 units, so -1100
    // becomes 0 and 79 becomes 1179 / 2358 = 0.5. y is turned round: its minimum, -1589, becomes
    // 1.
    return TouchAxes{
        .x = {-1100, 1258},
        .y = {-1589, 2047},
        .touchMajor = AxisRange{0, 1020},
        .touchMinor = AxisRange{0, 1020},
        .orientation = AxisRange{-31, 32},
        .pressure = std::nullopt,
        .surface = SurfaceSize::magicMouse(),
    };
}

// Holds its own copies of a completed frame's contents, so that the frames of one sequence can
// still be compared after later events went in.
struct Frame {
    double timestamp;
    std::vector<MTTouch> touches;
    std::vector<Written> events;
};

class FrameAssemblerTest : public ::testing::Test {
  protected:
    /// Pushes the events; returns every frame they complete.
    std::vector<Frame> push(const std::vector<input_event>& events) {
        std::vector<Frame> frames;
        for (const auto& e : events) {
            // Null means the event completed no frame. The result is copied at once, before the
            // next push.
            if (const EvdevFrame* frame = assembler_.push(e)) {
                std::vector<input_event> others(frame->events.begin(), frame->events.end());
                frames.push_back({frame->timestamp,
                                  {frame->touches.begin(), frame->touches.end()},
                                  written(others)});
            }
        }
        return frames;
    }

    /// A finger landing in `slot` with tracking id `id`.
    static std::vector<input_event> land(int32_t slot, int32_t id, int32_t x, int32_t y) {
        // The slot has to come first, because the values after it belong to the slot selected
        // last.
        return {abs(ABS_MT_SLOT, slot),       abs(ABS_MT_TRACKING_ID, id),
                abs(ABS_MT_POSITION_X, x),    abs(ABS_MT_POSITION_Y, y),
                abs(ABS_MT_TOUCH_MAJOR, 400), abs(ABS_MT_TOUCH_MINOR, 320),
                abs(ABS_MT_ORIENTATION, 0)};
    }

    template <typename... Parts>
    static std::vector<input_event> join(Parts... parts) {
        // The fold over the comma appends the parts from left to right, so the events keep the
        // order in which a test lists them.
        std::vector<input_event> all;
        (all.insert(all.end(), parts.begin(), parts.end()), ...);
        return all;
    }

    FrameAssembler assembler_{magicMouseAxes()};
};

TEST_F(FrameAssemblerTest, FollowsOneFingerThroughItsLife) {
    // Five reports make five frames, even the third and fifth, which bring no change. The slot is
    // selected once, so the -1 that lifts the finger still refers to slot 0. Report times are
    // microseconds: the second comes 10 ms after the first.
    const auto frames = push(join(land(0, 7, -1100, -1589), std::vector{report(1'000'000)},
                                  std::vector{abs(ABS_MT_POSITION_X, 79), report(1'010'000)},
                                  std::vector{report(1'020'000)},
                                  std::vector{abs(ABS_MT_TRACKING_ID, -1), report(1'030'000)},
                                  std::vector{report(1'040'000)}));
    ASSERT_EQ(frames.size(), 5u);

    // Lands at the left edge and the front of the mouse.
    ASSERT_EQ(frames[0].touches.size(), 1u);
    const MTTouch& landed = frames[0].touches[0];
    EXPECT_EQ(landed.state, rawValue(TouchPhase::makeTouch));
    EXPECT_EQ(landed.pathIndex, 7);
    EXPECT_FLOAT_EQ(landed.normalized.position.x, 0);
    EXPECT_FLOAT_EQ(landed.normalized.position.y, 1);
    EXPECT_EQ(landed.normalized.velocity.x, 0);
    EXPECT_DOUBLE_EQ(frames[0].timestamp, 1.0);

    // Moves half-way across in 10 ms; the values it does not resend stay.
    const MTTouch& moved = frames[1].touches.at(0);
    EXPECT_EQ(moved.state, rawValue(TouchPhase::touching));
    EXPECT_NEAR(moved.normalized.position.x, 0.5, 1e-6);
    // Half the width in 0.01 s is 0.5 / 0.01 = 50 widths a second.
    EXPECT_NEAR(moved.normalized.velocity.x, 50, 1e-3);
    EXPECT_FLOAT_EQ(moved.normalized.position.y, 1);
    EXPECT_EQ(moved.majorAxis, landed.majorAxis);

    // Without a new position the finger still counts as touching, but its velocity drops to 0
    // instead of staying at 50.
    EXPECT_EQ(frames[2].touches.at(0).state, rawValue(TouchPhase::touching));
    EXPECT_EQ(frames[2].touches.at(0).normalized.velocity.x, 0);

    // One breaking record where the finger was last, then nothing.
    ASSERT_EQ(frames[3].touches.size(), 1u);
    EXPECT_EQ(frames[3].touches[0].state, rawValue(TouchPhase::breakTouch));
    EXPECT_EQ(frames[3].touches[0].pathIndex, 7);
    EXPECT_NEAR(frames[3].touches[0].normalized.position.x, 0.5, 1e-6);
    EXPECT_TRUE(frames[4].touches.empty());

    // Consecutive reports get consecutive frame numbers.
    EXPECT_EQ(frames[1].touches[0].frame, frames[0].touches[0].frame + 1);
}

TEST_F(FrameAssemblerTest, KeepsTheFramesOtherEventsInTheirOrder) {
    // Seen from the driver: wheel, touch and button events interleaved in one report.
    const auto frames =
        push(join(land(2, 40, 0, 0), std::vector{report(100)},
                  std::vector{rel(REL_HWHEEL, -5), abs(ABS_MT_SLOT, 2),
                              abs(ABS_MT_POSITION_X, -600), key(BTN_LEFT, 1),
                              event(EV_MSC, MSC_SCAN, 0x90001), rel(REL_X, 3), report(200)}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].events.empty());
    // Of the six events before the second report, the two ABS ones go into the touches and the
    // other four remain here.
    EXPECT_EQ(frames[1].events, (std::vector<Written>{{EV_REL, REL_HWHEEL, -5},
                                                      {EV_KEY, BTN_LEFT, 1},
                                                      {EV_MSC, MSC_SCAN, 0x90001},
                                                      {EV_REL, REL_X, 3}}));
    ASSERT_EQ(frames[1].touches.size(), 1u);
    EXPECT_NEAR(frames[1].touches[0].normalized.position.x, 500.0 / 2358, 1e-6);
}

TEST_F(FrameAssemblerTest, ReportsEveryActiveSlotAndASlotHandedToANewFinger) {
    // Slot 0 passes from id 1 straight to id 3, with no -1 in between, while slot 1 is not
    // mentioned again and keeps its finger.
    const auto frames = push(join(land(0, 1, -800, 0), land(1, 2, 800, 0), std::vector{report(100)},
                                  std::vector{abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, 3),
                                              abs(ABS_MT_POSITION_X, 0), report(200)}));
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].touches.size(), 2u);
    EXPECT_LT(frames[0].touches[0].normalized.position.x,
              frames[0].touches[1].normalized.position.x);

    std::vector<std::pair<int32_t, int32_t>> lives;
    for (const MTTouch& touch : frames[1].touches)
        lives.emplace_back(touch.pathIndex, touch.state);
    // Two slots yield three records: the old finger's end comes right before the new one's start,
    // so whoever follows pathIndex sees 1 finish and 3 begin rather than one finger that jumps.
    EXPECT_EQ(lives,
              (std::vector<std::pair<int32_t, int32_t>>{{1, rawValue(TouchPhase::breakTouch)},
                                                        {3, rawValue(TouchPhase::makeTouch)},
                                                        {2, rawValue(TouchPhase::touching)}}));
}

TEST_F(FrameAssemblerTest, ContactAxesAreMillimetresAndSizeGrowsAsTheFingerFlattens) {
    const auto frames = push(
        join(land(0, 1, 0, 0), std::vector{report(100)},
             std::vector{abs(ABS_MT_TOUCH_MAJOR, 520), abs(ABS_MT_TOUCH_MINOR, 440), report(200)}));
    const MTTouch& light = frames[0].touches.at(0);
    const MTTouch& firm = frames[1].touches.at(0);
    // 400 units on a surface of about 43 units per millimetre.
    EXPECT_NEAR(light.majorAxis, 9.3, 0.1);
    EXPECT_NEAR(light.minorAxis, 7.45, 0.1);
    // About 9.3 * 7.44 / 100 = 0.69 here; the firmer touch, with 520 and 440 units, comes to about
    // 12.1 * 10.2 / 100 = 1.24.
    EXPECT_NEAR(light.zTotal, light.majorAxis * light.minorAxis / 100, 1e-6);
    EXPECT_GT(firm.zTotal, light.zTotal);
    EXPECT_FLOAT_EQ(light.angle, 1.5707964f);  // along the mouse
}

TEST_F(FrameAssemblerTest, ADroppedStretchResynchronizesWithoutABogusFrame) {
    const auto frames = push(join(
        land(0, 5, 0, 0), std::vector{report(100'000)},
        // A frame cut off by the overflow: its button and wheel never happened for us.
        std::vector{key(BTN_LEFT, 1), rel(REL_WHEEL, 1), abs(ABS_MT_POSITION_X, 500),
                    event(EV_SYN, SYN_DROPPED, 0)},
        // The state the reader replays afterwards: the finger lifted, another landed.
        std::vector{abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, -1), abs(ABS_MT_SLOT, 1),
                    abs(ABS_MT_TRACKING_ID, 6), abs(ABS_MT_POSITION_X, 1000), report(900'000)}));
    // One frame per report: SYN_DROPPED completes none of its own, and the button and wheel events
    // ahead of it must not turn up in the next one.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1].events.empty());
    // Finger 5 still gets its breaking record, although its lift is known just from the replayed
    // state. Without it a consumer would hold on to a touch that is gone.
    ASSERT_EQ(frames[1].touches.size(), 2u);
    EXPECT_EQ(frames[1].touches[0].state, rawValue(TouchPhase::breakTouch));
    EXPECT_EQ(frames[1].touches[1].state, rawValue(TouchPhase::makeTouch));
    // A new finger has no earlier position to measure from.
    EXPECT_EQ(frames[1].touches[1].normalized.velocity.x, 0);
}

TEST_F(FrameAssemblerTest, IgnoresSlotsItCannotHold) {
    // maxSlots is the first index out of range. The values that follow it must be dropped too, not
    // land in a slot selected earlier, while the wheel-independent REL_X event still passes
    // through.
    const auto frames = push(
        join(land(FrameAssembler::maxSlots, 9, 0, 0), std::vector{rel(REL_X, 1), report(100)}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].touches.empty());
    EXPECT_EQ(frames[0].events.size(), 1u);
}

TEST(FrameAssemblerSizeTest, UsesPressureWhereTheNodeHasNoContactAxes) {
    TouchAxes axes{.x = {0, 1000},
                   .y = {0, 1000},
                   .touchMajor = std::nullopt,
                   .touchMinor = std::nullopt,
                   .orientation = std::nullopt,
                   .pressure = AxisRange{0, 255},
                   .surface = {100, 60}};
    FrameAssembler assembler(axes);
    for (const auto& e :
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, 1), abs(ABS_MT_PRESSURE, 51)})
        assembler.push(e);
    const EvdevFrame* frame = assembler.push(report(0));
    ASSERT_NE(frame, nullptr);
    // 51 of 255 is 0.2 of the pressure range, which stands in for the contact area; the axis
    // lengths stay 0 because nothing measures them.
    EXPECT_NEAR(frame->touches[0].zTotal, 0.2, 1e-6);
    EXPECT_EQ(frame->touches[0].majorAxis, 0);
}

}  // namespace
}  // namespace clickvane
