// The preferences store: any key a caller may pass, any bytes in an entry,
// and the settings loaded from whatever the entries hold.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/settings_store.hpp"
#include "platform/linux/file_preferences.hpp"

using namespace clickvane;

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern) / "Clickvane";
    }();
    return path;
}

}  // namespace

// The input is a key, a NUL, and the bytes of an entry; without a NUL it is
// all entry. The entry is stored under the key and under the settings keys.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view key = split == input.npos ? "entry" : input.substr(0, split);
    const std::string_view bytes = split == input.npos ? input : input.substr(split + 1);

    FilePreferencesStore store(folder());
    try {
        if (store.setData(key, bytes) && store.data(key) != bytes) std::abort();
        store.remove(key);
    } catch (const std::invalid_argument&) {
        // Not a key this store can hold.
    }
    store.setData(SettingsStore::currentKey, bytes);
    store.setData(SettingsStore::legacyKey, bytes);
    SettingsStore::load(store);
    return 0;
}
