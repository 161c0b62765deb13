#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace clickvane {

/// How much longer the temporary file's name is than the target's: a leading
/// "." and a trailing ".XXXXXX". A target whose name is longer than the file
/// name limit minus this cannot be written.
inline constexpr std::size_t kTemporaryNameOverhead = 8;

/// Replaces the file at `path` with one holding `bytes` and permissions
/// `mode`: the bytes go to a hidden temporary file in the same folder, reach
/// the disk, and then replace the file by renaming, so a failure at any point
/// (a full disk, a crash) leaves the earlier file whole and no torn one.
/// Returns 0 or the errno of the step that failed; the folder must exist.
int writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

/// Makes a rename or removal in `folder` durable. Best effort: the change
/// itself has already happened.
void syncFolder(const std::filesystem::path& folder);

}  // namespace clickvane
