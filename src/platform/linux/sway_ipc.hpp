#pragma once

// Commands to sway over its IPC socket (`$SWAYSOCK`), in the protocol it shares with i3: the
// "i3-ipc" magic, the payload's length and the message type as native 32-bit integers, then the
// payload; the reply comes back framed the same way, its payload JSON.

#include <optional>
#include <string>
#include <string_view>

namespace clickvane::SwayIpc {

/// Runs `command` ("workspace next") on the sway listening at `socketPath`. Nothing when sway
/// ran it; otherwise what went wrong, for a person to read. Gives up on a sway that has not
/// answered within `timeoutMilliseconds`.
std::optional<std::string> runCommand(const std::string& socketPath, std::string_view command,
                                      int timeoutMilliseconds);

/// Whether a RUN_COMMAND reply (`[{"success": true}]`, one object per command) says every
/// command succeeded.
bool allSucceeded(std::string_view reply);

}  // namespace clickvane::SwayIpc
