#pragma once

// Loads and saves the settings document in the user's preferences.

#include <string_view>

#include "core/preferences_store.hpp"
#include "core/settings.hpp"

namespace clickvane::SettingsStore {

/// The entry the document lives under.
inline constexpr std::string_view currentKey = "settings.v2";
/// The earlier entry, read once and migrated.
inline constexpr std::string_view legacyKey = "settings.v1";

/// The stored settings; never fails. A document that fails as a whole falls
/// back to the earlier entry, migrated with a fresh classifier configuration,
/// and then to the defaults. Writes only when it migrates.
Settings load(PreferencesStore& store);

/// Writes the document under the current key. A value with no JSON form, or a
/// store that cannot write, leaves the previous entry in place, unreported.
void save(const Settings& settings, PreferencesStore& store);

}  // namespace clickvane::SettingsStore
