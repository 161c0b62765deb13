// The engine's configuration and model files, as clickvane-replay reads them
// (--classifier, --tracker) and as the settings document nests them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "touch_engine/json/engine_json.hpp"

using namespace clickvane;

namespace {

/// Reads `text` as a `T`; what reads is written back and reads the same.
template <typename T>
void roundTrip(std::string_view text) {
    T value;
    try {
        value = json::fromJson<T>(text);
    } catch (const json::DecodeError&) {
        return;
    }
    if (json::fromJson<T>(json::toJson(value)) != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<ClickClassifier::Config>(text);
    roundTrip<ContactTracker::Config>(text);
    roundTrip<ClickModel>(text);
    return 0;
}
