/*
 * Drives a TapMouse with hand-made frames and times and checks both what it asks its callback and
 * what it writes. Each frame carries wheel, motion and button events, the fingers, a time, whether
 * the mouse was grabbed, and whether the tap is on. The callback logs each record in the fixture,
 * so a test clears the log before the step it wants to look at. Work that falls between frames,
 * such as ending a scroll or gliding on, is announced by deadline() and done by onDeadline(). No
 * real clock is involved: the glide tests keep their own time and meet those deadlines themselves.
 */
#include "platform/linux/tap_mouse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "evdev_events.hpp"

namespace clickvane {
namespace {

using namespace clickvane::testing;

// Times are in nanoseconds, so this is one millisecond.
constexpr uint64_t ms = 1'000'000;

// The Magic Mouse's node reports both wheels in notches and in high resolution.
constexpr TapTranslator::HiResAxes magicMouseWheels{.vertical = true, .horizontal = true};

/// A tap that answers every press with a right press, drops momentum when told to, and keeps the
/// records it was asked about.
class TapMouseTest : public ::testing::Test {
  protected:
    // The callback holds a pointer to the fixture, so the mouse must not outlive it.
    TapMouse make(bool forwards, TapTranslator::HiResAxes hiRes = {}) {
        return TapMouse(
            forwards,
            [this](const InputEvent& record) -> std::optional<InputEvent> {
                // Both logs grow by one for each record, before it can be dropped, so the same
                // index in each means the same record.
                asked_.push_back(record.type);
                phases_.push_back(record.integerField(IntegerField::momentumPhase));
                // Drops glide records alone: an ordinary scroll has momentum phase 0 and still
                // passes.
                if (phases_.back() != 0 && dropMomentum_) return std::nullopt;
                // Starts from a copy, so drags and scrolls go back unchanged and a click changes
                // nothing but its type.
                InputEvent answer = record;
                if (record.type == EventType::leftMouseDown)
                    answer.type = EventType::rightMouseDown;
                if (record.type == EventType::leftMouseUp) answer.type = EventType::rightMouseUp;
                return answer;
            },
            hiRes);
    }

    // Copies the events at once, so the result does not depend on how long the mouse keeps them.
    static std::vector<Written> out(std::span<const input_event> events) {
        return written({events.begin(), events.end()});
    }

    void forget() {
        asked_.clear();
        phases_.clear();
    }

    std::vector<EventType> asked_;
    std::vector<int64_t> phases_;  // of every record asked about; 0 when it is no momentum
    bool dropMomentum_ = false;
};

TEST_F(TapMouseTest, AGrabbedFrameIsAskedAboutAndWrittenAsAnswered) {
    TapMouse mouse = make(true);
    EXPECT_EQ(
        out(mouse.frame(std::vector{rel(REL_X, 3), key(BTN_LEFT, 1)}, {}, 1 * ms, true, true)),
        (std::vector<Written>{{EV_REL, REL_X, 3}, {EV_KEY, BTN_RIGHT, 1}}));
    // The motion comes before the press, when no button is down, so it is written without a
    // question.
    EXPECT_EQ(asked_, std::vector{EventType::leftMouseDown});
}

TEST_F(TapMouseTest, AFrameThatReachedEveryoneIsFollowedButNotAskedOrWritten) {
    TapMouse mouse = make(true);
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 1)}, {}, 1 * ms, false, true).empty());
    EXPECT_TRUE(asked_.empty());
    // The release of that press, grabbed now, is still the left button's.
    EXPECT_EQ(out(mouse.frame(std::vector{rel(REL_X, 2)}, {}, 2 * ms, true, true)),
              (std::vector<Written>{{EV_REL, REL_X, 2}}));
    // The motion counts as a drag, which shows that the press was remembered although nobody was
    // asked about it.
    EXPECT_EQ(asked_, std::vector{EventType::leftMouseDragged});
}

TEST_F(TapMouseTest, AListeningTapIsAskedButNothingIsWritten) {
    TapMouse mouse = make(false);
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 1)}, {}, 1 * ms, true, true).empty());
    // The second frame was not grabbed, yet a tap that only listens is asked about it too.
    EXPECT_TRUE(mouse.frame(std::vector{key(BTN_LEFT, 0)}, {}, 2 * ms, false, true).empty());
    EXPECT_EQ(asked_, (std::vector{EventType::leftMouseDown, EventType::leftMouseUp}));
    // Switched off, it holds nothing, so nothing is due.
    EXPECT_FALSE(mouse.deadline(false));
}

TEST_F(TapMouseTest, SwitchedOffItReleasesWhatItHoldsAtOnce) {
    TapMouse mouse = make(true);
    mouse.frame(std::vector{key(BTN_LEFT, 1)}, {}, 1 * ms, true, true);
    EXPECT_FALSE(mouse.deadline(true));
    // Zero means due at once. The button held is the right one, because that is what the answer to
    // the left press wrote, so the release must be for the right one as well.
    EXPECT_EQ(mouse.deadline(false), 0u);
    EXPECT_EQ(out(mouse.onDeadline(2 * ms, false)), (std::vector<Written>{{EV_KEY, BTN_RIGHT, 0}}));
    EXPECT_FALSE(mouse.deadline(false));

    // A press still grabbed while the tap is off passes, and is let go with its frame.
    EXPECT_EQ(out(mouse.frame(std::vector{key(BTN_LEFT, 1)}, {}, 3 * ms, true, false)),
              (std::vector<Written>{{EV_KEY, BTN_RIGHT, 1}, {EV_KEY, BTN_RIGHT, 0}}));
    // The frame already released its own press, so a second release would be one too many.
    EXPECT_TRUE(mouse.releaseHeld().empty());
}

TEST_F(TapMouseTest, AQuietScrollEndsAtItsDeadline) {
    TapMouse mouse = make(true);
    // No finger comes with this frame, so only quiet can end the scroll.
    mouse.frame(std::vector{rel(REL_WHEEL_HI_RES, 30)}, {}, 10 * ms, true, true);
    const auto due = mouse.deadline(true);
    ASSERT_EQ(due, 10 * ms + TapTranslator::scrollQuietNanoseconds);
    asked_.clear();
    // One nanosecond early does nothing. On time, the end is put to the callback as a scroll
    // record but writes no event, since it moves no wheel.
    EXPECT_TRUE(mouse.onDeadline(*due - 1, true).empty());
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(mouse.onDeadline(*due, true).empty());
    EXPECT_EQ(asked_, std::vector{EventType::scrollWheel});
    EXPECT_FALSE(mouse.deadline(true));
}

TEST_F(TapMouseTest, AScrollEndsInTheFrameItsFingerLifts) {
    TapMouse mouse = make(true);
    MTTouch finger{};
    finger.pathIndex = 5;
    finger.state = rawValue(TouchPhase::touching);
    // The speed marks this finger as the one that scrolls, so the scroll follows it.
    finger.normalized.velocity = {0, 0.3f};
    mouse.frame(std::vector{rel(REL_WHEEL_HI_RES, 12)}, std::vector{finger}, 1 * ms, true, true);
    // With a finger to follow there is no quiet deadline; its lift ends the scroll, even in a
    // frame without mouse events.
    EXPECT_FALSE(mouse.deadline(true));
    asked_.clear();
    finger.state = rawValue(TouchPhase::breakTouch);
    EXPECT_TRUE(mouse.frame({}, std::vector{finger}, 2 * ms, true, true).empty());
    EXPECT_EQ(asked_, std::vector{EventType::scrollWheel});
}

// The glide after a flick: a finger on the right scrolls and lifts while still moving.
class TapGlideTest : public TapMouseTest {
  protected:
    // Also the time between two steps of a glide, as the first deadline after a flick shows.
    static constexpr uint64_t frameTime = 11 * ms;

    static MTTouch finger(TouchPhase phase, int32_t id = 1) {
        MTTouch touch{};
        touch.pathIndex = id;
        touch.state = rawValue(phase);
        // The speed stays on the lift as well, so the finger leaves while moving.
        touch.normalized.velocity = {0, 0.3f};
        return touch;
    }

    /// The finger lands, then moves the wheel by `step`, `frames` times, one frame apart, and
    /// after `pause` lifts. Returns the lift's time.
    uint64_t scroll(input_event step, int frames = 12, uint64_t pause = frameTime) {
        mouse_->frame({}, std::vector{finger(TouchPhase::makeTouch)}, now_, true, true);
        // With the defaults, twelve frames of 11 ms and a pause of 11 ms put the lift 143 ms after
        // the landing.
        for (int i = 0; i < frames; ++i) {
            now_ += frameTime;
            mouse_->frame(std::vector{step}, std::vector{finger(TouchPhase::touching)}, now_, true,
                          true);
        }
        now_ += pause;
        mouse_->frame({}, std::vector{finger(TouchPhase::breakTouch)}, now_, true, true);
        return now_;
    }
    uint64_t flick(uint16_t code = REL_WHEEL_HI_RES) { return scroll(rel(code, 60)); }

    /// Meets the mouse's deadlines until `until`, as its reader would; returns what they wrote.
    std::vector<Written> runUntil(uint64_t until) {
        std::vector<Written> all;
        // Each step may set the next deadline, so it is asked for again after every one; the loop
        // ends when none is left or the next lies beyond the limit.
        for (auto due = mouse_->deadline(true); due && *due <= until;
             due = mouse_->deadline(true)) {
            now_ = *due;
            for (const Written& w : out(mouse_->onDeadline(now_, true)))
                all.push_back(w);
        }
        // Moves the clock on to the limit even if the last step came earlier, so a later touch
        // cannot lie in the past.
        now_ = std::max(now_, until);
        return all;
    }

    /// A mouse fresh from the box.
    void unpack() { mouse_.emplace(make(true, magicMouseWheels)); }

    void SetUp() override { unpack(); }

    std::optional<TapMouse> mouse_;
    uint64_t now_ = 1000 * ms;
};

std::vector<int32_t> valuesOf(const std::vector<Written>& events, uint16_t code) {
    std::vector<int32_t> values;
    for (const Written& w : events) {
        if (w.type == EV_REL && w.code == code) values.push_back(w.value);
    }
    return values;
}

TEST_F(TapGlideTest, AFlickGlidesOnWithShrinkingStepsOnEitherWheel) {
    // Each pair holds a wheel's high-resolution axis and the notch axis that goes with it.
    for (const auto& [hiRes, notch] :
         {std::pair{REL_WHEEL_HI_RES, REL_WHEEL}, std::pair{REL_HWHEEL_HI_RES, REL_HWHEEL}}) {
        SCOPED_TRACE(hiRes);
        unpack();
        const uint64_t lift = flick(hiRes);
        forget();
        ASSERT_EQ(mouse_->deadline(true), lift + frameTime);
        const std::vector<Written> glide = runUntil(lift + 10'000 * ms);
        EXPECT_GT(now_ - lift, 1000 * ms);

        const std::vector<int32_t> steps = valuesOf(glide, hiRes);
        ASSERT_GT(steps.size(), 50u);
        EXPECT_GT(steps.front(), 30);
        // Sorted from large to small, with equal neighbours allowed. As the last step is above
        // zero, the glide never turns back.
        EXPECT_TRUE(std::ranges::is_sorted(steps, std::greater<>()));
        EXPECT_GT(steps.back(), 0);
        // Whole notches follow the high-resolution steps.
        const std::vector<int32_t> notches = valuesOf(glide, notch);
        // A notch is 120 units and the rest is not written: steps adding up to 1000 would give 8
        // notches and leave 40 units over.
        EXPECT_EQ(std::accumulate(notches.begin(), notches.end(), 0),
                  std::accumulate(steps.begin(), steps.end(), 0) / 120);

        // One momentum phase: it begins, continues and ends, and nothing is due after it.
        ASSERT_GE(phases_.size(), steps.size() + 1);
        EXPECT_EQ(phases_.front(), MomentumPhase::began);
        EXPECT_EQ(phases_.back(), MomentumPhase::ended);
        // All records but the first and the last must continue the phase, so it neither restarts
        // nor ends midway.
        EXPECT_EQ(std::count(phases_.begin(), phases_.end(), MomentumPhase::continued),
                  ptrdiff_t(phases_.size()) - 2);
        EXPECT_FALSE(mouse_->deadline(true));
    }
}

TEST_F(TapGlideTest, AnythingThatTouchesTheMouseStopsTheGlideAtOnce) {
    using Touch = std::function<std::vector<Written>(TapMouse&, uint64_t now)>;
    // Each case stops a running glide in its own way and lists the records it should cause by
    // itself. The last field tells whether the tap is still on when the next deadline is asked
    // for.
    const struct {
        const char* what;
        Touch touch;
        std::vector<EventType> asked;  // after the glide's end
        bool enabledAfter = true;
    } cases[] = {
        {"a finger landing",
         [](TapMouse& m, uint64_t now) {
             // Another finger than the one that flicked, and no mouse event: the landing alone is
             // enough.
             return out(
                 m.frame({}, std::vector{finger(TouchPhase::makeTouch, 2)}, now, true, true));
         },
         {}},
        {"a button press",
         [](TapMouse& m, uint64_t now) {
             return out(m.frame(std::vector{key(BTN_LEFT, 1)}, {}, now, true, true));
         },
         {EventType::leftMouseDown}},
        {"a new scroll with a finger already resting",
         [](TapMouse& m, uint64_t now) {
             return out(m.frame(std::vector{rel(REL_WHEEL_HI_RES, 12)},
                                std::vector{finger(TouchPhase::touching, 2)}, now, true, true));
         },
         {EventType::scrollWheel}},
        {"the tap switched off",
         [](TapMouse& m, uint64_t now) {
             // Due at once, although the glide's next step would come later.
             EXPECT_EQ(m.deadline(false), 0u);
             return out(m.onDeadline(now, false));
         },
         {},
         false},
        {"the mouse unplugged",
         [](TapMouse& m, uint64_t now) {
             // Returns no events to write, so this case is judged by the records alone.
             m.unplugged(now);
             return std::vector<Written>{};
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unpack();
        const uint64_t lift = flick();
        // Steps at 11, 22 and 33 ms after the lift: the glide is under way, with more to come.
        ASSERT_EQ(valuesOf(runUntil(lift + 3 * frameTime), REL_WHEEL_HI_RES).size(), 3u);
        forget();

        // One millisecond after the third step, so the touch comes before the fourth is due.
        const std::vector<Written> written = c.touch(*mouse_, now_ + ms);
        EXPECT_TRUE(valuesOf(written, REL_WHEEL).empty());
        // The glide's end comes first, before the touch's own records.
        ASSERT_FALSE(phases_.empty());
        EXPECT_EQ(phases_.front(), MomentumPhase::ended);
        // The first record is the glide's end, checked above; the rest must be the touch's own, in
        // order.
        EXPECT_EQ(std::vector(asked_.begin() + 1, asked_.end()), c.asked);
        // Phase 0 marks records that are not part of a glide, so their number must match the
        // touch's own.
        EXPECT_EQ(std::count(phases_.begin(), phases_.end(), 0), ptrdiff_t(c.asked.size()));
        forget();
        EXPECT_FALSE(mouse_->deadline(c.enabledAfter));
        // Five more seconds bring neither events nor questions: the glide is over, not paused.
        EXPECT_TRUE(runUntil(now_ + 5'000 * ms).empty());
        EXPECT_TRUE(phases_.empty());
    }
}

TEST_F(TapGlideTest, AGlideTheTapDropsWritesNothingAndEndsAtItsFirstStep) {
    dropMomentum_ = true;
    const uint64_t lift = flick();
    forget();
    EXPECT_TRUE(runUntil(lift + 10'000 * ms).empty());
    // Dropping the first step ends the glide, so no continuing record follows. The end is still
    // reported, and the callback sees a complete phase.
    EXPECT_EQ(phases_, (std::vector<int64_t>{MomentumPhase::began, MomentumPhase::ended}));
    EXPECT_FALSE(mouse_->deadline(true));
}

TEST_F(TapGlideTest, ALiftWithoutAFlickDoesNotGlide) {
    // Both cases miss one condition of a flick. Steps of 4 units every 11 ms are too slow, where a
    // flick's 60 make about 5450 a second; and after a pause of 60 ms the fast movement lies too
    // far back to count.
    const struct {
        const char* what;
        int32_t step;
        uint64_t pause;
    } cases[] = {
        {"a slow slide", 4, frameTime},          // 360 units a second
        {"a finger that stopped", 60, 60 * ms},  // nothing moved in the last 50 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unpack();
        scroll(rel(REL_WHEEL_HI_RES, c.step), 12, c.pause);
        EXPECT_FALSE(mouse_->deadline(true));
    }
}

}  // namespace
}  // namespace clickvane
