/*
 * Plays finger movements given in millimetres through a tracker and a recognizer and checks which
 * swipes fire, when, and with how many fingers. Session ties the two together: move() turns a
 * movement into frames 10 ms apart, and frame() hands each to the tracker and then lets the
 * recognizer judge it. Passing the returned fingers to a later move() continues the same touch, so
 * its times must go on from the last frame. The last tests cover names, hashing and JSON.
 */
#include "touch_engine/gesture_recognizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "frames.hpp"
#include "touch_engine/json/gesture_scroll_json.hpp"

namespace clickvane {
namespace {

using testing::finger;
using testing::frameAt;

constexpr double kFrame = 0.01;
constexpr SurfaceSize kSurface = SurfaceSize::magicMouse();

struct Swipe {
    double t;
    SwipeGesture gesture;
};

/// Feeds a tracker and a recognizer frame by frame, as the host does, and
/// keeps every swipe with the time it fired.
class Session {
  public:
    explicit Session(GestureRecognizer::Config config = {}) : recognizer(config) {}

    /// Fingers at normalized (x, y) that all travel `dxMm`, `dyMm` between `from`
    /// and `to`, one frame every 10 ms; returns where they ended.
    std::vector<Contact> move(std::vector<Contact> fingers, double from, double to, double dxMm,
                              double dyMm, bool buttonDown = false) {
        const std::vector<Contact> start = fingers;
        // Rounded because the quotient may fall just short of a whole number. Both ends are
        // included: 0.3 s gives 30 steps and 31 frames. `to` must lie at least one frame after
        // `from`, as progress divides by this count.
        const int frames = static_cast<int>(std::lround((to - from) / kFrame));
        for (int i = 0; i <= frames; ++i) {
            const double progress = double(i) / frames;
            for (size_t k = 0; k < fingers.size(); ++k) {
                // Computed from the start each time, so float errors do not add up over the
                // frames. Dividing by kSurface, the surface the tracker also has, makes the
                // millimetres here the ones the recognizer measures.
                fingers[k].x = start[k].x + float(dxMm * progress / kSurface.width);
                fingers[k].y = start[k].y + float(dyMm * progress / kSurface.height);
            }
            frame(from + i * kFrame, fingers, buttonDown);
        }
        return fingers;
    }

    void frame(double t, const std::vector<Contact>& contacts, bool buttonDown = false) {
        // The order matters: update() judges the tracker's state, which would otherwise be one
        // frame old.
        tracker.ingest(frameAt(t, contacts));
        if (auto swipe = recognizer.update(tracker, t, buttonDown)) swipes.push_back({t, *swipe});
    }

    ContactTracker tracker{ContactTracker::Config{}, kSurface};
    GestureRecognizer recognizer;
    std::vector<Swipe> swipes;
};

std::vector<Contact> fingers(int count) {
    std::vector<Contact> contacts;
    for (int k = 0; k < count; ++k)
        contacts.push_back(finger(k + 1, 0.2f + 0.12f * k, 0.4f));
    return contacts;
}

TEST(GestureRecognizer, FiresOnceWhenTheCentreHasTravelledFarEnough) {
    Session session;
    // 13 mm in 0.3 s: the centre passes 12 mm at 0.277 s, so the 0.28 s frame fires.
    auto moved = session.move(fingers(2), 0.0, 0.3, 13.0, 2.0);
    session.move(moved, 0.31, 0.5, 10.0, 0.0);  // the same touch keeps going
    ASSERT_EQ(session.swipes.size(), 1u);
    EXPECT_NEAR(session.swipes[0].t, 0.28, 1e-9);
    EXPECT_EQ(session.swipes[0].gesture, (SwipeGesture{2, SwipeDirection::right}));
    EXPECT_TRUE(session.recognizer.fired());
}

struct DirectionCase {
    int fingers;
    double dxMm;
    double dyMm;
    std::optional<SwipeDirection> expected;
};

class GestureDirections : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(GestureDirections, AreDecidedByTheDominantAxis) {
    const DirectionCase& c = GetParam();
    Session session;
    // 0.4 s is within the default limit of 0.6 s, so a case without a swipe fails on distance,
    // axis or finger count, not on time.
    session.move(fingers(c.fingers), 0.0, 0.4, c.dxMm, c.dyMm);
    if (!c.expected) {
        EXPECT_TRUE(session.swipes.empty());
        return;
    }
    ASSERT_EQ(session.swipes.size(), 1u);
    EXPECT_EQ(session.swipes[0].gesture, (SwipeGesture{c.fingers, *c.expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GestureDirections,
    ::testing::Values(DirectionCase{2, 13, 0, SwipeDirection::right},
                      DirectionCase{3, -13, 3, SwipeDirection::left},
                      DirectionCase{2, 2, 13, SwipeDirection::up},  // up is increasing y
                      DirectionCase{3, 0, -13, SwipeDirection::down},
                      DirectionCase{2, 12, 7, std::nullopt},    // 12 < 7 × 1.8: no clear axis
                      DirectionCase{2, 8, 13, std::nullopt},    // 13 < 8 × 1.8
                      DirectionCase{2, 11, 0, std::nullopt},    // not far enough
                      DirectionCase{1, 20, 0, std::nullopt},    // too few fingers
                      DirectionCase{4, 20, 0, std::nullopt}));  // too many

TEST(GestureRecognizer, TooSlowAttemptStaysDead) {
    Session session;
    // At this speed 12 mm are reached after about 0.65 s, past the 0.6 s limit.
    session.move(fingers(2), 0.0, 0.7, 13.0, 0.0);
    EXPECT_TRUE(session.swipes.empty());
}

TEST(GestureRecognizer, LiftingAFingerAfterASwipeDoesNotFireAgain) {
    Session session;
    auto three = session.move(fingers(3), 0.0, 0.3, 13.0, 0.0);
    // Losing a finger carries the attempt on with the two left. Their 15 mm in 0.29 s would make a
    // swipe of its own, but the attempt has already fired.
    three.pop_back();
    session.move(three, 0.31, 0.6, 15.0, 0.0);
    ASSERT_EQ(session.swipes.size(), 1u);
    EXPECT_EQ(session.swipes[0].gesture.fingers, 3);
    EXPECT_EQ(session.recognizer.candidateIDs(), (std::vector<int32_t>{1, 2}));
}

TEST(GestureRecognizer, ANewFingerStartsAFreshAttempt) {
    Session session;
    auto two = session.move(fingers(2), 0.0, 0.3, 13.0, 0.0);
    // Unlike a lifted finger, a new id begins a new attempt and clears the fired state, so the 13
    // mm upwards count from here and with three fingers.
    two.push_back(finger(9, 0.8f, 0.4f));
    session.move(two, 0.31, 0.6, 0.0, 13.0);
    ASSERT_EQ(session.swipes.size(), 2u);
    EXPECT_EQ(session.swipes[1].gesture, (SwipeGesture{3, SwipeDirection::up}));
}

TEST(GestureRecognizer, ButtonAbandonsTheAttemptAndClearsFired) {
    Session session;
    // 8 mm before the press and 8 mm after: 16 mm in all, but never 12 in one attempt.
    auto moved = session.move(fingers(2), 0.0, 0.2, 8.0, 0.0);
    session.frame(0.21, moved, true);
    EXPECT_TRUE(session.recognizer.candidateIDs().empty());
    moved = session.move(moved, 0.22, 0.4, 8.0, 0.0);
    EXPECT_TRUE(session.swipes.empty());

    // The 8 mm since the button frame still count, so this move passes 12 mm near 0.47 s, and the
    // 21 mm in all fire once.
    session.move(moved, 0.41, 0.6, 13.0, 0.0);
    ASSERT_EQ(session.swipes.size(), 1u);
    session.frame(0.61, moved, true);
    EXPECT_FALSE(session.recognizer.fired());
}

TEST(GestureRecognizer, RestingFingersNeitherCountNorBlock) {
    Session session;
    const Contact palm = finger(7, 0.1f, 0.2f);
    for (double t = 0; t < 1.0; t += kFrame)
        session.frame(t, {palm});
    EXPECT_TRUE(session.recognizer.candidateIDs().empty());

    // The palm is re-sent unmoved in every frame while two fingers swipe.
    std::vector<Contact> contacts = fingers(2);
    for (int i = 0; i <= 30; ++i) {
        // The palm has to be in every frame, or the tracker would drop it. If it counted, there
        // would be three fingers and their centre would move only two thirds of 13 mm, about 8.7,
        // too little to fire.
        std::vector<Contact> frame = {palm};
        for (Contact c : contacts) {
            c.x += float(13.0 * i / 30 / kSurface.width);
            frame.push_back(c);
        }
        session.frame(1.0 + i * kFrame, frame);
    }
    ASSERT_EQ(session.swipes.size(), 1u);
    EXPECT_EQ(session.swipes[0].gesture, (SwipeGesture{2, SwipeDirection::right}));
}

TEST(GestureRecognizer, MaximumBelowMinimumRecognisesNothing) {
    GestureRecognizer::Config inverted;
    inverted.minFingers = 3;
    inverted.maxFingers = 2;
    // Two fingers are below the minimum of 3 and three are above the maximum of 2, so neither
    // count fits, even over 20 mm.
    for (int count : {2, 3}) {
        Session session(inverted);
        session.move(fingers(count), 0.0, 0.3, 20.0, 0.0);
        EXPECT_TRUE(session.swipes.empty()) << count << " fingers";
    }
}

TEST(GestureRecognizer, ResetForgetsTheAttemptButKeepsItsStart) {
    Session session;
    session.move(fingers(2), 0.5, 0.8, 13.0, 0.0);
    const auto start = session.recognizer.startCentroid();
    EXPECT_NEAR(start.x, (0.2 + 0.32) / 2 * kSurface.width, 1e-4);  // in millimetres
    EXPECT_NEAR(start.y, 0.4 * kSurface.height, 1e-4);
    session.recognizer.reset();
    EXPECT_TRUE(session.recognizer.candidateIDs().empty());
    EXPECT_FALSE(session.recognizer.fired());
    // Only the candidates and the fired state are cleared; start time and centre keep the values
    // of the last attempt.
    EXPECT_EQ(session.recognizer.startTime(), 0.5);
    EXPECT_EQ(session.recognizer.startCentroid(), start);
}

TEST(SwipeGesture, DescriptionIsTheBindingKey) {
    EXPECT_EQ((SwipeGesture{3, SwipeDirection::left}).description(), "3-finger swipe left");
    EXPECT_EQ((SwipeGesture{2, SwipeDirection::up}).description(), "2-finger swipe up");

    std::vector<std::string_view> names;
    for (SwipeDirection d : allSwipeDirections) {
        names.push_back(rawValue(d));
        // Each name must read back to the direction it came from; matching is case-sensitive, as
        // "Left" below shows.
        EXPECT_EQ(swipeDirection(rawValue(d)), d);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"left", "right", "up", "down"}));
    EXPECT_EQ(swipeDirection("Left"), std::nullopt);
    EXPECT_EQ(swipeDirection(""), std::nullopt);

    std::unordered_set<SwipeGesture> set{
        {2, SwipeDirection::up}, {2, SwipeDirection::up}, {3, SwipeDirection::up}};
    // Equal gestures must hash alike and count once: three entries, two of them the same.
    EXPECT_EQ(set.size(), 2u);
}

TEST(GestureJson, ConfigIsStrictAndWritesSortedKeys) {
    using Config = GestureRecognizer::Config;
    const std::string defaults = json::toJson(Config{});
    EXPECT_EQ(
        defaults,
        R"({"axisRatio":1.8,"maxDuration":0.6,"maxFingers":3,"minDistance":12,"minFingers":2})");
    const Config inverted{4, 1, 9.5, 0.25, 2.5};  // kept as written
    EXPECT_EQ(json::fromJson<Config>(json::toJson(inverted)), inverted);

    auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = defaults;
        // replace() returns a reference to the local text, but the lambda's deduced return type is
        // a plain string, so a copy leaves. `from` must occur in the defaults, or replace()
        // throws.
        return text.replace(text.find(from), from.size(), to);
    };
    // In turn: a key missing, a fraction for a whole number, a string for a number, an array for
    // the object.
    for (const std::string& bad : {edited(R"("axisRatio":1.8,)", ""), edited(":3,", ":3.5,"),
                                   edited(":12", R"(:"12")"), std::string("[]")}) {
        EXPECT_THROW(json::fromJson<Config>(bad), json::DecodeError) << bad;
    }
}

TEST(GestureJson, SwipeRoundTripsAndNeedsAKnownDirection) {
    const SwipeGesture swipe{3, SwipeDirection::down};
    EXPECT_EQ(json::toJson(swipe), R"({"direction":"down","fingers":3})");
    EXPECT_EQ(json::fromJson<SwipeGesture>(json::toJson(swipe)), swipe);
    EXPECT_THROW(json::fromJson<SwipeGesture>(R"({"fingers":3,"direction":"Down"})"),
                 json::DecodeError);
    EXPECT_THROW(json::fromJson<SwipeGesture>(R"({"direction":"down"})"), json::DecodeError);
}

}  // namespace
}  // namespace clickvane
