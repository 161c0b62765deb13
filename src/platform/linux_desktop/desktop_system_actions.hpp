#pragma once

// The desktop's own actions, reached the way the running desktop offers them: GNOME Shell's and
// KWin's D-Bus interfaces, sway's IPC socket, else keys and buttons on our virtual devices.

#include <QDBusConnection>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system_actions.hpp"
#include "platform/linux/system_action_routes.hpp"
#include "platform/linux/uinput_key_poster.hpp"

namespace clickvane {

class DesktopSystemActions final : public SystemActions {
  public:
    /// `input` must outlive this; `bus` is the session bus of the desktop.
    DesktopSystemActions(UinputKeyPoster& input, Desktop desktop, QDBusConnection bus);

    /// For the desktop `$XDG_CURRENT_DESKTOP` names, on the session bus.
    explicit DesktopSystemActions(UinputKeyPoster& input);

    void perform(SystemAction action) override;

    /// For the log: why gestures bound to some actions will do nothing here (the desktop has
    /// no such action, or no way to reach it was given to us).
    std::vector<std::string> notes() const;

  private:
    void follow(const SystemActionRoute& route);
    /// The key GNOME's window manager binds to `setting`, asked of gsettings; none when nothing
    /// is bound or gsettings does not answer.
    static std::optional<SystemActionRoute> boundChord(std::string_view setting);
    /// False when GNOME Shell does not answer.
    bool toggleGnomeOverview();

    UinputKeyPoster& input_;
    Desktop desktop_;
    QDBusConnection bus_;
};

}  // namespace clickvane
