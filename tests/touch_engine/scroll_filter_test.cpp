/*
 * Tests how a ScrollFilter turns the tracked fingers, a time and the flags of one scroll event
 * into an action: pass, drop with a reason, or scale by a factor and an exponent. Most tests build
 * a tracker with `trackerWith`, switch on a few rules in a Config and compare the result of
 * `evaluate` with a whole Action, reason text included. The cases also fix the order of the rules:
 * momentum is settled before the others, and scaling applies to events that no rule dropped. The
 * last tests cover the arithmetic of `scaled` and the strict JSON form of the Config.
 */
#include "touch_engine/scroll_filter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frames.hpp"
#include "touch_engine/json/gesture_scroll_json.hpp"

namespace clickvane {

// GoogleTest finds these printers by argument-dependent lookup, so they must stand in `clickvane`,
// where ScrollFilter lives. Inside the unnamed namespace below they would not be found.
void PrintTo(const ScrollFilter::Drop& drop, std::ostream* os) {
    *os << "drop \"" << drop.reason << '"';
}
void PrintTo(const ScrollFilter::Scale& s, std::ostream* os) {
    *os << "scale " << s.factor << " ^" << s.pointExponent;
}
void PrintTo(const ScrollFilter::Pass&, std::ostream* os) {
    *os << "pass";
}

namespace {

using testing::finger;
using testing::frameAt;
using Action = ScrollFilter::Action;
using Config = ScrollFilter::Config;
using Drop = ScrollFilter::Drop;
using Scale = ScrollFilter::Scale;
using Pass = ScrollFilter::Pass;

// 64 mm across, so that 2 mm is a whole number of float steps from x = 0.5.
constexpr SurfaceSize kSurface{64, 64};
// One frame step after the last still frame at 1.00 s, so the jump is the newest thing the tracker
// has seen.
constexpr double kNow = 1.01;

/// A finger that lies still for a second, then jumps `shiftMm` to the right at
/// `kNow`: it rested, so its anchor is where it lay, and any jump above the
/// resting travel makes it active again.
struct Finger {
    int32_t id;
    // A fraction of the surface width, while the shift below is in millimetres.
    float x;
    double shiftMm = 0;
};

// Returns a tracker whose last frame is the one at `kNow`. With an empty list it still gets all
// its frames, just without contacts.
ContactTracker trackerWith(const std::vector<Finger>& fingers) {
    ContactTracker tracker(ContactTracker::Config{}, kSurface);
    auto contacts = [&](bool shifted) {
        std::vector<Contact> out;
        for (const Finger& f : fingers) {
            // The shift becomes a fraction of the width: 2 mm / 64 mm = 0.03125, and 0.5 + 0.03125
            // is exact in a float. The case that sits right on the threshold depends on this.
            out.push_back(finger(f.id, shifted ? f.x + float(f.shiftMm / kSurface.width) : f.x));
        }
        return out;
    };
    // 101 frames from 0 to 1.00 s. Each time is computed from `i` and not summed up, so rounding
    // errors don't build up.
    for (int i = 0; i <= 100; ++i)
        tracker.ingest(frameAt(i * 0.01, contacts(false)));
    tracker.ingest(frameAt(kNow, contacts(true)));
    return tracker;
}

// Starts from the defaults, so a test names just the fields it changes. A plain function pointer
// is enough because the lambdas passed in capture nothing.
Config with(void (*change)(Config&)) {
    Config config;
    change(config);
    return config;
}

// One finger rests and one has jumped 5 mm, yet no mix of momentum and button may change the
// outcome while the rules are off.
TEST(ScrollFilter, DefaultIsIdentityAndPassesEverything) {
    const ScrollFilter filter;
    EXPECT_TRUE(filter.config.isIdentity());
    const auto tracker = trackerWith({{1, 0.5f}, {2, 0.6f, 5}});
    for (bool momentum : {false, true}) {
        for (bool button : {false, true}) {
            EXPECT_EQ(filter.evaluate(tracker, kNow, momentum, button, false), Action{Pass{}});
        }
    }
}

// The threshold and the finger count only tune the drift and swipe rules. With those switched off
// they change nothing, so the config still counts as identity.
TEST(ScrollFilter, IdentityIgnoresOnlyThresholdAndSwipeCount) {
    EXPECT_TRUE(with([](Config& c) {
                    c.startThreshold = 5;
                    c.swipeMinFingers = 4;
                }).isIdentity());
    // Each lambda moves a single field off its default, so a field that `isIdentity` forgot would
    // fail by itself and not hide behind another.
    for (auto change : std::vector<void (*)(Config&)>{
             [](Config& c) { c.suppressWhileButtonDown = true; },
             [](Config& c) { c.suppressRestingDrift = true; },
             [](Config& c) { c.suppressDuringSwipes = true; },
             [](Config& c) { c.speed = 2; },
             [](Config& c) { c.acceleration = 1.2; },
             [](Config& c) { c.momentum = 0.5; },
         }) {
        EXPECT_FALSE(with(change).isIdentity());
    }
}

struct MomentumCase {
    double momentum;
    bool isMomentum;
    Action expected;
};

class ScrollMomentum : public ::testing::TestWithParam<MomentumCase> {};

// In the momentum rows the button is held and its rule is on, so a filter that looked at the
// button first would answer "button down". In the ordinary row the button is up, and the final
// `true`, already allowed, keeps the drift rule from dropping the still finger's event.
TEST_P(ScrollMomentum, IsDecidedFirstAndByMomentumAlone) {
    const MomentumCase& c = GetParam();
    Config config;
    config.momentum = c.momentum;
    config.suppressWhileButtonDown = true;  // never applies to momentum events
    config.suppressRestingDrift = true;
    const auto tracker = trackerWith({{1, 0.5f}});
    const bool buttonDown = c.isMomentum;
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, c.isMomentum, buttonDown, true),
              c.expected);
}

// Not-a-number fails any ordered comparison, so a plain `momentum <= 0` test would let it through;
// it has to drop like 0 and -1. A momentum of 1 must give Pass and not a Scale by 1. The last row
// shows that momentum 0 leaves ordinary events alone.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollMomentum,
                         ::testing::Values(MomentumCase{0, true, Drop{"inertia disabled"}},
                                           MomentumCase{-1, true, Drop{"inertia disabled"}},
                                           MomentumCase{std::numeric_limits<double>::quiet_NaN(),
                                                        true, Drop{"inertia disabled"}},
                                           MomentumCase{0.5, true, Scale{0.5, 1.0}},
                                           MomentumCase{1, true, Pass{}},
                                           MomentumCase{0, false, Pass{}}));

// The rule needs both the setting and a held button: the second check takes away the button, the
// third the setting.
TEST(ScrollFilter, ButtonDownDropsOnlyWhenAsked) {
    const auto tracker = trackerWith({{1, 0.5f, 5}});
    Config config;
    config.suppressWhileButtonDown = true;
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, true, false),
              Action{Drop{"button down"}});
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, false, false), Action{Pass{}});
    EXPECT_EQ(ScrollFilter().evaluate(tracker, kNow, false, true, false), Action{Pass{}});
}

TEST(ScrollFilter, SeveralActiveFingersDropAsASwipe) {
    // Two fingers jumped (active), one lay still (resting).
    const auto tracker = trackerWith({{1, 0.3f, 5}, {2, 0.5f}, {3, 0.7f, 5}});
    Config config;
    config.suppressDuringSwipes = true;
    // The reason counts active fingers, not all that are down: 2 of the 3 here. Two also meets the
    // default minimum of 2, so the limit is inclusive.
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, false, false),
              Action{Drop{"2 active fingers"}});
    config.swipeMinFingers = 3;
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, false, false), Action{Pass{}});
    config.swipeMinFingers = 0;  // hand-edited: even no finger at all is "several"
    EXPECT_EQ(ScrollFilter(config).evaluate(ContactTracker{}, kNow, false, false, false),
              Action{Drop{"0 active fingers"}});
}

// `at` is the time handed to `evaluate`. It may lie well after the tracker's last frame, which is
// how the stale case is made.
struct DriftCase {
    std::vector<Finger> fingers;
    double at;
    bool alreadyAllowed;
    Action expected;
};

class ScrollDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(ScrollDrift, NeedsSomeFingerToHaveMovedFromItsAnchor) {
    const DriftCase& c = GetParam();
    Config config;
    config.suppressRestingDrift = true;
    EXPECT_EQ(
        ScrollFilter(config).evaluate(trackerWith(c.fingers), c.at, false, false, c.alreadyAllowed),
        c.expected);
}

const Action kDrift = Drop{"resting drift"};

// With the default threshold of 2 mm, 1.9 mm is drift and 2.0 mm is not. An event already allowed
// skips the check, and one moved finger is enough even if another rests. With no finger at all the
// event drops. In the last row the finger did move 2.5 mm, but 5.01 s without a frame make that
// too old to count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollDrift,
    ::testing::Values(DriftCase{{{1, 0.5f, 1.9}}, kNow, false, kDrift},
                      DriftCase{{{1, 0.5f, 2.0}}, kNow, false, Pass{}},  // the threshold counts
                      DriftCase{{{1, 0.5f, 1.9}}, kNow, true, Pass{}},
                      DriftCase{{{1, 0.3f}, {2, 0.5f, 2.5}}, kNow, false, Pass{}},
                      DriftCase{{}, kNow, false, kDrift},
                      DriftCase{{{1, 0.5f, 2.5}}, kNow + 5.01, false, kDrift}));  // stale

TEST(ScrollFilter, SpeedAndAccelerationScaleOrdinaryEvents) {
    // 3 mm is over the threshold, so the drift rule lets the event through and the scaling behind
    // it can be seen.
    const auto tracker = trackerWith({{1, 0.5f, 3}});
    Config config;
    config.suppressRestingDrift = true;
    config.speed = 2;
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, false, false),
              (Action{Scale{2, 1}}));
    config.speed = 1;
    config.acceleration = 1.2;
    EXPECT_EQ(ScrollFilter(config).evaluate(tracker, kNow, false, false, false),
              (Action{Scale{1, 1.2}}));
}

// The exponent applies to the size alone, then the factor, then the sign: for -4, 4^1.5 = 8, times
// 0.5 is 4, giving -4. With an exponent above 1, sizes below 1 shrink: 0.5^2 = 0.25.
TEST(ScrollFilter, ScaledKeepsSignAndZero) {
    EXPECT_EQ(ScrollFilter::scaled(-3, 2, 1), -6);
    EXPECT_EQ(ScrollFilter::scaled(-4, 0.5, 1.5), -4);
    EXPECT_EQ(ScrollFilter::scaled(3, 1, 2), 9);
    EXPECT_EQ(ScrollFilter::scaled(0.5, 1, 2), 0.25);
    EXPECT_EQ(ScrollFilter::scaled(0, 5, 0.5), 0);
    EXPECT_EQ(ScrollFilter::scaled(0, 5, -1), 0);  // no 0^-1 = inf
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Values go in as raw JSON, so a string value must bring its own quotes. Members keep the order
// given, which the comparison with `toJson` relies on.
std::string objectOf(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (text.size() > 1) text += ",";
        text += "\"" + key + "\":" + value;
    }
    return text + "}";
}

TEST(ScrollFilterJson, ConfigIsStrictAndWritesSortedKeys) {
    const Members defaults = {{"acceleration", "1"},
                              {"momentum", "1"},
                              {"speed", "1"},
                              {"startThreshold", "2"},
                              {"suppressDuringSwipes", "false"},
                              {"suppressRestingDrift", "false"},
                              {"suppressWhileButtonDown", "false"},
                              {"swipeMinFingers", "2"}};
    EXPECT_EQ(json::toJson(Config{}), objectOf(defaults));
    // Each value differs from its default, so a field lost on the way through the text would show
    // up in the comparison.
    const Config tuned{true, true, 2.5, true, 3, 1.75, 1.2, 0};
    EXPECT_EQ(json::fromJson<Config>(json::toJson(tuned)), tuned);

    // Leaves out one key at a time: the decoder must refuse the object and not fill in a default.
    for (size_t i = 0; i < defaults.size(); ++i) {
        Members missing = defaults;
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_THROW(json::fromJson<Config>(objectOf(missing)), json::DecodeError)
            << defaults[i].first;
    }
    // A fraction for a count, a string for a number, a number for a flag and a null: none may be
    // converted quietly.
    for (const auto& [key, value] : Members{{"swipeMinFingers", "2.5"},
                                            {"speed", "\"2\""},
                                            {"suppressRestingDrift", "1"},
                                            {"momentum", "null"}}) {
        Members wrong = defaults;
        for (auto& member : wrong) {
            if (member.first == key) member.second = value;
        }
        EXPECT_THROW(json::fromJson<Config>(objectOf(wrong)), json::DecodeError) << key;
    }
    // JSON has no way to write infinity, so encoding must fail and not produce text that can't be
    // read back.
    Config infinite;
    infinite.speed = std::numeric_limits<double>::infinity();
    EXPECT_THROW(json::toJson(infinite), json::EncodeError);
}

}  // namespace
}  // namespace clickvane
