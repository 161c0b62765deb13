// The settings document, read at every start of the application.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/settings_json.hpp"

using namespace clickvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto decoded =
        SettingsDocument::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded) return 0;
    // Whatever decodes survives its own save.
    const auto saved = SettingsDocument::encode(*decoded);
    if (!saved || SettingsDocument::decode(*saved) != decoded) std::abort();
    return 0;
}
