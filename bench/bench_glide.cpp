#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "platform/linux/glide.hpp"

namespace clickvane {
namespace {

// One step of a glide, as the tap's timer takes it every frame: a fast flick forwards, started
// again from its lift whenever it has run out.
void BM_GlideStep(benchmark::State& state) {
    const std::optional<Glide> flick = Glide::afterLift({6000, 0}, 1.0 / 90);
    if (!flick) {
        state.SkipWithError("a fast flick should glide");
        return;
    }
    Glide glide = *flick;
    bench::runCountingAllocations(state, [&] {
        std::optional<WheelVector> step = glide.next();
        if (!step) {
            glide = *flick;
            step = glide.next();
        }
        benchmark::DoNotOptimize(step);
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
