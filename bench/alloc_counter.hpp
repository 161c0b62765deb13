#pragma once

// Counts heap allocations made by this process, so benchmarks can report
// allocations per iteration as a counter.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace clickvane::bench {

/// Allocations made so far by every thread.
uint64_t allocationCount();

/// Runs the benchmark loop body and reports "allocs/iter".
template <typename Body>
void runCountingAllocations(benchmark::State& state, Body&& body) {
    const uint64_t before = allocationCount();
    for (auto _ : state)
        body();
    state.counters["allocs/iter"] =
        benchmark::Counter(double(allocationCount() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace clickvane::bench
