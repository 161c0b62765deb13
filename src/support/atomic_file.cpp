/*
 * Replaces a file in one step by writing a temporary file beside it and renaming that over the
 * target. The first error skips the remaining steps, removes the temporary file and is returned.
 * After the rename the folder is synced too.
 */
#include "support/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace clickvane {

namespace {

// Returns 0 or an errno. A write may take only part of the bytes: if 6 of 10 are taken, the loop
// goes on with the other 4.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

}  // namespace

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // A hidden, unique name beside the target: a rename within one file
    // system is atomic, and a leftover from a crash is never taken for it.
    const std::filesystem::path folder = path.parent_path();
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temporary = (folder / name).string();
    // mkostemp writes the chosen name over the X characters, so the string must be modifiable and
    // is used again for the rename.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes);
    // mkostemp creates the file for its owner only; fchmod sets exactly `mode`, unaffected by the
    // umask.
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // A bare file name has an empty parent, which means the current folder.
    syncFolder(folder.empty() ? "." : folder);
    return 0;
}

}  // namespace clickvane
