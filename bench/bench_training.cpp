#include <benchmark/benchmark.h>

#include "synth/session_synth.hpp"
#include "touch_engine/evaluator.hpp"
#include "touch_engine/model_trainer.hpp"

namespace clickvane {
namespace {

/// A learn-mode history: five mixed-label sessions, frames included, holding
/// about 2,000 labelled clicks with two or more fingers down.
const std::vector<Session>& history() {
    static const std::vector<Session> sessions = [] {
        std::vector<Session> list;
        for (uint64_t seed = 1; seed <= 5; ++seed)
            list.push_back(synth::synthesizeSession({.seed = seed, .clicks = 510}));
        return list;
    }();
    return sessions;
}

int64_t frameCount(const std::vector<Session>& sessions) {
    int64_t frames = 0;
    for (const Session& session : sessions) {
        for (const RecordLine& line : session)
            frames += line.frame.has_value();
    }
    return frames;
}

// Replaying every frame, five cross-validation fits and the final one.
void BM_Train(benchmark::State& state) {
    const auto& sessions = history();
    ModelTrainer::Training training;
    for (auto _ : state) {
        training = ModelTrainer::train(sessions, 0.85, ContactTracker::Config{});
        benchmark::DoNotOptimize(training);
    }
    state.counters["examples"] = static_cast<double>(training.report.examples);
    state.counters["accepted"] = training.model.has_value();
}
// The folds are fitted on threads of their own: wall-clock time is what the user waits.
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond)->UseRealTime();

// The example building alone: the replay share of a training run.
void BM_TrainingExamples(benchmark::State& state) {
    const auto& sessions = history();
    for (auto _ : state) {
        auto built = ModelTrainer::examples(sessions, ContactTracker::Config{});
        benchmark::DoNotOptimize(built.examples.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frameCount(sessions)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrainingExamples)->Unit(benchmark::kMillisecond);

// One fit as training runs it, on the examples of the whole history.
void BM_FitModel(benchmark::State& state) {
    const auto built = ModelTrainer::examples(history(), ContactTracker::Config{});
    std::vector<std::vector<double>> rows;
    std::vector<bool> right;
    for (const auto& example : built.examples) {
        rows.push_back(example.features);
        right.push_back(example.label == Side::right);
    }
    for (auto _ : state) {
        ClickModel model =
            ClickModel::fit(rows, right, ModelTrainer::fitL2, ModelTrainer::fitIterations,
                            ModelTrainer::fitLearningRate);
        benchmark::DoNotOptimize(model.weights.data());
    }
    state.counters["examples"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_FitModel)->Unit(benchmark::kMillisecond);

// The whole live decision path, with the model trained on the same history.
void BM_Evaluate(benchmark::State& state) {
    const auto& sessions = history();
    ClickClassifier classifier;
    classifier.config.model = ModelTrainer::train(sessions, 0.85, ContactTracker::Config{}).model;
    int64_t clicks = 0;
    for (auto _ : state) {
        const Evaluator::Result result =
            Evaluator::evaluate(sessions, ContactTracker::Config{}, classifier);
        clicks = static_cast<int64_t>(result.outcomes.size());
        benchmark::DoNotOptimize(result.outcomes.data());
    }
    state.counters["clicks/s"] = benchmark::Counter(static_cast<double>(clicks),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clickvane
