#include "platform/linux/tap_translator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "evdev_events.hpp"

namespace clickvane {
namespace {

using namespace clickvane::testing;

constexpr uint64_t ms = 1'000'000;

class TapTranslatorTest : public ::testing::Test {
  protected:
    using Answer = std::function<std::optional<InputEvent>(const InputEvent&)>;

    /// Decodes one frame, answers every record with `answer` and returns what is written.
    std::vector<Written> frame(
        const std::vector<input_event>& events, uint64_t timestamp,
        const Answer& answer = [](const InputEvent& e) { return e; }) {
        translator_.decode(events, timestamp);
        records_.clear();
        std::vector<input_event> out;
        for (size_t i = 0; i < translator_.entries().size(); ++i) {
            const auto& record = translator_.entries()[i].record;
            if (record) records_.push_back(*record);
            translator_.encode(i, events, record ? answer(*record) : std::nullopt, out);
        }
        return written(out);
    }

    TapTranslator translator_;
    std::vector<InputEvent> records_;
};

TEST_F(TapTranslatorTest, ButtonsBecomeRecordsAndAnUnchangedAnswerWritesTheOriginals) {
    const std::vector frameEvents{event(EV_MSC, MSC_SCAN, 0x90001), key(BTN_LEFT, 1)};
    EXPECT_EQ(frame(frameEvents, 5 * ms),
              (std::vector<Written>{{EV_MSC, MSC_SCAN, 0x90001}, {EV_KEY, BTN_LEFT, 1}}));
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].type, EventType::leftMouseDown);
    EXPECT_EQ(records_[0].integerField(IntegerField::buttonNumber), 0);
    EXPECT_EQ(records_[0].timestamp, 5 * ms);

    frame({key(BTN_LEFT, 0)}, 6 * ms);
    EXPECT_EQ(records_.at(0).type, EventType::leftMouseUp);
    frame({key(BTN_RIGHT, 1), key(BTN_RIGHT, 0)}, 7 * ms);
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].type, EventType::rightMouseDown);
    EXPECT_EQ(records_[0].integerField(IntegerField::buttonNumber), 1);
    EXPECT_EQ(records_[1].type, EventType::rightMouseUp);
}

TEST_F(TapTranslatorTest, ARewrittenClickIsWrittenAsTheOtherButton) {
    const Answer toRight = [](const InputEvent& e) {
        InputEvent answer = e;
        answer.type = e.type == EventType::leftMouseDown ? EventType::rightMouseDown
                                                         : EventType::rightMouseUp;
        return answer;
    };
    EXPECT_EQ(frame({key(BTN_LEFT, 1)}, 0, toRight),
              (std::vector<Written>{{EV_KEY, BTN_RIGHT, 1}}));
    EXPECT_EQ(frame({key(BTN_LEFT, 0)}, ms, toRight),
              (std::vector<Written>{{EV_KEY, BTN_RIGHT, 0}}));
}

TEST_F(TapTranslatorTest, MotionIsADragOnlyWhileAButtonIsHeld) {
    EXPECT_EQ(frame({rel(REL_X, 4), rel(REL_Y, -1)}, 0),
              (std::vector<Written>{{EV_REL, REL_X, 4}, {EV_REL, REL_Y, -1}}));
    EXPECT_TRUE(records_.empty());

    frame({key(BTN_RIGHT, 1)}, ms);
    // Whatever the tap makes of the drag, the motion stays motion.
    const Answer asLeftDrag = [](const InputEvent& e) {
        InputEvent answer = e;
        answer.type = EventType::leftMouseDragged;
        return answer;
    };
    EXPECT_EQ(
        frame({rel(REL_X, 2), event(EV_MSC, MSC_SCAN, 1), rel(REL_Y, 3)}, 2 * ms, asLeftDrag),
        (std::vector<Written>{{EV_REL, REL_X, 2}, {EV_REL, REL_Y, 3}, {EV_MSC, MSC_SCAN, 1}}));
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].type, EventType::rightMouseDragged);
    EXPECT_EQ(records_[0].location, (Point{6, 2}));
}

TEST_F(TapTranslatorTest, ADroppedEventIsNotWrittenAndEverythingElsePasses) {
    const Answer drop = [](const InputEvent&) { return std::nullopt; };
    EXPECT_EQ(frame({key(BTN_MIDDLE, 1), key(BTN_LEFT, 1), rel(REL_WHEEL, 1)}, 0, drop),
              (std::vector<Written>{{EV_KEY, BTN_MIDDLE, 1}}));
}

TEST_F(TapTranslatorTest, WheelEventsBecomeOneContinuousScrollPerFrame) {
    frame({rel(REL_WHEEL, 1), rel(REL_HWHEEL, -1), rel(REL_WHEEL_HI_RES, 132),
           rel(REL_HWHEEL_HI_RES, -60)},
          0);
    ASSERT_EQ(records_.size(), 1u);
    const InputEvent& scroll = records_[0];
    EXPECT_EQ(scroll.type, EventType::scrollWheel);
    EXPECT_EQ(scroll.integerField(IntegerField::continuous), 1);
    EXPECT_EQ(scroll.integerField(IntegerField::lineDeltaAxis1), 1);
    EXPECT_EQ(scroll.integerField(IntegerField::lineDeltaAxis2), -1);
    EXPECT_DOUBLE_EQ(scroll.doubleField(DoubleField::fixedPointDeltaAxis1), 1.1);
    EXPECT_DOUBLE_EQ(scroll.doubleField(DoubleField::fixedPointDeltaAxis2), -0.5);
    EXPECT_EQ(scroll.integerField(IntegerField::pointDeltaAxis1), 11);
    EXPECT_EQ(scroll.integerField(IntegerField::pointDeltaAxis2), -5);
    EXPECT_EQ(scroll.integerField(IntegerField::momentumPhase), 0);

    // Notches alone stand for 120 high-resolution units each.
    frame({rel(REL_WHEEL, -2)}, 10 * ms);
    EXPECT_DOUBLE_EQ(records_.at(0).doubleField(DoubleField::fixedPointDeltaAxis1), -2);
}

TEST_F(TapTranslatorTest, ScrollPhasesFollowTheQuietBetweenWheelEvents) {
    const auto phases = [this] {
        std::vector<int64_t> out;
        for (const auto& r : records_)
            out.push_back(r.integerField(IntegerField::scrollPhase));
        return out;
    };
    EXPECT_FALSE(translator_.scrollDeadline());
    frame({rel(REL_WHEEL_HI_RES, 30)}, 100 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});
    frame({rel(REL_WHEEL_HI_RES, 30)}, 240 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{2});
    EXPECT_EQ(translator_.scrollDeadline(), 390 * ms);

    // The timer ends the gesture; the next wheel event begins another.
    const InputEvent end = translator_.endScroll(390 * ms);
    EXPECT_EQ(end.integerField(IntegerField::scrollPhase), 4);
    EXPECT_EQ(end.integerField(IntegerField::continuous), 1);
    EXPECT_FALSE(translator_.scrollDeadline());
    frame({rel(REL_WHEEL_HI_RES, 30)}, 400 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});

    // An end the timer has not delivered yet comes before the next frame's events.
    EXPECT_EQ(frame({key(BTN_LEFT, 1), rel(REL_WHEEL_HI_RES, 30)}, 600 * ms),
              (std::vector<Written>{{EV_KEY, BTN_LEFT, 1}, {EV_REL, REL_WHEEL_HI_RES, 30}}));
    ASSERT_EQ(records_.size(), 3u);
    EXPECT_EQ(records_[0].integerField(IntegerField::scrollPhase), 4);
    EXPECT_EQ(records_[1].type, EventType::leftMouseDown);
    EXPECT_EQ(records_[2].integerField(IntegerField::scrollPhase), 1);
}

TEST_F(TapTranslatorTest, AScaledScrollKeepsNotchesAndHighResolutionConsistent) {
    const Answer slower = [](const InputEvent& e) {
        InputEvent answer = e;
        answer.setDoubleField(DoubleField::fixedPointDeltaAxis1,
                              e.doubleField(DoubleField::fixedPointDeltaAxis1) / 2);
        answer.setIntegerField(IntegerField::scrollPhase, 2);
        return answer;
    };
    std::vector<Written> all;
    for (int i = 0; i < 4; ++i) {
        const auto out =
            frame({rel(REL_WHEEL, 1), rel(REL_WHEEL_HI_RES, 132)}, uint64_t(i) * 10 * ms, slower);
        all.insert(all.end(), out.begin(), out.end());
    }
    int notches = 0;
    int hiRes = 0;
    for (const Written& w : all) {
        (w.code == REL_WHEEL ? notches : hiRes) += w.value;
    }
    EXPECT_EQ(hiRes, 264);
    EXPECT_EQ(notches, 2);  // 264 units: two whole notches, the rest carried
    // A changed phase alone leaves the driver's own events as they were.
    const Answer phaseOnly = [](const InputEvent& e) {
        InputEvent answer = e;
        answer.setIntegerField(IntegerField::scrollPhase, 1);
        return answer;
    };
    EXPECT_EQ(frame({rel(REL_WHEEL, 1), rel(REL_WHEEL_HI_RES, 132)}, 50 * ms, phaseOnly),
              (std::vector<Written>{{EV_REL, REL_WHEEL, 1}, {EV_REL, REL_WHEEL_HI_RES, 132}}));
}

TEST_F(TapTranslatorTest, ReleasesEveryButtonItWroteDown) {
    frame({key(BTN_LEFT, 1), key(BTN_MIDDLE, 1)}, 0);
    frame({key(BTN_MIDDLE, 0), key(BTN_SIDE, 1)}, ms);
    std::vector<input_event> out;
    translator_.releaseHeld(out);
    EXPECT_EQ(written(out), (std::vector<Written>{{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_SIDE, 0}}));
    out.clear();
    translator_.releaseHeld(out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace clickvane
