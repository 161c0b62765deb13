#include "linux_services.hpp"

#include <unistd.h>
#include <QCoreApplication>
#include <cstdlib>

#include "app/build_info.hpp"
#include "core/tap_health_log.hpp"
#include "platform/linux/evdev_multitouch.hpp"
#include "platform/linux/evdev_tap.hpp"
#include "platform/linux/file_preferences.hpp"
#include "platform/linux/spawn_workspace.hpp"
#include "platform/linux/sysfs_device_registry.hpp"
#include "platform/linux/uinput_key_poster.hpp"
#include "platform/linux_desktop/autostart_login_item.hpp"
#include "platform/linux_desktop/dbus_notifier.hpp"
#include "platform/linux_desktop/desktop_system_actions.hpp"
#include "platform/linux_desktop/logind_session_monitor.hpp"
#include "platform/linux_desktop/logind_sleep_monitor.hpp"
#include "platform/linux_desktop/pkexec_permission_helper.hpp"
#include "platform/linux_desktop/proc_running_programs.hpp"
#include "platform/linux_desktop/system_info.hpp"

using namespace clickvane;

namespace {

std::filesystem::path preferencesFolder() {
    if (auto folder = defaultPreferencesFolder()) return *folder;
    // Without a usable home nothing can be kept between runs; the settings
    // still work for this one.
    return std::filesystem::temp_directory_path() / "Clickvane";
}

std::filesystem::path recordingsFolder() {
    if (auto folder =
            clickvane::recordingsFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")))
        return *folder;
    return std::filesystem::temp_directory_path() / "Clickvane" / "recordings";
}

MultitouchManager& sharedMultitouch() {
    MultitouchManager::configureShared(evdevMultitouchBackend());
    return MultitouchManager::shared();
}

}  // namespace

struct LinuxServices::Parts {
    FilePreferencesStore preferences{preferencesFolder()};
    MultitouchManager& multitouch = sharedMultitouch();
    SysfsDeviceRegistry registry;
    PkexecPermissionHelper permission{std::filesystem::path(BuildInfo::inputAccessHelper)};
    EvdevTapBackend tapBackend{[this] { permission.request(); }};
    DBusNotifier notifier{QDBusConnection::sessionBus(), std::string(BuildInfo::appId)};
    AutostartLoginItem loginItem{
        autostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        systemAutostartFolders(std::getenv("XDG_CONFIG_DIRS")), std::string(BuildInfo::appId),
        QCoreApplication::applicationFilePath().toStdString()};
    ProcRunningPrograms programs;
    SpawnWorkspace workspace;
    UinputKeyPoster keys;
    DesktopSystemActions systemActions{keys};
    LogindSleepMonitor sleep{QDBusConnection::systemBus()};
    LogindSessionMonitor session{QDBusConnection::systemBus(), uint(getpid())};
};

LinuxServices::LinuxServices() : parts_(std::make_unique<Parts>()) {}
LinuxServices::~LinuxServices() = default;

AppServices LinuxServices::services() {
    Parts& p = *parts_;
    return AppServices{
        .preferences = p.preferences,
        .multitouch = p.multitouch,
        .deviceRegistry = p.registry,
        .tapBackend = p.tapBackend,
        .permissionHelper = p.permission,
        .notifier = p.notifier,
        .loginItem = p.loginItem,
        .runningPrograms = p.programs,
        .workspace = p.workspace,
        .keyPoster = p.keys,
        .systemActions = p.systemActions,
        .sleepMonitor = p.sleep,
        .sessionMonitor = p.session,
        .identity = {.id = std::string(BuildInfo::appId),
                     .version = std::string(BuildInfo::version),
                     .build = std::string(BuildInfo::build),
                     .osDescription = osDescription()},
        .tapHealthLogPath = TapHealthLog::defaultPath(),
        .recordingsDirectory = recordingsFolder(),
        .doubleClickInterval = desktopDoubleClickInterval,
        .busyInputDevices = EvdevTapBackend::busyDevices,
    };
}
