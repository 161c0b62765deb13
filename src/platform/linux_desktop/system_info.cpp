/*
 * Gathers a system description, the recordings folder and the double-click interval from files,
 * environment variables and a settings tool. Each lookup has a fallback: a second os-release file,
 * the home folder, or a default interval. The desktop readers return whole milliseconds or
 * nothing, and one shared step turns these into seconds.
 */
#include "platform/linux_desktop/system_info.hpp"

#include <sys/utsname.h>

#include <QProcess>
#include <QSettings>

#include <cstdlib>
#include <sstream>

#include "platform/linux/file_preferences.hpp"
#include "platform/linux_desktop/read_file.hpp"

namespace clickvane {

namespace {

/// Both KDE and GNOME (GTK) double-click after at most 400 ms unless told otherwise.
constexpr double defaultDoubleClickInterval = 0.4;
/// How long GNOME's settings tool may take to answer, ms.
constexpr int gsettingsTimeout = 500;

/// Shell-style unquoting as os-release values use it.
std::string unquoted(std::string value) {
    // Only a value that starts with a quote is changed; a lone quote character stays as it is.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'')) return value;
    char quote = value.front();
    std::string text;
    for (size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        // Inside double quotes a backslash is dropped and the next character kept, even a quote:
        // "a\"b" becomes a"b. Inside single quotes a backslash is ordinary text.
        if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

std::optional<double> seconds(std::optional<int> milliseconds) {
    // Zero and negative settings count as unset, so the caller's default applies; 400 gives 0.4.
    if (!milliseconds || *milliseconds <= 0) return std::nullopt;
    return *milliseconds / 1000.0;
}

/// KDE keeps it in kdeglobals, [KDE] DoubleClickInterval.
std::optional<int> kdeInterval() {
    // kdeglobals lies in the folder that holds this program's preferences folder, hence
    // parent_path() below.
    std::optional<std::filesystem::path> preferences =
        preferencesFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!preferences) return std::nullopt;
    QSettings kdeglobals(
        QString::fromStdString((preferences->parent_path() / "kdeglobals").string()),
        QSettings::IniFormat);
    bool ok = false;
    int value = kdeglobals.value("KDE/DoubleClickInterval").toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

/// GNOME answers "int32 400" or "400".
std::optional<int> gnomeInterval() {
    QProcess gsettings;
    gsettings.start("gsettings", {"get", "org.gnome.desktop.peripherals.mouse", "double-click"});
    // The wait also fails when the tool is not installed. After kill() a second wait collects the
    // process, so the calling thread can be held for about two timeouts, 1000 ms, in all.
    if (!gsettings.waitForFinished(gsettingsTimeout) || gsettings.exitCode() != 0) {
        gsettings.kill();
        gsettings.waitForFinished(gsettingsTimeout);
        return std::nullopt;
    }
    QString answer = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    bool ok = false;
    // The last space-separated field is the number in both forms: "int32 400" and "400" each give
    // 400.
    int value = answer.section(' ', -1).toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

std::string prettyName(const std::string& osReleaseText) {
    std::istringstream lines(osReleaseText);
    std::string line;
    while (std::getline(lines, line)) {
        // 12 is the length of "PRETTY_NAME="; the first such line wins.
        if (line.starts_with("PRETTY_NAME=")) return unquoted(line.substr(12));
    }
    return {};
}

std::string osDescription(const std::filesystem::path& osRelease) {
    std::string name = prettyName(readFile(osRelease));
    // An unreadable file reads as empty text, so this covers a missing file as well as a missing
    // name.
    if (name.empty()) name = prettyName(readFile("/usr/lib/os-release"));
    utsname system{};
    std::string kernel = uname(&system) == 0 ? std::string("Linux ") + system.release : "Linux";
    return name.empty() ? kernel : name + ", " + kernel;
}

std::optional<std::filesystem::path> recordingsFolder(const char* xdgDataHome, const char* home) {
    auto usable = [](const char* value) {
        // An empty path is not absolute, so this one test rejects empty and relative values alike.
        return value != nullptr && std::filesystem::path(value).is_absolute();
    };
    std::filesystem::path recordings = std::filesystem::path("Clickvane") / "recordings";
    if (usable(xdgDataHome)) return xdgDataHome / recordings;
    if (usable(home)) return std::filesystem::path(home) / ".local" / "share" / recordings;
    return std::nullopt;
}

double desktopDoubleClickInterval() {
    std::string desktop =
        std::getenv("XDG_CURRENT_DESKTOP") ? std::getenv("XDG_CURRENT_DESKTOP") : "";
    // The variable can list several names, so KDE is searched for within it. A KDE desktop without
    // a usable setting goes straight to the default; gsettings is asked only on other desktops.
    std::optional<double> interval = desktop.find("KDE") != std::string::npos
                                         ? seconds(kdeInterval())
                                         : seconds(gnomeInterval());
    return interval.value_or(defaultDoubleClickInterval);
}

}  // namespace clickvane
