#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "touch_engine/contact_tracker.hpp"

namespace clickvane {
namespace {

constexpr double kFrameInterval = 1.0 / 90;

TouchFrame threeFingers(int i) {
    auto wobble = [i](float base, int k) { return base + 0.002f * float((i * 7 + k * 3) % 11); };
    TouchFrame frame{i * kFrameInterval, i, {}};
    for (int k = 0; k < 3; ++k) {
        frame.contacts.push_back(Contact{k + 1, TouchPhase::touching, wobble(0.25f + 0.25f * k, k),
                                         wobble(0.5f, k), 0, 0, wobble(0.6f, k), 9, 7, 0.1f});
    }
    return frame;
}

void BM_TrackerIngest(benchmark::State& state) {
    ContactTracker tracker;
    int i = 0;
    for (; i < 90; ++i)
        tracker.ingest(threeFingers(i));  // one second of history
    std::vector<TouchFrame> frames;
    for (int k = 0; k < 256; ++k)
        frames.push_back(threeFingers(i + k));
    double shift = 0;
    size_t k = 0;
    bench::runCountingAllocations(state, [&] {
        TouchFrame& frame = frames[k];
        frame.timestamp += shift;
        tracker.ingest(frame);
        frame.timestamp -= shift;
        if (++k == frames.size()) {
            k = 0;
            shift += frames.size() * kFrameInterval;
        }
    });
}
BENCHMARK(BM_TrackerIngest);

// A hostile frame: as many distinct contacts as the argument, in one frame,
// then a frame that lifts them all. Each iteration replays both on a fresh
// tracker, as the evaluator does per session.
void BM_TrackerCrowdedFrame(benchmark::State& state) {
    TouchFrame crowded{1.0, 1, {}};
    for (int32_t id = 0; id < state.range(0); ++id) {
        crowded.contacts.push_back(
            Contact{id, TouchPhase::touching, 0.5f, 0.5f, 0, 0, 0.5f, 9, 7, 0});
    }
    const TouchFrame lifted{1.01, 2, {}};
    for (auto _ : state) {
        ContactTracker tracker;
        tracker.ingest(crowded);
        tracker.ingest(lifted);
        benchmark::DoNotOptimize(tracker.tracks().size());
    }
}
BENCHMARK(BM_TrackerCrowdedFrame)->Arg(1 << 16)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clickvane
