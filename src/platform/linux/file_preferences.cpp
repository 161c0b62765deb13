/*
 * Keeps each preferences entry as a file of its own in a per-user folder, located from environment
 * settings. Reading, writing and removing all get their path from fileFor, which throws on an
 * unsuitable key before the disk is touched. Disk failures don't throw here: they come back as
 * nullopt or false, and removal reports nothing.
 */
#include "platform/linux/file_preferences.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/atomic_file.hpp"
#include "support/private_folder.hpp"

namespace clickvane {

namespace {

constexpr std::string_view kAppFolder = "Clickvane";
constexpr std::string_view kExtension = ".json";

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

}  // namespace

std::optional<std::filesystem::path> preferencesFolder(const char* xdgConfigHome,
                                                       const char* home) {
    // A relative or empty value counts as unset: "conf" with home /home/u gives
    // /home/u/.config/Clickvane.
    if (isAbsolute(xdgConfigHome)) return std::filesystem::path(xdgConfigHome) / kAppFolder;
    if (isAbsolute(home)) return std::filesystem::path(home) / ".config" / kAppFolder;
    return std::nullopt;
}

std::optional<std::filesystem::path> defaultPreferencesFolder() {
    const std::optional<std::filesystem::path> home = userHome();
    return preferencesFolder(std::getenv("XDG_CONFIG_HOME"), home ? home->c_str() : nullptr);
}

std::filesystem::path FilePreferencesStore::fileFor(std::string_view key) const {
    // A slash would lead out of the folder itself, and a NUL would cut the path short in system
    // calls. The explicit length 2 keeps that NUL in the searched set.
    bool plain = !key.empty() && key.front() != '.' &&
                 key.find_first_of(std::string_view("/\0", 2)) == key.npos;
    if (!plain)
        throw std::invalid_argument("preferences key \"" + std::string(key) +
                                    "\" is not a plain name");
    if (key.size() > kMaxKeyLength)
        throw std::invalid_argument("preferences key \"" + std::string(key) + "\" is longer than " +
                                    std::to_string(kMaxKeyLength) + " bytes");
    return folder_ / (std::string(key) + std::string(kExtension));
}

std::optional<std::string> FilePreferencesStore::data(std::string_view key) const {
    // Non-blocking, so that a FIFO in the folder cannot hang the reader.
    std::string bytes;
    if (readRegularFile(fileFor(key), bytes, kMaxEntryBytes) != 0) return std::nullopt;
    return bytes;
}

bool FilePreferencesStore::setData(std::string_view key, std::string_view bytes) {
    // Built before makeFolders, so a bad key throws without creating any folder.
    std::filesystem::path target = fileFor(key);
    return makeFolders(folder_) == 0 && writeFileAtomically(target, bytes, 0600) == 0;
}

void FilePreferencesStore::remove(std::string_view key) {
    // Unlinking changes the folder, not the file, so the folder is what needs syncing.
    if (::unlink(fileFor(key).c_str()) == 0) syncFolder(folder_);
}

}  // namespace clickvane
