#include "platform/linux/tap_translator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/event_tap_controller.hpp"
#include "evdev_events.hpp"

namespace clickvane {
namespace {

using namespace clickvane::testing;

constexpr uint64_t ms = 1'000'000;

// The Magic Mouse's node reports both wheels in notches and in high resolution.
constexpr TapTranslator::HiResAxes magicMouseWheels{.vertical = true, .horizontal = true};

/// The wheel events of a finger sliding slowly towards the front of the mouse, one report per
/// `units` of travel, as the driver works them out: a notch every 224 units from where the finger
/// landed, and 12 high-resolution units per 22 units of travel beyond a 90-unit dead zone. The
/// two streams count from different points, so some notches come without a high-resolution step.
std::vector<std::vector<input_event>> slowSlide(int32_t units, int32_t reports) {
    std::vector<std::vector<input_event>> frames;
    int32_t notches = 0;
    int32_t steps = 0;
    for (int32_t travel = units; travel <= units * reports; travel += units) {
        const int32_t notchesNow = travel / 224;
        const int32_t stepsNow = travel < 90 ? 0 : (travel - 90) / 22;
        std::vector<input_event> frame;
        if (notchesNow > notches) frame.push_back(rel(REL_WHEEL, notchesNow - notches));
        if (stepsNow > steps) frame.push_back(rel(REL_WHEEL_HI_RES, 12 * (stepsNow - steps)));
        notches = notchesNow;
        steps = stepsNow;
        if (!frame.empty()) frames.push_back(std::move(frame));
    }
    return frames;
}

/// A finger as the frame assembler reports it.
MTTouch touch(int32_t id, TouchPhase phase, float vy = 0) {
    MTTouch t{};
    t.pathIndex = id;
    t.state = rawValue(phase);
    t.normalized.position = {0.5f, 0.5f};
    t.normalized.velocity = {0, vy};
    return t;
}

/// The sum of the written values of `code`.
int32_t total(const std::vector<Written>& events, uint16_t code) {
    int32_t sum = 0;
    for (const Written& w : events) {
        if (w.type == EV_REL && w.code == code) sum += w.value;
    }
    return sum;
}

class TapTranslatorTest : public ::testing::Test {
  protected:
    using Answer = std::function<std::optional<InputEvent>(const InputEvent&)>;

    /// Decodes one frame, answers every record with `answer` and returns what is written.
    std::vector<Written> frame(
        const std::vector<input_event>& events, uint64_t timestamp,
        const Answer& answer = [](const InputEvent& e) { return e; }) {
        translator_.decode(events, touches_, timestamp);
        records_.clear();
        std::vector<input_event> out;
        for (size_t i = 0; i < translator_.entries().size(); ++i) {
            const auto& record = translator_.entries()[i].record;
            if (record) records_.push_back(*record);
            translator_.encode(i, events, record ? answer(*record) : std::nullopt, out);
        }
        return written(out);
    }

    /// The phases of the last frame's scroll records.
    std::vector<int64_t> phases() const {
        std::vector<int64_t> out;
        for (const auto& r : records_)
            out.push_back(r.integerField(IntegerField::scrollPhase));
        return out;
    }

    TapTranslator translator_{magicMouseWheels};
    std::vector<MTTouch> touches_;  // the fingers every frame carries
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
    EXPECT_EQ(frame({event(EV_MSC, MSC_SCAN, 2), key(BTN_LEFT, 1), rel(REL_WHEEL, 1)}, 0, drop),
              (std::vector<Written>{{EV_MSC, MSC_SCAN, 2}}));
}

// The middle and side buttons are followed by number, and motion while only they are held is
// plain motion.
TEST_F(TapTranslatorTest, OtherButtonsBecomeRecordsOfTheirNumber) {
    EXPECT_EQ(frame({key(BTN_MIDDLE, 1), key(BTN_EXTRA, 1), rel(REL_X, 3)}, 0),
              (std::vector<Written>{
                  {EV_KEY, BTN_MIDDLE, 1}, {EV_KEY, BTN_EXTRA, 1}, {EV_REL, REL_X, 3}}));
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].type, EventType::otherMouseDown);
    EXPECT_EQ(records_[0].integerField(IntegerField::buttonNumber), 2);
    EXPECT_EQ(records_[1].integerField(IntegerField::buttonNumber), 4);
    frame({key(BTN_MIDDLE, 0), key(BTN_MIDDLE, 2)}, ms);  // a repeat is not a press
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].type, EventType::otherMouseUp);
    EXPECT_EQ(records_[0].integerField(IntegerField::buttonNumber), 2);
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
    EXPECT_EQ(scroll.integerField(IntegerField::lineDeltaAxis2), 0);
    EXPECT_DOUBLE_EQ(scroll.doubleField(DoubleField::fixedPointDeltaAxis1), 1.1);
    EXPECT_DOUBLE_EQ(scroll.doubleField(DoubleField::fixedPointDeltaAxis2), -0.5);
    EXPECT_EQ(scroll.integerField(IntegerField::pointDeltaAxis1), 11);
    EXPECT_EQ(scroll.integerField(IntegerField::pointDeltaAxis2), -5);
    EXPECT_EQ(scroll.integerField(IntegerField::momentumPhase), 0);

    // A notch without a high-resolution step moves nothing: the high-resolution stream alone
    // measures the movement of a node that has one.
    frame({rel(REL_WHEEL, -2)}, 10 * ms);
    EXPECT_DOUBLE_EQ(records_.at(0).doubleField(DoubleField::fixedPointDeltaAxis1), 0);
    EXPECT_EQ(records_.at(0).integerField(IntegerField::lineDeltaAxis1), 0);

    // A node with notches only: each stands for a whole line.
    TapTranslator notched;
    notched.decode(std::vector{rel(REL_WHEEL, -2)}, {}, 0);
    const InputEvent& lines = *notched.entries().at(0).record;
    EXPECT_DOUBLE_EQ(lines.doubleField(DoubleField::fixedPointDeltaAxis1), -2);
    EXPECT_EQ(lines.integerField(IntegerField::lineDeltaAxis1), -2);
    EXPECT_EQ(lines.integerField(IntegerField::pointDeltaAxis1), -20);
}

// A slow scroll: steps far apart while one finger rests and another slides.
TEST_F(TapTranslatorTest, AScrollGestureLastsFromItsFirstWheelEventUntilItsFingerLifts) {
    using P = TouchPhase;
    touches_ = {touch(1, P::touching), touch(2, P::touching, 0.3f)};
    frame({rel(REL_WHEEL_HI_RES, 12)}, 0);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});
    EXPECT_FALSE(translator_.scrollDeadline());
    touches_ = {touch(1, P::touching), touch(2, P::touching)};
    frame({}, 1500 * ms);  // the fingers lie still: nothing ends
    EXPECT_TRUE(records_.empty());
    frame({rel(REL_WHEEL_HI_RES, 12)}, 3000 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{2});

    // The resting finger's lift ends nothing; the sliding finger's lift ends the gesture, before
    // anything else of its frame.
    touches_ = {touch(1, P::breakTouch), touch(2, P::touching)};
    frame({}, 3100 * ms);
    EXPECT_TRUE(records_.empty());
    touches_ = {touch(2, P::breakTouch), touch(3, P::makeTouch)};
    EXPECT_EQ(frame({key(BTN_LEFT, 1)}, 3200 * ms), (std::vector<Written>{{EV_KEY, BTN_LEFT, 1}}));
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].type, EventType::scrollWheel);
    EXPECT_EQ(records_[0].integerField(IntegerField::scrollPhase), 4);
    EXPECT_EQ(records_[0].integerField(IntegerField::continuous), 1);
    EXPECT_EQ(records_[1].type, EventType::leftMouseDown);

    // The next wheel event begins another gesture, which a finger that vanished without a lift
    // record ends as well.
    touches_ = {touch(3, P::touching, -0.2f)};
    frame({rel(REL_WHEEL_HI_RES, -12)}, 3300 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});
    touches_ = {};
    frame({}, 3400 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{4});
}

// Without a finger to follow, quiet ends a gesture.
TEST_F(TapTranslatorTest, AScrollWithoutTouchesEndsAfterTheQuietTime) {
    constexpr uint64_t quiet = TapTranslator::scrollQuietNanoseconds;
    frame({rel(REL_WHEEL_HI_RES, 30)}, 100 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});
    frame({rel(REL_WHEEL_HI_RES, 30)}, 240 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{2});
    EXPECT_EQ(translator_.scrollDeadline(), 240 * ms + quiet);

    // The timer ends the gesture; the next wheel event begins another.
    const InputEvent end = translator_.endScroll(240 * ms + quiet);
    EXPECT_EQ(end.integerField(IntegerField::scrollPhase), 4);
    EXPECT_FALSE(translator_.scrollDeadline());
    frame({rel(REL_WHEEL_HI_RES, 30)}, 2000 * ms);
    EXPECT_EQ(phases(), std::vector<int64_t>{1});

    // An end the timer has not delivered yet comes before the next frame's events.
    EXPECT_EQ(frame({key(BTN_LEFT, 1), rel(REL_WHEEL_HI_RES, 30)}, 2000 * ms + quiet),
              (std::vector<Written>{{EV_KEY, BTN_LEFT, 1}, {EV_REL, REL_WHEEL_HI_RES, 30}}));
    EXPECT_EQ(phases(), (std::vector<int64_t>{4, 0, 1}));  // the press has no phase
}

// A slow slide's notches mostly come without a high-resolution companion. Scaled, the slide
// scrolls twice the driver's high-resolution total, and the notches written follow that total.
TEST_F(TapTranslatorTest, AScaledSlowSlideScalesTheHighResolutionStreamAndDerivesItsNotches) {
    const auto slide = slowSlide(9, 100);
    std::vector<Written> driver;
    int32_t loneNotches = 0;
    for (const auto& events : slide) {
        const auto w = written(events);
        driver.insert(driver.end(), w.begin(), w.end());
        loneNotches += total(w, REL_WHEEL) != 0 && total(w, REL_WHEEL_HI_RES) == 0;
    }
    ASSERT_EQ(total(driver, REL_WHEEL_HI_RES), 432);
    ASSERT_EQ(total(driver, REL_WHEEL), 4);
    ASSERT_EQ(loneNotches, 2);

    const Answer twice = [](const InputEvent& e) {
        InputEvent answer = e;
        EventTapController::scale(answer, 2, 1);
        return answer;
    };
    const Answer asItIs = [](const InputEvent& e) { return e; };
    struct Case {
        const char* what;
        Answer answer;
        int32_t hiRes;
        int32_t notches;
    };
    for (const Case& c : {Case{"unchanged", asItIs, 432, 4}, Case{"twice", twice, 864, 7}}) {
        SCOPED_TRACE(c.what);
        translator_ = TapTranslator(magicMouseWheels);
        std::vector<Written> out;
        uint64_t t = 0;
        for (const auto& events : slide) {
            const auto w = frame(events, t += 20 * ms, c.answer);
            out.insert(out.end(), w.begin(), w.end());
        }
        EXPECT_EQ(total(out, REL_WHEEL_HI_RES), c.hiRes);
        EXPECT_EQ(total(out, REL_WHEEL), c.notches);  // 864 units: seven whole notches
        if (c.notches == 4) {
            EXPECT_EQ(out, driver);
        }
    }
}

TEST_F(TapTranslatorTest, APhaseChangedAloneWritesTheDriversEvents) {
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
