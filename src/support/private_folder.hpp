#pragma once

// Folders and files of the user's own that other users must not reach.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace clickvane {

/// Creates `folder` and any missing parents, each one it makes private to the
/// user (mode 0700); folders that exist already are left as they are.
/// Returns 0 or the errno of the step that failed.
int makeFolders(const std::filesystem::path& folder);

/// Makes `folder` (mode 0700) unless it exists, then checks it the way a
/// folder in a place every user can write to (/tmp) must be checked: a real
/// folder, not a symbolic link, owned by this user, with no access for anyone
/// else. Returns nothing when the folder is fit for the user's files, else why
/// it is not ("/tmp/x is owned by uid 65534").
std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder);

/// `<base>/<name>-<uid>`: a folder name that cannot be another user's.
std::filesystem::path perUserFolder(const std::filesystem::path& base, const std::string& name);

/// The user's home: HOME when it is an absolute path, else the one the user
/// database gives. None when neither does.
std::optional<std::filesystem::path> userHome();

/// Opens one of the user's own files for reading without waiting (a FIFO or a
/// device in its place must not hang the caller) and without following a
/// final symbolic link when `followLink` is false. Returns the descriptor, or
/// -1 with errno set: anything but a regular file is refused with EINVAL, a
/// file another user owns with EPERM.
int openRegularFile(const std::filesystem::path& path, bool followLink = true);

/// The whole of a regular file of at most `limit` bytes, opened as
/// `openRegularFile` does. Returns 0 or the errno of what failed (EFBIG when
/// it is larger); `out` is left alone on failure.
int readRegularFile(const std::filesystem::path& path, std::string& out, std::size_t limit,
                    bool followLink = true);

}  // namespace clickvane
