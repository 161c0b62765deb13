#include <benchmark/benchmark.h>

#include <algorithm>

#include "synth/session_synth.hpp"
#include "touch_engine/json/validator.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane {
namespace {

const Session& largeSession() {
    static const Session session = synth::synthesizeSession({.seed = 42, .clicks = 1230});
    return session;
}

// About 50 MB, the size of a long learn-mode session.
void BM_ParseRecording(benchmark::State& state) {
    static const std::string text = synth::sessionText(largeSession());
    for (auto _ : state) {
        Session session = Recording::parse(text);
        benchmark::DoNotOptimize(session.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseRecording)->Unit(benchmark::kMillisecond);

// The syntax check alone, line by line as the parser runs it: the part of
// BM_ParseRecording that makes reading malformed text safe.
void BM_CheckRecordingSyntax(benchmark::State& state) {
    static const std::string text = synth::sessionText(largeSession());
    for (auto _ : state) {
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            benchmark::DoNotOptimize(
                json::checkSyntax(std::string_view(text).substr(start, end - start)));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckRecordingSyntax)->Unit(benchmark::kMillisecond);

// Encoding one frame line as the writer does for every frame (no file write).
void BM_WriteFrameLine(benchmark::State& state) {
    const Session& session = largeSession();
    auto threeFingers = std::find_if(session.begin(), session.end(), [](const RecordLine& line) {
        return line.frame && line.frame->contacts.size() == 3;
    });
    RecordLine line(*threeFingers->frame);
    for (auto _ : state) {
        std::string text = Recording::encodeLine(line);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteFrameLine);

}  // namespace
}  // namespace clickvane
