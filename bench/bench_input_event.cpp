/*
 * Measures reading and rewriting the fields of one scroll record, without a tap or a host around
 * it. A prepared event is copied in each iteration, its flags are read, and its fixed-point, point
 * and line deltas on both axes are multiplied by 2.5.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <tuple>

#include "alloc_counter.hpp"
#include "core/input_event.hpp"

namespace clickvane {
namespace {

// Sets deltas for axis 1 only; those of axis 2 keep their defaults, yet the rewrite handles them
// all the same.
InputEvent scrollEvent() {
    InputEvent event;
    event.type = EventType::scrollWheel;
    event.location = {640, 400};
    event.timestamp = 1'000'000'000;
    event.setIntegerField(IntegerField::continuous, 1);
    event.setIntegerField(IntegerField::scrollPhase, 2);
    event.setDoubleField(DoubleField::fixedPointDeltaAxis1, 1.5);
    event.setIntegerField(IntegerField::pointDeltaAxis1, 15);
    event.setIntegerField(IntegerField::lineDeltaAxis1, 1);
    return event;
}

// What the tap does to every scroll: take the event as delivered, read its
// flags and rewrite the six deltas.
void BM_ScrollEventRewrite(benchmark::State& state) {
    const InputEvent delivered = scrollEvent();
    bench::runCountingAllocations(state, [&] {
        // A fresh copy keeps the factor from compounding: 1.5 becomes 3.75 every time, not 9.375
        // on the second pass.
        InputEvent event = delivered;
        // Makes the compiler treat the copy as changed, so it cannot work out the fields below in
        // advance.
        benchmark::DoNotOptimize(event);
        // Leaves just this call of the lambda, not the benchmark; the prepared event has 1 here
        // and goes on.
        if (event.integerField(IntegerField::continuous) == 0) return;
        benchmark::DoNotOptimize(event.integerField(IntegerField::scrollPhase) +
                                 event.integerField(IntegerField::momentumPhase));
        for (auto [fixed, point, line] : {
                 std::tuple{DoubleField::fixedPointDeltaAxis1, IntegerField::pointDeltaAxis1,
                            IntegerField::lineDeltaAxis1},
                 std::tuple{DoubleField::fixedPointDeltaAxis2, IntegerField::pointDeltaAxis2,
                            IntegerField::lineDeltaAxis2},
             }) {
            event.setDoubleField(fixed, event.doubleField(fixed) * 2.5);
            // llround rounds halves away from zero: 15 * 2.5 = 37.5 becomes 38, and the line delta
            // 1 becomes 3.
            event.setIntegerField(point, std::llround(double(event.integerField(point)) * 2.5));
            event.setIntegerField(line, std::llround(double(event.integerField(line)) * 2.5));
        }
        benchmark::DoNotOptimize(event);
    });
}
BENCHMARK(BM_ScrollEventRewrite);

}  // namespace
}  // namespace clickvane
