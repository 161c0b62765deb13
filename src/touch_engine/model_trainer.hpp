#pragma once

// Turns labelled learn-mode sessions into a click model, and decides from
// clicks each candidate model was not trained on whether it beats the system.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "touch_engine/click_model.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane::ModelTrainer {

// The fixed parameters of every training run.
inline constexpr int foldCount = 5;
inline constexpr int fitIterations = 3000;
inline constexpr double fitLearningRate = 0.3;
inline constexpr double fitL2 = 0.05;

/// One labelled two-finger click.
struct Example {
    std::vector<double> features;  // the click features at the click's moment
    Side label = Side::left;       // what the user was asked to press
    Side system = Side::left;      // what the system decided

    bool operator==(const Example&) const = default;
};

struct Report {
    int64_t examples = 0;
    int64_t rightExamples = 0;
    // Held-out counts: each example is judged once, by a model fitted without it.
    int64_t systemCorrect = 0;
    int64_t effectiveCorrect = 0;
    int64_t regressions = 0;  // changed the system's side, and wrongly
    int64_t overrides = 0;    // changed the system's side
    int64_t skippedSingleFinger = 0;

    /// Enough of each side, strictly better than the system, and at most one
    /// wrong change per hundred examples.
    bool isUseful() const;
    /// Six lines, no final LF.
    std::string summary() const;

    bool operator==(const Report&) const = default;
};

struct Examples {
    std::vector<Example> examples;  // replay order, session after session
    int64_t singleFinger = 0;       // labelled clicks with fewer than two fingers down
};

/// One example per labelled click with two or more fingers down.
Examples examples(std::span<const Session> sessions, const ContactTracker::Config& tracker);

/// The fold of each example: each side's examples, in order, are cut into
/// `folds` contiguous runs whose lengths differ by at most one.
std::vector<int> foldsOf(std::span<const Example> examples, int folds);

/// Stratified k-fold cross-validation, folds in example order (no shuffling).
/// With fewer than `folds` examples of either side only the example counts are
/// filled in. Throws std::invalid_argument when `folds` < 1.
Report crossValidate(std::span<const Example> examples, int folds, double threshold);

struct Training {
    std::optional<ClickModel> model;  // present only when the report is useful
    Report report;
};

/// Builds the examples, cross-validates, and fits the final model on all of
/// them when the report passes; the model carries the report as its validation.
Training train(std::span<const Session> sessions, double threshold,
               const ContactTracker::Config& tracker);

}  // namespace clickvane::ModelTrainer
