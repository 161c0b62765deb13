#pragma once

// What the desktop and the system say about themselves.

#include <filesystem>
#include <string>

namespace clickvane {

/// The distribution's PRETTY_NAME and the kernel release, e.g. "Debian GNU/Linux
/// 12 (bookworm), Linux 6.1.0-18-amd64". `osRelease` is tried before
/// /usr/lib/os-release.
std::string osDescription(const std::filesystem::path& osRelease = "/etc/os-release");

/// The PRETTY_NAME value of an os-release text, unquoted; empty when missing.
std::string prettyName(const std::string& osReleaseText);

/// The desktop's double-click interval in seconds: KDE's setting, else GNOME's,
/// else the 0.4 s both default to.
double desktopDoubleClickInterval();

}  // namespace clickvane
