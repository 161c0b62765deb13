// Runs one piece of Clickvane's real desktop code inside a running desktop session, for the
// desktop tests to read its effect back from the shell:
//   clickvane-desktop-probe action <overview|applicationWindows|showDesktop|previousWorkspace|
//                                   nextWorkspace|back|forward>
//   clickvane-desktop-probe battery <percent>     the model's battery warning, to the real server
//   clickvane-desktop-probe autostart <executable> the login item, as the app writes it

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_model.hpp"
#include "app/build_info.hpp"
#include "app_fakes.hpp"
#include "platform/linux/uinput_key_poster.hpp"
#include "platform/linux_desktop/autostart_login_item.hpp"
#include "platform/linux_desktop/dbus_notifier.hpp"
#include "platform/linux_desktop/desktop_system_actions.hpp"

using namespace clickvane;

namespace {

struct NamedAction {
    const char* name;
    SystemAction action;
};

constexpr NamedAction actions[] = {
    {"overview", SystemAction::overview},
    {"applicationWindows", SystemAction::applicationWindows},
    {"showDesktop", SystemAction::showDesktop},
    {"previousWorkspace", SystemAction::previousWorkspace},
    {"nextWorkspace", SystemAction::nextWorkspace},
    {"back", SystemAction::back},
    {"forward", SystemAction::forward},
};

int usage() {
    std::fprintf(stderr,
                 "usage: clickvane-desktop-probe action NAME | battery PERCENT | autostart EXE\n");
    return 2;
}

/// Lets queued D-Bus messages leave before the process ends.
void settle(QCoreApplication& app, int milliseconds) {
    QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
    app.exec();
}

/// How long the desktop may take to pick up new input devices: `CLICKVANE_PROBE_PICKUP_MS`, or a
/// second.
int pickupMilliseconds() {
    const char* value = std::getenv("CLICKVANE_PROBE_PICKUP_MS");
    return value != nullptr ? std::atoi(value) : 1000;
}

int perform(QCoreApplication& app, const char* name) {
    for (const NamedAction& named : actions) {
        if (std::strcmp(named.name, name) != 0) continue;
        UinputKeyPoster keys;
        DesktopSystemActions systemActions(keys);
        // The application's virtual devices live as long as it does; the probe's are new, and a
        // press before the desktop has picked them up would be lost.
        if (::access("/dev/uinput", W_OK) == 0) settle(app, pickupMilliseconds());
        systemActions.perform(named.action);
        settle(app, 300);
        return 0;
    }
    std::fprintf(stderr, "clickvane-desktop-probe: no action called \"%s\"\n", name);
    return 2;
}

int warnAboutBattery(QCoreApplication& app, const char* percent) {
    char* end = nullptr;
    const long value = std::strtol(percent, &end, 10);
    if (end == percent || *end != '\0' || value < 0 || value > 100) return usage();
    // Everything but the notifier is a fake: there is no mouse whose battery could run low.
    testing::AppFakes fakes;
    DBusNotifier notifier(QDBusConnection::sessionBus(), std::string(BuildInfo::appId));
    fakes.notifierInUse = &notifier;
    fakes.registry.percent = value;
    AppModel model(fakes.services(std::string(BuildInfo::appId)));
    model.refreshBattery();
    settle(app, 1500);
    return model.notificationsAllowed() == std::optional(true) ? 0 : 1;
}

int writeAutostartEntry(const char* executable) {
    AutostartLoginItem item(autostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                            systemAutostartFolders(std::getenv("XDG_CONFIG_DIRS")),
                            std::string(BuildInfo::appId), executable);
    if (const auto error = item.setEnabled(true)) {
        std::fprintf(stderr, "clickvane-desktop-probe: %s\n", error->c_str());
        return 1;
    }
    return item.isEnabled() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return usage();
    const std::string command = argv[1];
    if (command == "action") return perform(app, argv[2]);
    if (command == "battery") return warnAboutBattery(app, argv[2]);
    if (command == "autostart") return writeAutostartEntry(argv[2]);
    return usage();
}
