/*
 * Follows labelled clicks from sessions to a fitted model: they become examples, are split into
 * folds, scored by cross-validation, and the resulting report decides whether the model is useful.
 * The tests of folds, scoring and the acceptance rule use hand-made examples or reports, so their
 * numbers can be worked out on paper. The first test and the last two start from sessions built by
 * pressSession, where a press lists its time, the fresh finger's side, the system's side and an
 * optional label.
 */
#include "touch_engine/model_trainer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "replay_sessions.hpp"
#include "touch_engine/click_features.hpp"

namespace clickvane {
namespace {

using ModelTrainer::Example;
using ModelTrainer::Report;
using testing::Press;
using testing::pressSession;
constexpr auto L = Side::left;
constexpr auto R = Side::right;

TEST(ModelTrainer, ExamplesAreLabelledClicksWithTwoFingers) {
    const std::vector<Session> sessions = {
        pressSession({{1.0, R, L, R},               // resting finger and a fresh one on the right
                      {2.0, L, R, L},               // ... on the left
                      {3.0, R, L, std::nullopt},    // unlabelled: never an example
                      {4.0, std::nullopt, L, L}}),  // the resting finger alone
        pressSession({{1.0, R, R, R}}, /*restingFinger=*/false),
        pressSession({{1.0, L, L, L}, {1.5, R, L, R}}),
    };
    // Six of the seven presses carry a label. Two of them have one finger down, the last of the
    // first session and the only one of the second, and are counted in singleFinger; the other
    // four become examples, in session order.
    const auto built = ModelTrainer::examples(sessions, ContactTracker::Config{});
    EXPECT_EQ(built.singleFinger, 2);
    ASSERT_EQ(built.examples.size(), 4u);

    struct Expected {
        double leftX, rightX;
        Side label, system;
    };
    // Fingers are ordered by position, not by arrival. The resting finger at 0.5 is the left one
    // when the press lands at 0.8, and the right one when it lands at 0.2.
    const Expected expected[] = {
        {0.5, 0.8, R, L}, {0.2, 0.5, L, R}, {0.2, 0.5, L, L}, {0.5, 0.8, R, L}};
    for (size_t i = 0; i < 4; ++i) {
        const Example& example = built.examples[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(example.features.size(), ClickFeatures::count);
        // Coordinates are 32-bit, so the expected value is narrowed too; 0.8 as a double would not
        // compare equal.
        EXPECT_EQ(example.features[0], float(expected[i].leftX));
        EXPECT_EQ(example.features[7], float(expected[i].rightX));
        EXPECT_EQ(example.features[15], 2.0);  // contacts
        EXPECT_EQ(example.label, expected[i].label);
        EXPECT_EQ(example.system, expected[i].system);
    }
}

// Features stay at zero because folds depend on labels and order alone.
std::vector<Example> examplesLabelled(const std::string& labels) {
    std::vector<Example> list;
    for (char c : labels)
        list.push_back({std::vector<double>(16, 0), c == 'r' ? R : L, L});
    return list;
}

TEST(ModelTrainer, FoldsCutEachSideIntoContiguousRuns) {
    // Ten left examples interleaved with twelve right ones.
    const auto examples = examplesLabelled("rlrlrlrlrlrlrlrlrlrlrr");
    // Each side is numbered separately, and the expected folds equal i * 5 / n rounded down. For
    // the twelve right examples, i = 3 gives 15 / 12, fold 1, and i = 11 gives 55 / 12, fold 4.
    const std::vector<int> folds = ModelTrainer::foldsOf(examples, 5);
    std::vector<int> left, right;
    for (size_t i = 0; i < examples.size(); ++i)
        (examples[i].label == L ? left : right).push_back(folds[i]);
    EXPECT_EQ(left, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(right, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4}));
}

/// One informative feature (right presses at about 1, left ones at about 0)
/// and fifteen that never change; the system always says left.
std::vector<Example> separable(int right, int left) {
    std::vector<Example> list;
    for (int i = 0; i < right + left; ++i) {
        const int n = right + left;
        // An example is right where the running quotient steps up, which happens exactly `right`
        // times. With 20 right and 40 left the quotient is i / 3, so i = 2, 5, 8 and so on are
        // right.
        const bool isRight = i * right / n != (i + 1) * right / n;  // spread evenly
        std::vector<double> features(16, 0.25);
        // The jitter is at most 0.06, far too small to close the gap between the two sides.
        features[0] = (isRight ? 1.0 : 0.0) + 0.01 * (i % 7);
        list.push_back({features, isRight ? R : L, L});
    }
    return list;
}

TEST(ModelTrainer, CrossValidationJudgesEveryExampleOnce) {
    const auto examples = separable(20, 40);
    const Report report = ModelTrainer::crossValidate(examples, 5, 0.85);
    // Every right press corrected, nothing broken.
    EXPECT_EQ(report, (Report{.examples = 60,
                              .rightExamples = 20,
                              .systemCorrect = 40,
                              .effectiveCorrect = 60,
                              .regressions = 0,
                              .overrides = 20}));
    // At a threshold no probability reaches, the model changes nothing.
    const Report unsure = ModelTrainer::crossValidate(examples, 5, 1.0);
    EXPECT_EQ(unsure.effectiveCorrect, 40);
    EXPECT_EQ(unsure.overrides, 0);
}

TEST(ModelTrainer, CrossValidationNeedsEnoughOfEachSide) {
    // Four examples cannot put one in each of five folds, so no scoring takes place: the report
    // carries the counts and leaves the scores at zero.
    EXPECT_EQ(ModelTrainer::crossValidate(separable(4, 50), 5, 0.85),
              (Report{.examples = 54, .rightExamples = 4}));
    EXPECT_EQ(ModelTrainer::crossValidate(separable(50, 4), 5, 0.85),
              (Report{.examples = 54, .rightExamples = 50}));
    EXPECT_EQ(ModelTrainer::crossValidate({}, 5, 0.85), Report{});
    EXPECT_THROW(ModelTrainer::crossValidate(separable(20, 20), 0, 0.85), std::invalid_argument);
}

TEST(ModelTrainer, AcceptanceRule) {
    struct Case {
        Report report;
        bool useful;
    };
    // The cases sit on the limits. 40 examples pass and 39 don't; 49 right of 64 leaves 15 left
    // and passes, 50 leaves 14 and fails. Equal scores are no gain. Regressions are weighed
    // against the size of the set: one is too many among 40 examples, allowed among 100, where two
    // are refused.
    const Case cases[] = {
        {{.examples = 40, .rightExamples = 20, .systemCorrect = 30, .effectiveCorrect = 31}, true},
        {{.examples = 39, .rightExamples = 19, .systemCorrect = 30, .effectiveCorrect = 31}, false},
        {{.examples = 64, .rightExamples = 14, .systemCorrect = 30, .effectiveCorrect = 40}, false},
        {{.examples = 64, .rightExamples = 50, .systemCorrect = 30, .effectiveCorrect = 40}, false},
        {{.examples = 64, .rightExamples = 49, .systemCorrect = 30, .effectiveCorrect = 40}, true},
        {{.examples = 80, .rightExamples = 40, .systemCorrect = 60, .effectiveCorrect = 60}, false},
        {{.examples = 40,
          .rightExamples = 20,
          .systemCorrect = 30,
          .effectiveCorrect = 35,
          .regressions = 1},
         false},
        {{.examples = 100,
          .rightExamples = 50,
          .systemCorrect = 80,
          .effectiveCorrect = 85,
          .regressions = 1},
         true},
        {{.examples = 100,
          .rightExamples = 50,
          .systemCorrect = 80,
          .effectiveCorrect = 85,
          .regressions = 2},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.report.isUseful(), c.useful) << c.report.summary();
}

TEST(ModelTrainer, SummaryText) {
    // The figures agree with each other: of 20 changes 1 was wrong, so 41 + 19 - 1 = 59 are
    // correct. Left clicks are derived as 64 - 22, and single-finger clicks stay outside the 64.
    const Report report{.examples = 64,
                        .rightExamples = 22,
                        .systemCorrect = 41,
                        .effectiveCorrect = 59,
                        .regressions = 1,
                        .overrides = 20,
                        .skippedSingleFinger = 7};
    EXPECT_EQ(report.summary(),
              "two-finger labelled clicks: 64 (22 right, 42 left)\n"
              "single-finger clicks left to Linux: 7\n"
              "on clicks it wasn't trained on:\n"
              "  Linux correct:        41/64 (64%)\n"
              "  with model correct:   59/64 (92%)\n"
              "  clicks changed: 20, of which wrong: 1");
}

TEST(ModelTrainer, NothingToTrainOn) {
    // These clicks have two fingers but no label, so they must give the same empty report as no
    // sessions at all.
    const std::vector<Session> unlabelled = {pressSession({{1.0, R, L}, {2.0, L, L}})};
    for (const auto& sessions : {std::vector<Session>{}, unlabelled}) {
        const auto training = ModelTrainer::train(sessions, 0.85, ContactTracker::Config{});
        EXPECT_EQ(training.model, std::nullopt);
        EXPECT_EQ(training.report, Report{});
        EXPECT_EQ(training.report.summary(),
                  "two-finger labelled clicks: 0 (0 right, 0 left)\n"
                  "single-finger clicks left to Linux: 0\n"
                  "on clicks it wasn't trained on:\n"
                  "  Linux correct:        0/0 (n/a)\n"
                  "  with model correct:   0/0 (n/a)\n"
                  "  clicks changed: 0, of which wrong: 0");
    }
}

TEST(ModelTrainer, UsefulModelIsFittedOnEveryExample) {
    // The rules' side is the label; the system says left but for one press in four.
    std::vector<Press> presses;
    // This gives 20 right and 28 left presses, enough of each side for the acceptance rule. The
    // system gets only 5 of the right ones (i = 0, 16, 20, 36, 40), which leaves the model 15 to
    // correct.
    for (int i = 0; i < 48; ++i) {
        const Side side = i % 5 < 2 ? R : L;
        presses.push_back({1.0 + i, side, i % 4 == 0 ? side : L, side});
    }
    presses.push_back({50.0, std::nullopt, L, L});  // one finger only
    const std::vector<Session> sessions = {pressSession(presses)};

    const auto training = ModelTrainer::train(sessions, 0.85, ContactTracker::Config{});
    const Report& report = training.report;
    EXPECT_EQ(report.examples, 48);
    EXPECT_EQ(report.skippedSingleFinger, 1);
    EXPECT_EQ(report.effectiveCorrect, 48);
    EXPECT_EQ(report.regressions, 0);
    ASSERT_TRUE(report.isUseful()) << report.summary();
    ASSERT_TRUE(training.model);
    EXPECT_EQ(training.model->validation, report.summary());
    // The kept model is fitted on all 48 examples, not on the share that one fold leaves for
    // training.
    EXPECT_EQ(training.model->trainedOn, 48);
    EXPECT_EQ(training.model->featureNames, ClickFeatures::names());

    // Training the same sessions twice must give an equal model, so nothing random may enter the
    // fit.
    const auto again = ModelTrainer::train(sessions, 0.85, ContactTracker::Config{});
    EXPECT_EQ(again.model, training.model);
}

}  // namespace
}  // namespace clickvane
