#include <benchmark/benchmark.h>

#include <filesystem>

#include "alloc_counter.hpp"
#include "core/tap_health_log.hpp"

namespace clickvane {
namespace {

// What the tap reports after every button event on the real clocks: a quick, punctual click, so
// no line is written.
void BM_TapHealthReport(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "clickvane-bench-tap-health";
    {
        TapHealthLog log(folder / "tap-health.log");
        bench::runCountingAllocations(state, [&] {
            const uint64_t start = log.nowTicks();
            log.recordClick(start - 2'000'000, start, log.nowTicks(), "left down");
        });
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TapHealthReport);

}  // namespace
}  // namespace clickvane
