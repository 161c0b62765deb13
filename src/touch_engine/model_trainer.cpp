/*
 * Replays recorded sessions into labelled examples, scores candidate models on held-out folds, and
 * fits a final model only if the counts justify it. `train` drives the run: `examples` builds the
 * data, `crossValidate` splits it with `foldsOf` and adds up verdicts through `judge`, and
 * `Report::isUseful` gates the last `fitOn` over the whole set. Folds are tied to examples by
 * index alone, so the example order must not change between splitting and judging.
 */
#include "touch_engine/model_trainer.hpp"

#include <future>
#include <stdexcept>

#include "touch_engine/click_features.hpp"
#include "touch_engine/evaluator.hpp"
#include "touch_engine/platform_wording.hpp"
#include "touch_engine/text_format.hpp"

namespace clickvane::ModelTrainer {

namespace {

// `include` runs parallel to `examples` and must be at least as long. Rows and sides are pushed
// together, so they stay aligned after skipping.
ClickModel fitOn(std::span<const Example> examples, const std::vector<bool>& include) {
    std::vector<std::vector<double>> rows;
    std::vector<bool> right;
    for (size_t i = 0; i < examples.size(); ++i) {
        if (!include[i]) continue;
        rows.push_back(examples[i].features);
        right.push_back(examples[i].label == Side::right);
    }
    return ClickModel::fit(rows, right, fitL2, fitIterations, fitLearningRate);
}

// Where the model gives no side, the system's own stands, so an undecided click can be neither an
// override nor a regression.
void judge(const Example& example, const ClickModel& model, double threshold, Report& report) {
    const Side effective = model.decide(example.features, threshold).side.value_or(example.system);
    if (example.label == example.system) ++report.systemCorrect;
    if (example.label == effective) ++report.effectiveCorrect;
    if (effective != example.system) {
        ++report.overrides;
        if (effective != example.label) ++report.regressions;
    }
}

}  // namespace

// The regression limit is not rounded up: with 99 examples one wrong change already fails (1 >
// 0.99), with 100 it passes. Equal scores fail as well.
bool Report::isUseful() const {
    return examples >= 40 && rightExamples >= 15 && examples - rightExamples >= 15 &&
           systemCorrect < effectiveCorrect &&
           static_cast<double>(regressions) <= 0.01 * static_cast<double>(examples);
}

std::string Report::summary() const {
    return format(
        "two-finger labelled clicks: {} ({} right, {} left)\n"
        "single-finger clicks left to {name}: {}\n"
        "on clicks it wasn't trained on:\n"
        "  {name} correct:        {}/{} ({})\n"
        "  with model correct:   {}/{} ({})\n"
        "  clicks changed: {}, of which wrong: {}",
        examples, rightExamples, examples - rightExamples, skippedSingleFinger, systemCorrect,
        examples, percentText(systemCorrect, examples, 0), effectiveCorrect, examples,
        percentText(effectiveCorrect, examples, 0), overrides, regressions,
        fmt::arg("name", wording::systemName));
}

Examples examples(std::span<const Session> sessions, const ContactTracker::Config& tracker) {
    Examples result;
    for (const Session& session : sessions) {
        Evaluator::replay(
            session, tracker, [&](const ContactTracker& state, const ClickRecord& click) {
                // Unlabelled clicks leave before the finger check, so they don't count as
                // single-finger ones.
                if (!click.label) return;
                const auto features = ClickFeatures::extract(state, click.t);
                if (!features) {
                    ++result.singleFinger;
                    return;
                }
                result.examples.push_back(
                    {{features->begin(), features->end()}, *click.label, click.systemSide});
            });
    }
    return result;
}

std::vector<int> foldsOf(std::span<const Example> examples, int folds) {
    int64_t total[2] = {0, 0};  // left, right
    for (const Example& example : examples)
        ++total[example.label == Side::right];
    int64_t seen[2] = {0, 0};
    std::vector<int> fold;
    fold.reserve(examples.size());
    for (const Example& example : examples) {
        const int side = example.label == Side::right;
        // The product is taken before the division, which rounds down. Seven right clicks in 5
        // folds get 0, 0, 1, 2, 2, 3, 4. `seen` is still below `total` here, so the result stays
        // under `folds`, and `total` is at least 1 because this example was counted.
        fold.push_back(static_cast<int>(seen[side]++ * folds / total[side]));
    }
    return fold;
}

Report crossValidate(std::span<const Example> examples, int folds, double threshold) {
    if (folds < 1) throw std::invalid_argument("cross-validation needs at least one fold");
    Report report;
    report.examples = static_cast<int64_t>(examples.size());
    for (const Example& example : examples)
        report.rightExamples += example.label == Side::right;
    const int64_t left = report.examples - report.rightExamples;
    // From here on each side has at least one example in every fold.
    if (report.rightExamples < folds || left < folds) return report;

    const std::vector<int> fold = foldsOf(examples, folds);
    // The folds' fits are independent and take nearly all of a training run,
    // which the user waits for, so they run side by side.
    std::vector<std::future<ClickModel>> models;
    for (int f = 0; f < folds; ++f) {
        // The explicit async policy matters: a deferred task would run only inside `get()`, one
        // after another. The tasks read `fold` by reference; `models` is declared after it, so if
        // something throws, the futures' destructors wait for the tasks before `fold` is
        // destroyed.
        models.push_back(std::async(std::launch::async, [&examples, &fold, f] {
            std::vector<bool> training(examples.size());
            for (size_t i = 0; i < examples.size(); ++i)
                training[i] = fold[i] != f;
            return fitOn(examples, training);
        }));
    }
    for (int f = 0; f < folds; ++f) {
        // Judging happens on the calling thread, fold by fold, so the counters in `report` need no
        // lock.
        const ClickModel model = models[static_cast<size_t>(f)].get();
        for (size_t i = 0; i < examples.size(); ++i) {
            if (fold[i] == f) judge(examples[i], model, threshold, report);
        }
    }
    return report;
}

Training train(std::span<const Session> sessions, double threshold,
               const ContactTracker::Config& tracker) {
    const Examples built = examples(sessions, tracker);
    Report report = crossValidate(built.examples, foldCount, threshold);
    // Set after cross-validation, which returns a fresh report, and before `summary()`, which
    // prints it.
    report.skippedSingleFinger = built.singleFinger;
    if (!report.isUseful()) return {std::nullopt, report};

    ClickModel model = fitOn(built.examples, std::vector<bool>(built.examples.size(), true));
    model.validation = report.summary();
    return {std::move(model), report};
}

}  // namespace clickvane::ModelTrainer
