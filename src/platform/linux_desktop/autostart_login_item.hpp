#pragma once

// Launch at login as an XDG autostart entry, "<appId>.desktop" in the user's
// autostart folder. An entry the system installed for everyone is overridden
// by one in the user's folder that hides it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_services.hpp"

namespace clickvane {

/// `<config home>/autostart` from XDG_CONFIG_HOME and HOME (either may be null).
std::optional<std::filesystem::path> autostartFolder(const char* xdgConfigHome, const char* home);
/// The `autostart` folders of XDG_CONFIG_DIRS (default /etc/xdg), most important first.
std::vector<std::filesystem::path> systemAutostartFolders(const char* xdgConfigDirs);

class AutostartLoginItem final : public LoginItem {
  public:
    /// `executable` is what the entry runs.
    AutostartLoginItem(std::optional<std::filesystem::path> folder,
                       std::vector<std::filesystem::path> systemFolders, const std::string& appId,
                       std::filesystem::path executable);

    /// The entry in force exists and is neither hidden nor switched off.
    bool isEnabled() const override;
    std::optional<std::string> setEnabled(bool enabled) override;

    /// The text of the entry that starts `executable`.
    static std::string entryText(const std::string& appId, const std::filesystem::path& executable);

  private:
    /// The user's entry, else the first system one; none when there is none.
    std::optional<std::filesystem::path> entryInForce() const;
    std::optional<std::string> write(const std::string& text) const;

    std::optional<std::filesystem::path> folder_;
    std::vector<std::filesystem::path> systemFolders_;
    std::string fileName_;
    std::string appId_;
    std::filesystem::path executable_;
};

}  // namespace clickvane
