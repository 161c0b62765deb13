// Feedback, programs that compete for the mouse, launch at login and the
// request for input access.

#include <QLocale>
#include <QString>

#include <algorithm>
#include <string>

#include "app/app_model.hpp"
#include "app/app_texts.hpp"
#include "core/support_email.hpp"

namespace clickvane {

namespace {

std::string orDev(const std::string& value) {
    return value.empty() ? "dev" : value;
}

/// `text` contains `part`, ignoring case as the user's language does.
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    QLocale locale;
    return locale.toLower(QString::fromStdString(text))
        .contains(locale.toLower(QString::fromStdString(part)));
}

bool isKnownAs(const RunningPrograms::Program& program, const std::string& known) {
    return std::ranges::any_of(program.names, [&known](const std::string& name) {
        return containsIgnoringCase(name, known);
    });
}

/// The display server opens every input device to read it, so it is never the one that took
/// the mouse away.
bool isDisplayServer(const RunningPrograms::Program& program) {
    static const std::vector<std::string> names{
        "Xorg",   "Xwayland", "X",      "gnome-shell", "kwin_wayland", "kwin_x11",
        "mutter", "sway",     "weston", "labwc",       "Hyprland",     "wayfire",
        "river",  "niri",     "cage",   "gamescope",   "cosmic-comp",  "systemd-logind",
    };
    return std::ranges::any_of(program.names, [](const std::string& name) {
        return std::ranges::find(names, name) != names.end();
    });
}

}  // namespace

const std::vector<std::string>& AppModel::knownConflicts() {
    // Programs that grab or read the mouse's input device: remappers take it
    // away from everyone else, gesture daemons act on the same touches.
    static const std::vector<std::string> names{
        "input-remapper",    "xremap", "keyd",     "kmonad",  "kanata",     "evsieve",
        "udevmon",           "logid",  "solaar",   "imwheel", "easystroke", "xbindkeys",
        "libinput-gestures", "fusuma", "touchegg",
    };
    return names;
}

void AppModel::detectConflicts() {
    followHeldMice();
    std::vector<RunningPrograms::Program> running = services_.runningPrograms.list();
    std::vector<std::string> found;
    for (const std::string& known : knownConflicts()) {
        bool isRunning = std::ranges::any_of(
            running, [&known](const auto& program) { return isKnownAs(program, known); });
        if (isRunning) found.push_back(known);
    }
    for (const std::string& holder : mouseHeldBy_) {
        if (std::ranges::find(found, holder) == found.end()) found.push_back(holder);
    }
    assign(conflictingApps_, std::move(found), &AppModel::conflictingAppsChanged);
}

std::vector<std::string> AppModel::busyDeviceHolders(
    const std::vector<std::filesystem::path>& devices) const {
    std::vector<std::string> names;
    for (const std::filesystem::path& device : devices) {
        for (const RunningPrograms::Program& program : services_.runningPrograms.holding(device)) {
            if (isDisplayServer(program)) continue;
            // Reported under its known name when it has one, else by its own.
            auto known = std::ranges::find_if(knownConflicts(), [&program](const auto& name) {
                return isKnownAs(program, name);
            });
            const std::string name = known != knownConflicts().end() ? *known
                                     : program.names.empty()         ? std::string()
                                                                     : program.names.front();
            if (!name.empty() && std::ranges::find(names, name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

bool AppModel::followHeldMice() {
    std::vector<std::filesystem::path> held = services_.busyInputDevices();
    if (held == heldDevices_) return false;
    const bool wasHeld = !heldDevices_.empty();
    heldDevices_ = std::move(held);
    std::vector<std::string> holders = busyDeviceHolders(heldDevices_);
    if (!heldDevices_.empty()) {
        std::string line(AppTexts::mouseHeld);
        for (size_t i = 0; i < holders.size(); ++i)
            line += (i == 0 ? ": " : ", ") + holders[i];
        host_->log(line);
    } else if (wasHeld) {
        host_->log(AppTexts::mouseFree);
    }
    assign(mouseHeldBy_, std::move(holders), &AppModel::mouseHeldByChanged);
    return true;
}

void AppModel::sendFeedback() {
    const AppIdentity& identity = services_.identity;
    services_.workspace.openURL(SupportEmail::feedbackURL(
        orDev(identity.version), orDev(identity.build), identity.osDescription));
}

void AppModel::setLaunchAtLogin(bool enabled) {
    assign(launchAtLogin_, enabled, &AppModel::launchAtLoginChanged);
    applyLoginItem(enabled);
}

void AppModel::applyLoginItem(bool enabled) {
    // The switch keeps the user's choice even when the desktop refuses it.
    if (auto error = services_.loginItem.setEnabled(enabled)) {
        host_->log(std::string(AppTexts::launchAtLoginFailed) + *error);
    }
}

void AppModel::requestAccessibility() {
    isTrusted(true);
}

}  // namespace clickvane
