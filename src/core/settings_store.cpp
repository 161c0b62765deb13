#include "core/settings_store.hpp"

#include "core/json/settings_json.hpp"

namespace clickvane::SettingsStore {

namespace {

std::optional<Settings> decodeEntry(const PreferencesStore& store, std::string_view key) {
    std::optional<std::string> bytes = store.data(key);
    if (!bytes) return std::nullopt;
    return SettingsDocument::decode(*bytes);
}

/// True when the document was written.
bool writeDocument(const Settings& settings, PreferencesStore& store) {
    std::optional<std::string> document = SettingsDocument::encode(settings);
    return document && store.setData(currentKey, *document);
}

}  // namespace

Settings load(PreferencesStore& store) {
    if (auto current = decodeEntry(store, currentKey)) return *current;
    std::optional<Settings> legacy = decodeEntry(store, legacyKey);
    if (!legacy) return Settings{};
    // Earlier classifier tunings and models do not carry over.
    legacy->click.classifier = ClickClassifier::Config{};
    // The earlier entry is the only copy until the new one is written.
    if (writeDocument(*legacy, store)) store.remove(legacyKey);
    return *legacy;
}

void save(const Settings& settings, PreferencesStore& store) {
    writeDocument(settings, store);
}

}  // namespace clickvane::SettingsStore
