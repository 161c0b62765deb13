/*
 * Tests the rules that find which finger pressed and on which side, together with the double-click
 * rule, the log line and the JSON forms. Trackers are fed synthetic frames so that each finger's
 * down time is known when classify() scores it. A recent landing earns a bonus, the leader must
 * beat the runner-up by a margin, and a leader near the middle is reported as presser without a
 * side. Several tests change the config to bring out a single rule.
 */
#include "touch_engine/click_classifier.hpp"

#include <gtest/gtest.h>

#include "frames.hpp"
#include "touch_engine/json/engine_json.hpp"

namespace clickvane {
namespace {

using testing::finger;
using testing::frameAt;

/// Fingers that touch down at the given times and stay still until `until`.
struct Landing {
    int32_t id;
    float x;
    // Touch-down time in seconds; the finger is in the frames from then to the end and is never
    // lifted.
    double at;
};

ContactTracker trackerWith(const std::vector<Landing>& landings, double until) {
    ContactTracker tracker;
    for (double t = 0; t <= until + 1e-9; t += 0.01) {
        std::vector<Contact> contacts;
        for (const Landing& l : landings) {
            // The frame time carries rounding error from the repeated addition. Without the slack,
            // a landing at 1.9 could slip to the frame at 1.91.
            if (t >= l.at - 1e-9) contacts.push_back(finger(l.id, l.x));
        }
        tracker.ingest(frameAt(t, contacts));
    }
    return tracker;
}

TEST(ClickClassifier, NoAndSingleContact) {
    ClickClassifier classifier;
    ContactTracker empty;
    auto none = classifier.classify(empty, 1.0);
    EXPECT_EQ(none.reason, "no contacts");
    EXPECT_FALSE(none.side);
    EXPECT_FALSE(none.presser);
    EXPECT_TRUE(none.scores.empty());

    auto single = classifier.classify(trackerWith({{4, 0.9f, 0.0}}, 1.0), 1.0);
    // A lone finger is named as the presser, but no side is chosen for it.
    EXPECT_EQ(single.reason, "single contact: keep Linux");
    EXPECT_FALSE(single.side);
    EXPECT_EQ(single.presser, 4);
}

TEST(ClickClassifier, RecentTouchIsThePresser) {
    // At the click finger 3 has been down for 0.1 s and earns the 0.5 bonus, while finger 2, down
    // for 2 s, earns nothing.
    auto tracker = trackerWith({{2, 0.3f, 0.0}, {3, 0.7f, 1.9}}, 2.0);
    auto d = ClickClassifier().classify(tracker, 2.0);
    EXPECT_EQ(d.side, Side::right);
    EXPECT_EQ(d.presser, 3);
    EXPECT_EQ(d.reason, "presser score 0.50 vs 0.00");
    ASSERT_EQ(d.scores.size(), 2u);
    // Scores come best first, not in order of id or position.
    EXPECT_EQ(d.scores[0].id, 3);
    EXPECT_EQ(d.scores[0].score, 0.5);
    EXPECT_FALSE(d.probabilityRight);
}

TEST(ClickClassifier, AReusedDecisionKeepsNothingOfTheLastOne) {
    const ClickClassifier classifier;
    const auto pressed = trackerWith({{2, 0.3f, 0.0}, {3, 0.7f, 1.9}}, 2.0);
    const ContactTracker empty;
    ClickClassifier::Decision reused;
    // Going from a full decision to an empty tracker would expose a side, presser or score left
    // behind. Going back shows that the cleared object fills correctly again.
    for (const ContactTracker* tracker : {&pressed, &empty, &pressed}) {
        classifier.classify(*tracker, 2.0, reused);
        EXPECT_EQ(reused, classifier.classify(*tracker, 2.0));
    }
}

TEST(ClickClassifier, BothOldIsAmbiguous) {
    // Down for 2.0 s and 1.5 s, both fingers are too old for the bonus and tie at 0.
    auto d = ClickClassifier().classify(trackerWith({{2, 0.3f, 0.0}, {3, 0.7f, 0.5}}, 2.0), 2.0);
    EXPECT_EQ(d.reason, "ambiguous: margin 0.00 < 0.10");
    EXPECT_FALSE(d.side);
    EXPECT_FALSE(d.presser);
    EXPECT_EQ(d.scores.size(), 2u);
}

TEST(ClickClassifier, BonusBoundaryIsInclusive) {
    ClickClassifier::Config config;
    config.recentTouchWindow = 0.25;  // exactly representable so the boundary is exact
    ContactTracker tracker;
    tracker.ingest(frameAt(0.0, {finger(2, 0.3f)}));
    // Finger 3 is down for 2.0 - 1.75 = 0.25 s, exactly the window. A strict comparison would deny
    // it the bonus and leave the click ambiguous.
    tracker.ingest(frameAt(1.75, {finger(2, 0.3f), finger(3, 0.7f)}));
    auto d = ClickClassifier(config).classify(tracker, 2.0);
    EXPECT_EQ(d.presser, 3);
    EXPECT_EQ(d.scores[0].downFor, 0.25);
}

TEST(ClickClassifier, DeadZoneBoundaries) {
    struct Case {
        float x;
        std::optional<Side> side;
    };
    for (Case c : {Case{0.46f, std::nullopt}, Case{0.54f, std::nullopt}, Case{0.45f, Side::left},
                   Case{0.55f, Side::right}}) {
        // Finger 1 rests at 0.1 throughout and finger 2 lands late, so finger 2 is the presser in
        // each case, and only its position decides whether there is a side.
        auto tracker = trackerWith({{1, 0.1f, 0.0}, {2, c.x, 1.9}}, 2.0);
        auto d = ClickClassifier().classify(tracker, 2.0);
        EXPECT_EQ(d.side, c.side) << c.x;
        EXPECT_EQ(d.presser, 2) << c.x;
        if (!c.side) {
            EXPECT_EQ(d.reason, c.x < 0.5f ? "presser in dead zone (x=0.46)"
                                           : "presser in dead zone (x=0.54)");
        }
    }
}

TEST(ClickClassifier, ZeroMarginTieGoesToTheLeftmost) {
    ClickClassifier::Config config;
    // Both fingers score 0, and a lead of 0 satisfies a margin of 0. Finger 7 has the lower id and
    // is listed first, so finger 8 can win only by position.
    config.minMargin = 0;
    auto d =
        ClickClassifier(config).classify(trackerWith({{7, 0.8f, 0.0}, {8, 0.2f, 0.0}}, 2.0), 2.0);
    EXPECT_EQ(d.presser, 8);
    EXPECT_EQ(d.side, Side::left);
}

TEST(ClickClassifier, GrowthAndRestingPenaltyCount) {
    ClickClassifier::Config config;
    config.growthWeight = 1.0;
    config.restingPenalty = 0.3;
    ContactTracker tracker;
    for (double t = 0; t <= 2.0; t += 0.01) {
        // The size climbs by 4 per second from 1.9 s on, from 0.5 to about 0.9 at the click. Both
        // fingers are down from the start, so growth has to decide instead of the recent-touch
        // bonus.
        float pressing = t > 1.9 ? 0.5f + float(t - 1.9) * 4 : 0.5f;
        tracker.ingest(
            frameAt(t, {finger(1, 0.2f), finger(2, 0.8f, 0.5f, TouchPhase::touching, pressing)}));
    }
    auto d = ClickClassifier(config).classify(tracker, 2.0);
    EXPECT_EQ(d.presser, 2);
    EXPECT_EQ(d.side, Side::right);
    EXPECT_TRUE(d.scores[1].resting);
    // Finger 1 never grows, so the penalty is its whole score.
    EXPECT_DOUBLE_EQ(d.scores[1].score, -0.3);
}

TEST(DoubleClickRule, ContinuedSide) {
    using DoubleClickRule::continuedSide;
    // Within each pair one argument changes and the side is lost: 2 becomes 3 in the first pair,
    // and the fourth argument becomes empty in the second. In the first case right can come only
    // from the first argument, since the other sides are left.
    EXPECT_EQ(continuedSide(Side::right, true, 2, Side::left, Side::left), Side::right);
    EXPECT_EQ(continuedSide(Side::right, true, 3, Side::left, Side::left), std::nullopt);
    EXPECT_EQ(continuedSide(Side::left, false, 1, Side::right, Side::left), Side::left);
    EXPECT_EQ(continuedSide(Side::left, false, 1, std::nullopt, Side::left), std::nullopt);
}

TEST(Decision, LogLine) {
    ClickClassifier::Decision d;
    d.reason = "presser score 0.50 vs 0.00";
    d.scores = {{3, 0.71f, 0.5f, false, 0.1, 0.12, 0.5}, {2, 0.30f, 0.5f, true, 2.0, 0.01, 0.0}};
    // The first argument is the side before and the second the side after. "(was LEFT)" appears
    // because they differ; the call below with equal sides omits it.
    EXPECT_EQ(d.logLine(Side::left, Side::right),
              "click → RIGHT (was LEFT)  [presser score 0.50 vs 0.00]  #3 x=0.71 active "
              "Δsize=+0.12 score=0.50; #2 x=0.30 resting Δsize=+0.01 score=0.00");
    ClickClassifier::Decision empty;
    empty.reason = "no contacts";
    EXPECT_EQ(empty.logLine(Side::left, Side::left), "click → LEFT  [no contacts]  ");
}

TEST(ClickClassifierJson, ConfigDecodesTolerantly) {
    using Config = ClickClassifier::Config;
    // The single older key sets both sides of the dead zone. A key for one side, as in the next
    // case, overrides it for that side only.
    auto legacy = json::fromJson<Config>(R"({"deadZone":0.06})");
    EXPECT_EQ(legacy.deadZoneLeft, 0.06f);
    EXPECT_EQ(legacy.deadZoneRight, 0.06f);
    EXPECT_EQ(legacy.splitX, 0.5f);
    auto both = json::fromJson<Config>(R"({"deadZone":0.06,"deadZoneLeft":0.02})");
    EXPECT_EQ(both.deadZoneLeft, 0.02f);
    EXPECT_EQ(both.deadZoneRight, 0.06f);
    EXPECT_EQ(json::fromJson<Config>("{}"), Config{});
    // An explicit null counts as an absent key and leaves the default in place.
    EXPECT_EQ(json::fromJson<Config>(R"({"splitX":null,"model":null})"), Config{});
    EXPECT_TRUE(json::fromJson<Config>("{}").useModel);
    EXPECT_EQ(json::fromJson<Config>("{}").modelThreshold, 0.85);
    // Tolerance covers missing keys, not wrong types: a number in quotes is not converted, and a
    // model lacking its lists is rejected rather than filled with defaults.
    for (const char* bad : {R"({"splitX":"0.5"})", R"({"useModel":"yes"})", R"({"deadZone":true})",
                            R"({"model":{"bias":0}})"}) {
        EXPECT_THROW(json::fromJson<Config>(bad), json::DecodeError) << bad;
    }
}

TEST(ClickClassifierJson, ConfigRoundTripsWithModelAndNeverWritesLegacyKey) {
    ClickClassifier::Config config;
    // This and useModel differ from their defaults, so a writer that left them out would fail the
    // comparison.
    config.splitX = 0.45f;
    config.deadZoneLeft = 0.03f;
    config.useModel = false;
    config.model = ClickModel{{"a", "b"}, {0.1, 0.2}, {1, 2}, {0.5, -0.5}, 0.25, "report", 12};
    std::string text = json::toJson(config);
    // The closing quote is part of the search, so "deadZoneLeft" and "deadZoneRight" do not match.
    EXPECT_EQ(text.find("\"deadZone\""), std::string::npos);
    EXPECT_EQ(json::fromJson<ClickClassifier::Config>(text), config);
}

TEST(ClickClassifierJson, DecisionOmitsAbsentMembers) {
    ClickClassifier::Decision d;
    d.reason = "no contacts";
    // Absent optionals are left out rather than written as null, while the empty score list is
    // still written.
    EXPECT_EQ(json::toJson(d), R"({"reason":"no contacts","scores":[]})");
    d.side = Side::left;
    d.presser = 2;
    d.probabilityRight = 0.1;
    d.scores = {{2, 0.3f, 0.4f, true, 1.5, 0, 0}};
    EXPECT_EQ(json::fromJson<ClickClassifier::Decision>(json::toJson(d)), d);
}

}  // namespace
}  // namespace clickvane
