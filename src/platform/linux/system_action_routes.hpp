#pragma once

// How each desktop offers its own actions: one table, the desktop chosen at run time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/system_actions.hpp"

namespace clickvane {

enum class Desktop { gnome, kde, sway, other };

/// The desktop `$XDG_CURRENT_DESKTOP` names ("ubuntu:GNOME", "KDE", "sway"); other when it
/// names none of them or is unset (null).
Desktop desktopOf(const char* xdgCurrentDesktop);

/// One way of reaching an action.
struct SystemActionRoute {
    enum class Kind {
        none,           // the desktop offers no way we know of
        gnomeOverview,  // GNOME Shell's OverviewActive property, toggled
        kwinShortcut,   // a KWin shortcut invoked through kglobalaccel, by `name`
        keyChord,       // `keyCode` with `flags`, on the virtual keyboard
        gnomeBinding,   // the key GNOME's window manager binds to `name`, when one is bound
        mouseButton,    // `button` clicked on the virtual pointer
        swayCommand,    // `name` run as a command on sway's IPC socket
    };

    Kind kind = Kind::none;
    std::string_view name;
    uint16_t keyCode = 0;
    uint64_t flags = 0;
    uint16_t button = 0;

    bool operator==(const SystemActionRoute&) const = default;
};

/// The route of `action` on `desktop`.
SystemActionRoute routeFor(Desktop desktop, SystemAction action);

/// The actions `desktop` offers no way to, by name, comma-separated; empty when it offers all.
std::string unreachableActions(Desktop desktop);

/// What stands in when the desktop does not answer on its own interface: the Super key, which
/// opens the overview on most desktops.
SystemActionRoute overviewKey();

/// The first key binding of a GNOME setting as `gsettings get` prints it ("['<Super>d']"), as a
/// key chord; none when nothing is bound or the key has no virtual key code.
std::optional<SystemActionRoute> chordOfBinding(std::string_view binding);

}  // namespace clickvane
