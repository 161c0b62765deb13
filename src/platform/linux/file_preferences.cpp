#include "platform/linux/file_preferences.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/atomic_file.hpp"
#include "support/read_all.hpp"

namespace clickvane {

namespace {

constexpr std::string_view kAppFolder = "Clickvane";
constexpr std::string_view kExtension = ".json";

/// Owns a file descriptor; `close` reports what closing says, which matters
/// for a file just written.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0) return true;
        int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

  private:
    int fd_;
};

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

/// Creates the folder and its missing parents, each private to the user.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> preferencesFolder(const char* xdgConfigHome,
                                                       const char* home) {
    if (isAbsolute(xdgConfigHome)) return std::filesystem::path(xdgConfigHome) / kAppFolder;
    if (isAbsolute(home)) return std::filesystem::path(home) / ".config" / kAppFolder;
    return std::nullopt;
}

std::optional<std::filesystem::path> defaultPreferencesFolder() {
    const char* home = std::getenv("HOME");
    if (!isAbsolute(home)) {
        // Read once at start-up on the main thread, so the static buffer is safe.
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    return preferencesFolder(std::getenv("XDG_CONFIG_HOME"), home);
}

std::filesystem::path FilePreferencesStore::fileFor(std::string_view key) const {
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
    FileDescriptor fd(::open(fileFor(key).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    if (readAll(fd.get(), bytes, kMaxEntryBytes) != 0) return std::nullopt;
    return bytes;
}

bool FilePreferencesStore::setData(std::string_view key, std::string_view bytes) {
    std::filesystem::path target = fileFor(key);
    return makeFolders(folder_) && writeFileAtomically(target, bytes, 0600) == 0;
}

void FilePreferencesStore::remove(std::string_view key) {
    if (::unlink(fileFor(key).c_str()) == 0) syncFolder(folder_);
}

}  // namespace clickvane
