#include "platform/linux_desktop/autostart_login_item.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "platform/linux/file_preferences.hpp"
#include "support/atomic_file.hpp"
#include "support/private_folder.hpp"

namespace clickvane {

namespace {

constexpr std::size_t kMaxEntryBytes = 64 << 10;

/// The values of the main group's keys that decide whether an entry runs.
struct EntryKeys {
    bool hidden = false;
    bool switchedOff = false;
};

/// None when the entry cannot be read: a desktop entry is a few hundred bytes,
/// and anything but a small regular file (a FIFO would hang start-up) is not one.
std::optional<EntryKeys> readKeys(const std::filesystem::path& file) {
    std::string text;
    if (readRegularFile(file, text, kMaxEntryBytes) != 0) return std::nullopt;
    EntryKeys keys;
    std::istringstream in(text);
    std::string line;
    bool mainGroup = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            mainGroup = line == "[Desktop Entry]";
        } else if (mainGroup && line == "Hidden=true") {
            keys.hidden = true;
        } else if (mainGroup && line == "X-GNOME-Autostart-enabled=false") {
            keys.switchedOff = true;
        }
    }
    return keys;
}

/// One argument of an Exec line: quoted, with the characters quoting reserves escaped, and
/// then the backslashes and percent signs that the value syntax itself reserves.
std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::filesystem::path> autostartFolder(const char* xdgConfigHome, const char* home) {
    std::optional<std::filesystem::path> preferences = preferencesFolder(xdgConfigHome, home);
    if (!preferences) return std::nullopt;
    return preferences->parent_path() / "autostart";
}

std::vector<std::filesystem::path> systemAutostartFolders(const char* xdgConfigDirs) {
    std::vector<std::filesystem::path> folders;
    std::stringstream dirs(xdgConfigDirs && *xdgConfigDirs ? xdgConfigDirs : "/etc/xdg");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (std::filesystem::path(dir).is_absolute()) folders.push_back(dir + "/autostart");
    }
    return folders;
}

AutostartLoginItem::AutostartLoginItem(std::optional<std::filesystem::path> folder,
                                       std::vector<std::filesystem::path> systemFolders,
                                       const std::string& appId, std::filesystem::path executable)
    : folder_(std::move(folder)),
      systemFolders_(std::move(systemFolders)),
      fileName_(appId + ".desktop"),
      appId_(appId),
      executable_(std::move(executable)) {}

std::string AutostartLoginItem::entryText(const std::string& appId,
                                          const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Clickvane\n"
           "Comment=Magic Mouse clicks by the finger that pressed\n"
           "Exec=" +
           execArgument(executable.string()) +
           "\n"
           "Icon=" +
           appId +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"
           "X-KDE-autostart-after=panel\n"
           "X-LXQt-Need-Tray=true\n";
}

std::optional<std::filesystem::path> AutostartLoginItem::entryInForce() const {
    std::error_code ignored;
    if (folder_ && std::filesystem::exists(*folder_ / fileName_, ignored)) {
        return *folder_ / fileName_;
    }
    for (const std::filesystem::path& folder : systemFolders_) {
        if (std::filesystem::exists(folder / fileName_, ignored)) return folder / fileName_;
    }
    return std::nullopt;
}

bool AutostartLoginItem::isEnabled() const {
    std::optional<std::filesystem::path> entry = entryInForce();
    if (!entry) return false;
    std::optional<EntryKeys> keys = readKeys(*entry);
    return keys && !keys->hidden && !keys->switchedOff;
}

std::optional<std::string> AutostartLoginItem::setEnabled(bool enabled) {
    if (!folder_) return "no autostart folder: neither XDG_CONFIG_HOME nor HOME is usable";
    if (enabled) return write(entryText(appId_, executable_));
    std::filesystem::path mine = *folder_ / fileName_;
    std::error_code error;
    std::filesystem::remove(mine, error);
    if (error) return systemError("could not remove", mine, error.value());
    // An entry installed for everyone still runs unless the user's folder hides it.
    if (isEnabled())
        return write("[Desktop Entry]\nType=Application\nName=Clickvane\nHidden=true\n");
    return std::nullopt;
}

std::optional<std::string> AutostartLoginItem::write(const std::string& text) const {
    if (const int error = makeFolders(*folder_); error != 0)
        return systemError("could not create", *folder_, error);
    // A failed write leaves the old entry whole, and whatever lies in its place
    // (a link included) is replaced, never written through.
    std::filesystem::path entry = *folder_ / fileName_;
    if (const int error = writeFileAtomically(entry, text, 0644); error != 0)
        return systemError("could not write", entry, error);
    return std::nullopt;
}

}  // namespace clickvane
