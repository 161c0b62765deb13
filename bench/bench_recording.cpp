#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <string_view>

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
const std::string& largeSessionText() {
    static const std::string text = synth::sessionText(largeSession());
    return text;
}

void reportSize(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseRecording(benchmark::State& state) {
    const std::string& text = largeSessionText();
    for (auto _ : state) {
        Session session = Recording::parse(text);
        benchmark::DoNotOptimize(session.data());
    }
    reportSize(state, text.size());
}
BENCHMARK(BM_ParseRecording)->Unit(benchmark::kMillisecond);

// Reads every member of a value and builds nothing.
void visit(simdjson::ondemand::value value) {
    switch (value.type().value()) {
        case simdjson::ondemand::json_type::object:
            for (auto field : value.get_object()) {
                benchmark::DoNotOptimize(field.unescaped_key().value());
                visit(field.value());
            }
            break;
        case simdjson::ondemand::json_type::array:
            for (auto element : value.get_array())
                visit(element.value());
            break;
        case simdjson::ondemand::json_type::number:
            benchmark::DoNotOptimize(value.get_number().value());
            break;
        case simdjson::ondemand::json_type::string:
            benchmark::DoNotOptimize(value.get_string().value());
            break;
        case simdjson::ondemand::json_type::boolean:
            benchmark::DoNotOptimize(value.get_bool().value());
            break;
        case simdjson::ondemand::json_type::null:
            benchmark::DoNotOptimize(value.is_null().value());
            break;
    }
}

// The yardstick for BM_ParseRecording on whatever machine runs it: simdjson alone on the same
// text, with the validation a recording gets (each line's syntax checked before On-Demand reads
// it), every member visited, nothing built.
void BM_ParseRecordingSimdjsonOnly(benchmark::State& state) {
    const simdjson::padded_string text(largeSessionText());
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::string_view rest(text.data(), text.size());
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            const char* line = rest.data();
            const size_t readable =
                text.size() - size_t(line - text.data()) + simdjson::SIMDJSON_PADDING;
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (end == 0) continue;
            json::checkSyntax(std::string_view(line, end));
            auto document = parser.iterate(simdjson::padded_string_view(line, end, readable));
            for (auto field : document.get_object()) {
                benchmark::DoNotOptimize(field.unescaped_key().value());
                visit(field.value());
            }
        }
    }
    reportSize(state, text.size());
}
BENCHMARK(BM_ParseRecordingSimdjsonOnly)->Unit(benchmark::kMillisecond);

// The syntax check alone, line by line as the parser runs it: the part of
// BM_ParseRecording that makes reading malformed text safe.
void BM_CheckRecordingSyntax(benchmark::State& state) {
    const std::string& text = largeSessionText();
    for (auto _ : state) {
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            benchmark::DoNotOptimize(
                json::checkSyntax(std::string_view(text).substr(start, end - start)));
        }
    }
    reportSize(state, text.size());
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
