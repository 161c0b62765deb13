/*
 * Checks how settings are loaded from and saved to a preferences store that holds a current and an
 * earlier entry. Load reads the current entry first; if that is absent or fails to decode as a
 * whole, it tries the earlier one, resets its classifier, writes the result as current and then
 * removes the earlier entry. Defaults are the last resort and are not written. The tests fill an
 * in-memory store, call load or save, and compare both the returned settings and the entries left
 * behind.
 */
#include "core/settings_store.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json/settings_json.hpp"
#include "settings_printer.hpp"

namespace clickvane {
namespace {

constexpr std::string_view kCurrent = "settings.v2";
constexpr std::string_view kLegacy = "settings.v1";

std::string encode(const Settings& settings) {
    return SettingsDocument::encode(settings).value();
}

// Mixes values that migration must keep (swapButtons, fallback, lowThreshold) with classifier
// values it must drop, so both halves of the rule can be seen.
Settings trained() {
    Settings settings;
    settings.click.swapButtons = true;
    settings.click.fallback = AmbiguousFallback::left;
    settings.click.classifier.splitX = 0.45f;
    settings.click.classifier.useModel = false;
    settings.click.classifier.model = ClickModel{{"x"}, {0.5}, {2}, {1.5}, -0.25, "report", 12};
    settings.battery.lowThreshold = 25;
    return settings;
}

Settings migrated(Settings settings) {
    settings.click.classifier = {};
    return settings;
}

/// Keeps what it holds but cannot write.
class ReadOnlyStore : public InMemoryPreferencesStore {
  public:
    // Only writing is overridden. Reads still reach the entries held by the base class.
    bool setData(std::string_view, std::string_view) override { return false; }
};

TEST(SettingsStore, NothingStoredLoadsTheDefaultsAndWritesNothing) {
    InMemoryPreferencesStore store;
    EXPECT_EQ(SettingsStore::load(store), Settings());
    EXPECT_EQ(store.data(kCurrent), std::nullopt);
}

TEST(SettingsStore, SaveWritesTheDocumentAndLoadReadsItBack) {
    InMemoryPreferencesStore store;
    store.setData(kLegacy, "left alone");
    SettingsStore::save(trained(), store);
    EXPECT_EQ(store.data(kCurrent), encode(trained()));
    EXPECT_EQ(SettingsStore::load(store), trained());
    EXPECT_EQ(store.data(kLegacy), "left alone");
}

TEST(SettingsStore, AValueWithoutJsonFormLeavesThePreviousEntry) {
    InMemoryPreferencesStore store;
    SettingsStore::save(trained(), store);
    Settings broken = trained();
    // NaN cannot be written in JSON, so there is no document to store, and save must not replace
    // the good entry with nothing.
    broken.click.tracker.staleTimeout = NAN;
    SettingsStore::save(broken, store);
    EXPECT_EQ(store.data(kCurrent), encode(trained()));
}

TEST(SettingsStore, MigratesTheEarlierEntryWithAFreshClassifier) {
    InMemoryPreferencesStore store;
    store.setData(kLegacy, encode(trained()));
    Settings loaded = SettingsStore::load(store);
    EXPECT_EQ(loaded, migrated(trained()));
    EXPECT_TRUE(loaded.click.swapButtons);
    EXPECT_FALSE(loaded.click.classifier.model);
    EXPECT_EQ(store.data(kCurrent), encode(loaded));
    EXPECT_EQ(store.data(kLegacy), std::nullopt);
    // The earlier entry is gone by now, so this second load can succeed only from the migrated
    // copy.
    EXPECT_EQ(SettingsStore::load(store), loaded);
}

TEST(SettingsStore, ADocumentThatFailsAsAWholeFallsBackToTheEarlierEntry) {
    // The first text is not JSON at all; the second is valid JSON whose top-level enabled has the
    // wrong type. Both count as a failed document.
    for (const char* damaged : {"not json", R"({"enabled":"yes"})"}) {
        InMemoryPreferencesStore store;
        store.setData(kCurrent, damaged);
        store.setData(kLegacy, encode(trained()));
        EXPECT_EQ(SettingsStore::load(store), migrated(trained())) << damaged;
        EXPECT_EQ(store.data(kCurrent), encode(migrated(trained()))) << damaged;
        EXPECT_EQ(store.data(kLegacy), std::nullopt) << damaged;
    }
}

TEST(SettingsStore, AnUndecodableDocumentIsLeftUntouched) {
    InMemoryPreferencesStore store;
    store.setData(kCurrent, "{");
    store.setData(kLegacy, "[]");
    EXPECT_EQ(SettingsStore::load(store), Settings());
    EXPECT_EQ(store.data(kCurrent), "{");
    EXPECT_EQ(store.data(kLegacy), "[]");
}

// A damaged section is not a failed document: no migration.
TEST(SettingsStore, ADamagedSectionDoesNotMigrate) {
    InMemoryPreferencesStore store;
    store.setData(kCurrent, R"({"battery":{"lowThreshold":"x"},"enabled":false})");
    store.setData(kLegacy, encode(trained()));
    // The battery section falls back to its defaults, while enabled keeps the stored false.
    Settings expected;
    expected.enabled = false;
    EXPECT_EQ(SettingsStore::load(store), expected);
    EXPECT_EQ(store.data(kLegacy), encode(trained()));
}

// The earlier entry is the only copy of the user's settings until the new one
// has been written.
TEST(SettingsStore, AMigrationThatCannotWriteKeepsTheEarlierEntry) {
    ReadOnlyStore store;
    // The qualified call bypasses the override that refuses writes, which is how the earlier entry
    // gets into this store.
    store.InMemoryPreferencesStore::setData(kLegacy, encode(trained()));
    EXPECT_EQ(SettingsStore::load(store), migrated(trained()));
    EXPECT_EQ(store.data(kLegacy), encode(trained()));
}

}  // namespace
}  // namespace clickvane
