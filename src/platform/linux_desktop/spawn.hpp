#pragma once

// Starting helper programs the desktop provides, without a shell.

#include <optional>
#include <string>
#include <vector>

namespace clickvane {

/// Starts `arguments[0]` (looked up in PATH) with exactly these arguments and
/// returns at once; the child is reaped when it ends. The error's description
/// when it could not be started.
std::optional<std::string> spawnDetached(const std::vector<std::string>& arguments);

}  // namespace clickvane
