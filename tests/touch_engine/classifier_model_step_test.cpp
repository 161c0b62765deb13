/*
 * Tests how a trained model joins the rule-based click classifier. It may settle a click with
 * several fingers down for which the rules name no side; in the other cases tried here the rules'
 * decision must come through unchanged. Most tests put a model with a fixed answer into a
 * classifier, run classify() on a tracker fed with still fingers, and check the side, reason and
 * probability, or compare the result with classifyByRules().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frames.hpp"
#include "touch_engine/click_classifier.hpp"
#include "touch_engine/click_features.hpp"

namespace clickvane {
namespace {

using testing::finger;
using testing::frameAt;

/// A 16-feature model that ignores the features and answers about `p`.
ClickModel answering(double p) {
    // With zero weights only the bias counts, and the log-odds of p undo the logistic function: p
    // = 0.9 gives a bias of ln 9, about 2.197, and so 0.9 again. p must lie strictly between 0 and
    // 1.
    const size_t n = ClickFeatures::count;
    return ClickModel{ClickFeatures::names(),
                      std::vector<double>(n, 0),
                      std::vector<double>(n, 1),
                      std::vector<double>(n, 0),
                      std::log(p / (1 - p)),
                      "",
                      40};
}

ClickClassifier withModel(ClickModel model) {
    ClickClassifier::Config config;
    config.model = std::move(model);
    return ClickClassifier(config);
}

/// Fingers at the given x positions, down since 0 and still until `until`.
ContactTracker fingersAt(std::vector<float> xs, double until = 2.0) {
    ContactTracker tracker;
    // Repeated addition of 0.01 drifts, so the small slack keeps the frame at the end time from
    // being lost.
    for (double t = 0; t <= until + 1e-9; t += 0.01) {
        std::vector<Contact> contacts;
        for (size_t i = 0; i < xs.size(); ++i)
            contacts.push_back(finger(int32_t(i + 1), xs[i]));
        tracker.ingest(frameAt(t, contacts));
    }
    return tracker;
}

TEST(ClassifierModelStep, SettlesAnAmbiguousClick) {
    struct Case {
        double p;
        std::optional<Side> side;
        const char* reason;
    };
    const ContactTracker tracker = fingersAt({0.3f, 0.7f});
    // Both fingers have been down for 2 s, so neither gets the bonus for a recent touch and the
    // rules see 0.00 against 0.00. The model's 0.9 and 0.1 clear the default threshold of 0.85 on
    // either side; 0.5 does not.
    for (Case c :
         {Case{0.9, Side::right, "model: 90% right"}, Case{0.1, Side::left, "model: 10% right"},
          Case{0.5, std::nullopt, "ambiguous: margin 0.00 < 0.10; model unsure (50% right)"}}) {
        auto d = withModel(answering(c.p)).classify(tracker, 2.0);
        EXPECT_EQ(d.side, c.side) << c.p;
        EXPECT_EQ(d.reason, c.reason);
        ASSERT_TRUE(d.probabilityRight);
        EXPECT_NEAR(*d.probabilityRight, c.p, 1e-12);
        // The model chooses a side, not a finger, so the presser stays empty and the scores remain
        // those of the rules.
        EXPECT_FALSE(d.presser);
        EXPECT_EQ(d.scores, ClickClassifier().classifyByRules(tracker, 2.0).scores);
    }
}

TEST(ClassifierModelStep, ReadsTheClickFeatures) {
    ClickModel model = answering(0.5);
    // The logit is 40 * (0.7 - 0.5) = 8, a clear right. Reading the left finger's 0.3 by mistake
    // would give -8 and flip the side.
    model.weights[7] = 40;  // right.x, against a mean of 0.5
    model.mean[7] = 0.5;
    const ContactTracker tracker = fingersAt({0.3f, 0.7f});
    auto d = withModel(model).classify(tracker, 2.0);
    EXPECT_EQ(d.side, Side::right);
    EXPECT_EQ(d.probabilityRight, model.probabilityRight(*ClickFeatures::extract(tracker, 2.0)));
}

TEST(ClassifierModelStep, DeadZoneVerdictKeepsItsPresser) {
    ContactTracker tracker;
    for (double t = 0; t <= 2.0; t += 0.01) {
        std::vector<Contact> contacts = {finger(1, 0.1f)};
        // This finger lands about 0.1 s before the click and wins by the rules, but 0.52 is in the
        // dead zone. The rules thus supply a presser without a side, and the model adds only the
        // side.
        if (t >= 1.9) contacts.push_back(finger(2, 0.52f));
        tracker.ingest(frameAt(t, contacts));
    }
    auto d = withModel(answering(0.1)).classify(tracker, 2.0);
    EXPECT_EQ(d.side, Side::left);
    EXPECT_EQ(d.presser, 2);
    EXPECT_EQ(d.reason, "model: 10% right");
}

TEST(ClassifierModelStep, LeavesTheRulesAloneWhenItMayNotSpeak) {
    ContactTracker recentRight;
    for (double t = 0; t <= 2.0; t += 0.01) {
        std::vector<Contact> contacts = {finger(1, 0.3f)};
        if (t >= 1.9) contacts.push_back(finger(2, 0.7f));
        recentRight.ingest(frameAt(t, contacts));
    }
    ClickClassifier switchedOff = withModel(answering(0.01));
    switchedOff.config.useModel = false;
    struct Case {
        const char* what;
        ClickClassifier classifier;
        ContactTracker tracker;
    };
    // The model here says left with 99%, while the rules give right or no side in these rows. If
    // it were consulted by mistake, the decision would differ in side, reason or probability.
    const Case cases[] = {
        {"rules decided", withModel(answering(0.01)), recentRight},
        {"model switched off", switchedOff, fingersAt({0.3f, 0.7f})},
        {"no model", ClickClassifier(), fingersAt({0.3f, 0.7f})},
        {"single finger", withModel(answering(0.01)), fingersAt({0.7f})},
        {"no finger", withModel(answering(0.01)), ContactTracker()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.classifier.classify(c.tracker, 2.0),
                  c.classifier.classifyByRules(c.tracker, 2.0))
            << c.what;
    }
    // Pins the rules' own answer, which the comparison above leaves open.
    EXPECT_EQ(withModel(answering(0.01)).classify(recentRight, 2.0).side, Side::right);
}

TEST(ClassifierModelStep, IncompatibleModelIsUnsure) {
    ClickModel damaged = answering(0.99);
    // Eight scales for sixteen weights make the model unusable. It must answer 0.5 although its
    // bias alone would give 0.99.
    damaged.scale.resize(8);
    auto d = withModel(damaged).classify(fingersAt({0.3f, 0.7f}), 2.0);
    EXPECT_FALSE(d.side);
    EXPECT_EQ(d.probabilityRight, 0.5);
    EXPECT_EQ(d.reason, "ambiguous: margin 0.00 < 0.10; model unsure (50% right)");
}

}  // namespace
}  // namespace clickvane
