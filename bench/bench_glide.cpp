#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "platform/linux/glide.hpp"

namespace clickvane {
namespace {

// One step of a glide as the tap's timer takes it every frame: the next step of a fast flick
// forwards as a momentum record, the glide started again from its lift whenever it has run out.
void BM_GlideStep(benchmark::State& state) {
    Glider lifted;
    uint64_t timestamp = 0;
    for (int i = 0; i < 18; ++i) {
        timestamp += 11'111'111;
        lifted.scrolled(timestamp, {60, 0});
    }
    lifted.lifted(timestamp);
    if (!lifted.active()) {
        state.SkipWithError("a fast flick should glide");
        return;
    }
    Glider glider = lifted;
    bench::runCountingAllocations(state, [&] {
        if (!glider.active()) glider = lifted;
        benchmark::DoNotOptimize(glider.due(*glider.deadline(), {}));
    });
}
BENCHMARK(BM_GlideStep);

// The lift: the finger's speed over the last 50 ms of a scroll at 90 frames a second.
void BM_LiftVelocity(benchmark::State& state) {
    LiftVelocity meter;
    uint64_t timestamp = 0;
    for (size_t i = 0; i < LiftVelocity::capacity; ++i) {
        timestamp += 11'111'111;
        meter.add(timestamp, {60, -4});
    }
    bench::runCountingAllocations(state, [&] {
        benchmark::DoNotOptimize(
            Glide::afterLift(meter.at(timestamp), meter.frameInterval(timestamp)));
    });
}
BENCHMARK(BM_LiftVelocity);

}  // namespace
}  // namespace clickvane
