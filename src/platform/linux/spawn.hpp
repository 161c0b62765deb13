#pragma once

// Starting other programs with an argument vector, never through a shell.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace clickvane {

/// A child started by `spawnDetached`.
struct Spawned {
    std::optional<pid_t> pid;  // none when it could not be started
    std::string error;         // why not, when it could not
};

/// Starts `argv[0]` (searched on PATH) with exactly `argv`, in a session of its own with default
/// signal handling, returns at once and reaps the child when it ends.
Spawned spawnDetached(const std::vector<std::string>& argv);

}  // namespace clickvane
