#include "linux_services.hpp"

#include <QCoreApplication>
#include <cctype>
#include <cstdlib>

#include "app/build_info.hpp"
#include "core/tap_health_log.hpp"
#include "demo_devices.hpp"
#include "platform/linux/evdev_multitouch.hpp"
#include "platform/linux/evdev_tap.hpp"
#include "platform/linux/file_preferences.hpp"
#include "platform/linux/spawn_workspace.hpp"
#include "platform/linux/sysfs_device_registry.hpp"
#include "platform/linux/uinput_key_poster.hpp"
#include "platform/linux_desktop/autostart_login_item.hpp"
#include "platform/linux_desktop/dbus_notifier.hpp"
#include "platform/linux_desktop/desktop_system_actions.hpp"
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

/// Lives as long as the login session: the runtime folder is the session's,
/// and the session's id tells two sessions of one user apart.
std::optional<std::filesystem::path> inputAccessSessionMarker() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    std::string name = std::string(BuildInfo::appId) + ".input-access-asked";
    if (const char* session = std::getenv("XDG_SESSION_ID")) {
        // Only a plain name part, whatever the variable holds.
        std::string id(session);
        std::erase_if(id, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        if (!id.empty()) name += "." + id;
    }
    return std::filesystem::path(runtime) / name;
}

MultitouchManager& sharedMultitouch() {
    MultitouchManager::configureShared(evdevMultitouchBackend());
    return MultitouchManager::shared();
}

}  // namespace

struct LinuxServices::Parts {
    explicit Parts(Devices devices)
        : demo(devices == Devices::demo ? std::make_unique<DemoDevices>() : nullptr) {}

    std::unique_ptr<DemoDevices> demo;  // none: the real mouse
    FilePreferencesStore preferences{preferencesFolder()};
    MultitouchManager& multitouch = demo ? demo->multitouch() : sharedMultitouch();
    SysfsDeviceRegistry registry;
    PkexecPermissionHelper permission{std::filesystem::path(BuildInfo::inputAccessHelper), "pkexec",
                                      inputAccessSessionMarker()};
    EvdevTapBackend tapBackend{[this] { permission.request([](PermissionHelper::Outcome) {}); }};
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
};

LinuxServices::LinuxServices(Devices devices) : parts_(std::make_unique<Parts>(devices)) {}
LinuxServices::~LinuxServices() = default;

AppServices LinuxServices::services() {
    Parts& p = *parts_;
    return AppServices{
        .preferences = p.preferences,
        .multitouch = p.multitouch,
        .deviceRegistry = p.registry,
        .tapBackend = p.demo ? p.demo->tapBackend() : p.tapBackend,
        .permissionHelper = p.permission,
        .notifier = p.notifier,
        .loginItem = p.loginItem,
        .runningPrograms = p.programs,
        .workspace = p.workspace,
        .keyPoster = p.keys,
        .systemActions = p.systemActions,
        .sleepMonitor = p.sleep,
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
