#include "platform/linux/tap_mouse.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "evdev_events.hpp"

namespace clickvane {
namespace {

using namespace clickvane::testing;

constexpr uint64_t ms = 1'000'000;

/// A tap that answers every press with a right press and keeps the records it was asked about.
class TapMouseTest : public ::testing::Test {
  protected:
    TapMouse make(bool forwards) {
        return TapMouse(forwards, [this](const InputEvent& record) {
            asked_.push_back(record.type);
            InputEvent answer = record;
            if (record.type == EventType::leftMouseDown) answer.type = EventType::rightMouseDown;
            if (record.type == EventType::leftMouseUp) answer.type = EventType::rightMouseUp;
            return std::optional(answer);
        });
    }

    static std::vector<Written> out(std::span<const input_event> events) {
        return written({events.begin(), events.end()});
    }

    std::vector<EventType> asked_;
};

TEST_F(TapMouseTest, AGrabbedFrameIsAskedAboutAndWrittenAsAnswered) {
    TapMouse mouse = make(true);
    EXPECT_EQ(out(mouse.frame(std::vector{rel(REL_X, 3), key(BTN_LEFT, 1)}, 1 * ms, true, true)),
              (std::vector<Written>{{EV_REL, REL_X, 3}, {EV_KEY, BTN_RIGHT, 1}}));
    EXPECT_EQ(asked_, std::vector{EventType::leftMouseDown});
}

TEST_F(TapMouseTest, AFrameThatReachedEveryoneIsFollowedButNotAskedOrWritten) {
    TapMouse mouse = make(true);
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 1)}, 1 * ms, false, true).empty());
    EXPECT_TRUE(asked_.empty());
    // The release of that press, grabbed now, is still the left button's.
    EXPECT_EQ(out(mouse.frame(std::vector{rel(REL_X, 2)}, 2 * ms, true, true)),
              (std::vector<Written>{{EV_REL, REL_X, 2}}));
    EXPECT_EQ(asked_, std::vector{EventType::leftMouseDragged});
}

TEST_F(TapMouseTest, AListeningTapIsAskedButNothingIsWritten) {
    TapMouse mouse = make(false);
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 1)}, 1 * ms, true, true).empty());
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 0)}, 2 * ms, false, true).empty());
    EXPECT_EQ(asked_, (std::vector{EventType::leftMouseDown, EventType::leftMouseUp}));
    // Switched off, it holds nothing, so nothing is due.
    EXPECT_FALSE(mouse.deadline(false));
}

TEST_F(TapMouseTest, SwitchedOffItReleasesWhatItHoldsAtOnce) {
    TapMouse mouse = make(true);
    mouse.frame(std::vector{key(BTN_LEFT, 1)}, 1 * ms, true, true);
    EXPECT_FALSE(mouse.deadline(true));
    EXPECT_EQ(mouse.deadline(false), 0u);
    EXPECT_EQ(out(mouse.onDeadline(2 * ms, false)), (std::vector<Written>{{EV_KEY, BTN_RIGHT, 0}}));
    EXPECT_FALSE(mouse.deadline(false));

    // A press still grabbed while the tap is off passes, and is let go with its frame.
    EXPECT_EQ(out(mouse.frame(std::vector{key(BTN_LEFT, 1)}, 3 * ms, true, false)),
              (std::vector<Written>{{EV_KEY, BTN_RIGHT, 1}, {EV_KEY, BTN_RIGHT, 0}}));
    EXPECT_TRUE(mouse.releaseHeld().empty());
}

TEST_F(TapMouseTest, AQuietScrollEndsAtItsDeadline) {
    TapMouse mouse = make(true);
    mouse.frame(std::vector{rel(REL_WHEEL_HI_RES, 30)}, 10 * ms, true, true);
    const auto due = mouse.deadline(true);
    ASSERT_EQ(due, 10 * ms + TapTranslator::scrollQuietNanoseconds);
    asked_.clear();
    EXPECT_TRUE(mouse.onDeadline(*due - 1, true).empty());
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(mouse.onDeadline(*due, true).empty());
    EXPECT_EQ(asked_, std::vector{EventType::scrollWheel});
    EXPECT_FALSE(mouse.deadline(true));
}

}  // namespace
}  // namespace clickvane
