#pragma once

// The user's persistent preferences: byte blocks under text keys.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace clickvane {

class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;

    /// The bytes stored under `key`; none when there is no entry or it cannot be read.
    virtual std::optional<std::string> data(std::string_view key) const = 0;
    /// Stores `bytes` under `key`, replacing any earlier entry. False when
    /// nothing could be stored; the earlier entry is then still in place.
    virtual bool setData(std::string_view key, std::string_view bytes) = 0;
    /// Removes the entry under `key`, if any.
    virtual void remove(std::string_view key) = 0;
};

/// Keeps the entries in memory only; for tests and tools.
class InMemoryPreferencesStore : public PreferencesStore {
  public:
    std::optional<std::string> data(std::string_view key) const override {
        auto entry = entries_.find(key);
        if (entry == entries_.end()) return std::nullopt;
        return entry->second;
    }

    bool setData(std::string_view key, std::string_view bytes) override {
        entries_.insert_or_assign(std::string(key), std::string(bytes));
        return true;
    }

    void remove(std::string_view key) override {
        auto entry = entries_.find(key);
        if (entry != entries_.end()) entries_.erase(entry);
    }

  private:
    std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace clickvane
