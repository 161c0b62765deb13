#pragma once

// The clickvane-replay command line: evaluate a configuration against recorded
// sessions, train a model on them, show each click's decision, or write a
// synthetic session.

#include <ostream>
#include <span>
#include <string>

namespace clickvane::replay {

/// Exit statuses.
inline constexpr int exitOk = 0;
inline constexpr int exitIncomplete =
    1;                               // ran, but some input was unreadable or the output not written
inline constexpr int exitUsage = 2;  // bad arguments or a bad configuration file; nothing ran

/// Runs one command line (the arguments after the program name). Results go
/// to `out` and nothing else does; diagnostics go to `err`.
int runReplay(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace clickvane::replay
