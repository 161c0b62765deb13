#include <benchmark/benchmark.h>

#include <cmath>

#include "alloc_counter.hpp"
#include "touch_engine/click_classifier.hpp"
#include "touch_engine/click_features.hpp"

namespace clickvane {
namespace {

constexpr double kFrameRate = 90;  // per second; the rules' benchmark also runs at 1000
constexpr double kClick = 2.0;  // s of frames before the click; the tracker keeps the last second

/// Three fingers resting on the shell since the first frame, breathing a little
/// in position and size, so the rules find no recent touch and cannot decide.
ContactTracker threeRestingFingers(double frameRate = kFrameRate) {
    ContactTracker tracker;
    const float xs[] = {0.25f, 0.5f, 0.75f};
    for (int frame = 0; frame <= int(kClick * frameRate); ++frame) {
        const double t = frame / frameRate;
        const float wobble = 0.002f * float(std::sin(t * 7));
        TouchFrame touch{t, frame, {}};
        for (int32_t id = 0; id < 3; ++id) {
            touch.contacts.push_back(Contact{id + 1, TouchPhase::touching, xs[id] + wobble,
                                             0.6f + wobble, 0, 0, 0.5f + 10 * wobble, 9 + wobble,
                                             7 - wobble, 0.3f});
        }
        tracker.ingest(touch);
    }
    return tracker;
}

/// A 16-weight model confident enough to settle the click.
ClickModel decidingModel(const ContactTracker& tracker) {
    const auto features = ClickFeatures::extract(tracker, kClick);
    const size_t n = ClickFeatures::count;
    return ClickModel{ClickFeatures::names(),
                      {features->begin(), features->end()},
                      std::vector<double>(n, 0.5),
                      std::vector<double>(n, 0.1),
                      3.0,
                      "",
                      120};
}

void classifyLoop(benchmark::State& state, const ClickClassifier& classifier,
                  const ContactTracker& tracker, bool expectSide) {
    if (classifier.classify(tracker, kClick).side.has_value() != expectSide) {
        state.SkipWithError("the scene does not exercise the intended path");
        return;
    }
    bench::runCountingAllocations(
        state, [&] { benchmark::DoNotOptimize(classifier.classify(tracker, kClick)); });
}

// Frames per second as the argument: the press costs the same however many the window holds.
void BM_ClassifyByRules(benchmark::State& state) {
    const ContactTracker tracker = threeRestingFingers(double(state.range(0)));
    classifyLoop(state, ClickClassifier(), tracker, false);
}
BENCHMARK(BM_ClassifyByRules)->Arg(90)->Arg(1000);

void BM_ClassifyWithModel(benchmark::State& state) {
    const ContactTracker tracker = threeRestingFingers();
    ClickClassifier::Config config;
    config.model = decidingModel(tracker);
    classifyLoop(state, ClickClassifier(config), tracker, true);
}
BENCHMARK(BM_ClassifyWithModel);

}  // namespace
}  // namespace clickvane
