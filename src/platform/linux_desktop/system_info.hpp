#pragma once

// What the desktop and the system say about themselves.

#include <filesystem>
#include <optional>
#include <string>

namespace clickvane {

/// The distribution's PRETTY_NAME and the kernel release, e.g. "Debian GNU/Linux
/// 12 (bookworm), Linux 6.1.0-18-amd64". `osRelease` is tried before
/// /usr/lib/os-release.
std::string osDescription(const std::filesystem::path& osRelease = "/etc/os-release");

/// The PRETTY_NAME value of an os-release text, unquoted; empty when missing.
std::string prettyName(const std::string& osReleaseText);

/// Where learn mode keeps its recordings: `<data home>/Clickvane/recordings`,
/// the data home being XDG_DATA_HOME or else `<home>/.local/share` (relative or
/// empty values do not count). None when neither is usable.
std::optional<std::filesystem::path> recordingsFolder(const char* xdgDataHome, const char* home);

/// The desktop's double-click interval in seconds: KDE's setting, else GNOME's,
/// else the 0.4 s both default to.
double desktopDoubleClickInterval();

}  // namespace clickvane
