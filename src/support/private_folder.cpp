/*
 * Creates folders and opens files that must belong to the current user, and finds that user's
 * home. Folders are made with mode 0700, and the private one is inspected after creation because
 * it may have existed before. Files are opened first and then checked through the descriptor, so
 * the file checked is the file read.
 */
#include "support/private_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/read_all.hpp"

namespace clickvane {

// Creates each level in turn: "a/b" makes "a", then "a/b". Levels that exist already are accepted
// and keep their permissions.
int makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder) {
    const std::string name = folder.string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + name + ": " + std::strerror(errno);
    // lstat, not stat: a symbolic link planted under our name would lead
    // wherever its owner wants.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return "cannot inspect " + name + ": " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return name + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    if (info.st_uid != ::getuid()) return name + " is owned by uid " + std::to_string(info.st_uid);
    // Any group or other permission bit is refused: 0750 leaves 050 under the mask, while 0700
    // leaves 0.
    if ((info.st_mode & 077) != 0) return name + " is open to other users";
    return std::nullopt;
}

std::filesystem::path perUserFolder(const std::filesystem::path& base, const std::string& name) {
    return base / (name + "-" + std::to_string(::getuid()));
}

std::optional<std::filesystem::path> userHome() {
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME falls through to the user database.
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        entry.pw_dir == nullptr || entry.pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into `buffer`, so the path copies it before the buffer is freed.
    return std::filesystem::path(entry.pw_dir);
}

// Returns a descriptor the caller must close, or -1 with errno set.
int openRegularFile(const std::filesystem::path& path, bool followLink) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the type
    // check below then rejects it.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    } else if (info.st_uid != ::getuid()) {
        error = EPERM;  // planted by someone else: not the user's to read
    }
    if (error == 0) return fd;
    ::close(fd);
    // Set after close(), which may change errno itself.
    errno = error;
    return -1;
}

int readRegularFile(const std::filesystem::path& path, std::string& out, std::size_t limit,
                    bool followLink) {
    const int fd = openRegularFile(path, followLink);
    if (fd < 0) return errno;
    std::string content;
    const int error = readAll(fd, content, limit);
    ::close(fd);
    // `out` is replaced only on success; after an error it keeps its earlier content.
    if (error == 0) out = std::move(content);
    return error;
}

}  // namespace clickvane
