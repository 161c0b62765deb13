/*
 * Tests a logistic model that turns features into the probability of a right click, covering
 * evaluation, JSON and training. Evaluation standardises each feature by its mean and scale, adds
 * the weighted sum to the bias and applies the logistic function; decide() then names a side only
 * if the probability reaches the threshold for it. fit() learns these numbers from labelled rows.
 * A model whose lists disagree in length answers 0.5, whereas fit() throws on rows or labels that
 * do not match.
 */
#include "touch_engine/click_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "touch_engine/click_features.hpp"
#include "touch_engine/json/engine_json.hpp"

namespace clickvane {
namespace {

// Suits a model without weights, where the bias alone sets the answer.
const std::vector<double> noFeatures;

/// A model without features whose probability is exactly `p`, for testing boundaries.
ClickModel constantModel(double p) {
    ClickModel model;
    model.bias = std::log(p / (1 - p));
    const double inf = std::numeric_limits<double>::infinity();
    // The log-odds give p only to within rounding. The bias therefore moves by one representable
    // double at a time, up until the result is not below p, then down until it is not above. An
    // exact hit is not guaranteed, so callers must check it.
    while (model.probabilityRight(noFeatures) < p)
        model.bias = std::nextafter(model.bias, inf);
    while (model.probabilityRight(noFeatures) > p)
        model.bias = std::nextafter(model.bias, -inf);
    return model;
}

TEST(ClickModel, ProbabilityOfStandardisedFeatures) {
    ClickModel model{{"a", "b"}, {1, 2}, {2, 4}, {0.5, -1}, 0.1, "", 0};
    // z = 0.1 + 0.5 * (3 - 1) / 2 - 1 * (10 - 2) / 4 = -1.4
    EXPECT_DOUBLE_EQ(model.probabilityRight(std::vector<double>{3, 10}), 1 / (1 + std::exp(1.4)));

    ClickModel zero{{},
                    std::vector<double>(16, 0),
                    std::vector<double>(16, 1),
                    std::vector<double>(16, 0),
                    0,
                    "",
                    0};
    const std::vector<double> features(16, 0.3);
    EXPECT_EQ(zero.probabilityRight(features), 0.5);
    // 0.5 lies between 0.4 and 0.6, so neither side is chosen. The empty name list does not stop
    // the model from being evaluated.
    EXPECT_EQ(zero.decide(features, 0.6).side, std::nullopt);
}

TEST(ClickModel, UnreadableModelsAnswerOneHalf) {
    // The logit would be 2 + 15 * 3 = 47, a probability of almost 1, so an answer of 0.5 can only
    // come from the length check.
    ClickModel model{{},
                     std::vector<double>(15, 0),
                     std::vector<double>(15, 1),
                     std::vector<double>(15, 3),
                     2,
                     "",
                     0};
    const std::vector<double> sixteen(16, 1.0);
    EXPECT_EQ(model.probabilityRight(sixteen), 0.5);  // a different feature set

    // Damaged models: the lists the weights index must never be read past their end.
    const std::vector<double> fifteen(15, 1.0);
    ClickModel shortMean = model;
    shortMean.mean.resize(14);
    // resize() alone leaves the old element in the buffer, where a read past the end could go
    // unnoticed. This asks for the spare memory to be given up.
    shortMean.mean.shrink_to_fit();
    ClickModel shortScale = model;
    shortScale.scale.resize(3);
    shortScale.scale.shrink_to_fit();
    for (const ClickModel& damaged : {shortMean, shortScale}) {
        EXPECT_EQ(damaged.probabilityRight(fifteen), 0.5);
        EXPECT_EQ(damaged.decide(fifteen, 0.85).side, std::nullopt);
    }
    EXPECT_GT(model.probabilityRight(fifteen), 0.99);
}

TEST(ClickModel, DecideIncludesBothBoundaries) {
    struct Case {
        double p;
        double threshold;
        std::optional<Side> side;
    };
    // Right needs p >= threshold and left needs p <= 1 - threshold. At 0.5 with a threshold of 0.5
    // both hold, and right wins.
    for (Case c :
         {Case{0.7, 0.7, Side::right}, Case{0.3, 0.7, Side::left}, Case{0.5, 0.7, std::nullopt},
          Case{0.69, 0.7, std::nullopt}, Case{0.5, 0.5, Side::right}}) {
        ClickModel model = constantModel(c.p);
        ASSERT_EQ(model.probabilityRight(noFeatures), c.p);
        EXPECT_EQ(model.decide(noFeatures, c.threshold), (ClickModel::Decision{c.side, c.p}))
            << c.p << " at " << c.threshold;
    }
}

TEST(ClickModel, JsonTextRoundTrips) {
    // The keys are in alphabetical order and the numbers in the writer's own form, such as 1e-06,
    // because the last check compares the text byte for byte.
    const std::string text =
        R"({"bias":-0.25,"featureNames":["left.x","right.x"],"mean":[0.3,0.7],"scale":[0.1,1e-06],)"
        R"("trainedOn":48,"validation":"two-finger labelled clicks: 48","weights":[-1.5,2.25]})";
    const auto model = json::fromJson<ClickModel>(text);
    EXPECT_EQ(model.scale[1], 1e-6);
    EXPECT_EQ(json::toJson(model), text);
}

// Two informative features and one that never changes.
struct Separable {
    std::vector<std::vector<double>> rows;
    std::vector<bool> right;

    Separable() {
        for (int i = 0; i < 12; ++i) {
            const bool r = i % 3 == 0;  // unbalanced: 4 right, 8 left
            // The classes do not overlap: the first feature is 0.70 to 0.79 for right and 0.19 to
            // 0.29 for left, the second is 2.0 against at most 1.55.
            rows.push_back({r ? 0.7 + 0.01 * i : 0.3 - 0.01 * i, r ? 2.0 : 1.0 + 0.05 * i, 4.0});
            right.push_back(r);
        }
    }
};

TEST(ClickModelFit, SeparatesSeparableData) {
    const Separable data;
    const ClickModel model = ClickModel::fit(data.rows, data.right, 0.05, 3000, 0.3);
    EXPECT_EQ(model.featureNames, ClickFeatures::names());
    EXPECT_EQ(model.trainedOn, 12);
    EXPECT_EQ(model.validation, "");
    ASSERT_EQ(model.weights.size(), 3u);
    ASSERT_EQ(model.mean.size(), 3u);
    for (size_t i = 0; i < data.rows.size(); ++i) {
        EXPECT_EQ(model.decide(data.rows[i], 0.85).side, data.right[i] ? Side::right : Side::left)
            << i;
    }
    // The constant feature standardises to 0 and so never gains a weight.
    EXPECT_EQ(model.mean[2], 4.0);
    // A constant column has a deviation of 0, which is raised to this floor so that standardising
    // gives 0 / 1e-6 = 0 instead of dividing by zero.
    EXPECT_EQ(model.scale[2], 1e-6);
    EXPECT_EQ(model.weights[2], 0.0);

    // Training uses no random start or shuffling that would show here: the same rows must give
    // exactly equal models.
    EXPECT_EQ(ClickModel::fit(data.rows, data.right, 0.05, 3000, 0.3), model);
    // Raising the third argument from 0.05 to 0.5 strengthens the regularisation, which pulls
    // weights towards 0.
    const ClickModel stronglyRegularised = ClickModel::fit(data.rows, data.right, 0.5, 3000, 0.3);
    EXPECT_LT(std::abs(stronglyRegularised.weights[0]), std::abs(model.weights[0]));
}

TEST(ClickModelFit, OneStepFollowsTheBalancedGradient) {
    // n = 3, mean 2, population deviation sqrt(8/3). Weights: left 3/4 each, right 3/2.
    // Errors at p = 0.5: 0.375, 0.375, -0.75, so the bias gradient cancels and
    // g = (0.375 * -2 - 0.75 * 2) / sd = -2.25 / sd.
    const ClickModel model = ClickModel::fit({{0}, {2}, {4}}, {false, false, true}, 0.05, 1, 0.3);
    const double sd = std::sqrt(8.0 / 3.0);
    EXPECT_DOUBLE_EQ(model.mean[0], 2.0);
    EXPECT_DOUBLE_EQ(model.scale[0], sd);
    // Averaged over 3 rows the gradient is -0.75 / sd, and one step of rate 0.3 goes against it.
    // The weight starts at 0, so regularisation adds nothing to this first step.
    EXPECT_DOUBLE_EQ(model.weights[0], 0.3 * 0.75 / sd);
    EXPECT_EQ(model.bias, 0.0);
}

TEST(ClickModelFit, NoExamplesGiveAnEmptyModel) {
    // Without rows there is no feature count and no average to take, so the lists stay empty and
    // the bias stays 0. Such a model must still be encodable as JSON.
    const ClickModel model = ClickModel::fit({}, {}, 0.05, 3000, 0.3);
    EXPECT_TRUE(model.mean.empty());
    EXPECT_TRUE(model.scale.empty());
    EXPECT_TRUE(model.weights.empty());
    EXPECT_EQ(model.bias, 0.0);
    EXPECT_EQ(model.trainedOn, 0);
    EXPECT_NO_THROW(json::toJson(model));
}

TEST(ClickModelFit, RejectsMismatchedShapes) {
    // The first call has two rows but one label; the second has rows of two and one features.
    EXPECT_THROW(ClickModel::fit({{1, 2}, {3, 4}}, {true}, 0.05, 10, 0.3), std::invalid_argument);
    EXPECT_THROW(ClickModel::fit({{1, 2}, {3}}, {true, false}, 0.05, 10, 0.3),
                 std::invalid_argument);
}

}  // namespace
}  // namespace clickvane
