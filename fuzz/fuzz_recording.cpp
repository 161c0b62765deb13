// A recording file, as learn mode and clickvane-replay read it, replayed the
// way the evaluator and the trainer replay sessions.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "touch_engine/click_classifier.hpp"
#include "touch_engine/evaluator.hpp"
#include "touch_engine/json/json.hpp"
#include "touch_engine/recording.hpp"

using namespace clickvane;

namespace {

/// A model that is always consulted, so replay runs the model step too.
ClickClassifier classifier() {
    ClickClassifier::Config config;
    config.minMargin = 2;  // the rules never decide
    ClickModel model;
    model.mean.assign(16, 0.5);
    model.scale.assign(16, 1);
    model.weights.assign(16, 0.25);
    config.model = model;
    return ClickClassifier(config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session session;
    try {
        session = Recording::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const json::DecodeError&) {
        return 0;
    }
    static const ClickClassifier withModel = classifier();
    Evaluator::evaluate(session, ContactTracker::Config{}, withModel);
    Evaluator::evaluate(session, ContactTracker::Config{}, ClickClassifier{});

    // What was read is written back and reads the same.
    std::string text;
    try {
        for (const RecordLine& line : session)
            text += Recording::encodeLine(line);
    } catch (const json::EncodeError&) {
        return 0;  // a date outside the years that can be written
    }
    if (Recording::parse(text) != session) std::abort();
    return 0;
}
