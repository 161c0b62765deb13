/*
 * Builds and owns the services the application model is handed, and settles where the user's files
 * go. Nearly all the work happens while Parts is constructed: the folders are worked out first,
 * then the optional demo, then the services that depend on them. services() passes these parts on
 * and picks the demo's tap where there is a demo. Remarks gathered on the way, about folders and
 * system actions, end up in one list for the log.
 */
#include "linux_services.hpp"

#include <stdlib.h>
#include <unistd.h>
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
#include "platform/linux_desktop/logind_session_monitor.hpp"
#include "platform/linux_desktop/logind_sleep_monitor.hpp"
#include "platform/linux_desktop/pkexec_permission_helper.hpp"
#include "platform/linux_desktop/proc_running_programs.hpp"
#include "platform/linux_desktop/system_info.hpp"
#include "support/private_folder.hpp"

using namespace clickvane;

namespace {

namespace fs = std::filesystem;

/// Where the user's files go, and what the log should say about it.
struct UserFolders {
    fs::path preferences;
    fs::path recordings;
    // Empty when no autostart folder can be determined; unlike the two above, it gets no temporary
    // replacement.
    std::optional<fs::path> autostart;
    std::vector<std::string> notes;
};

/// Without a home, files go to a folder of the user's own in the temporary
/// folder, used only once it proves private: another user may have made it
/// first, to read what is put there or to plant settings. Otherwise they go to
/// a new folder for this run alone, and nothing is kept.
fs::path fallbackFolder(std::vector<std::string>& notes) {
    const fs::path tmp = fs::temp_directory_path();
    const fs::path shared = perUserFolder(tmp, "clickvane");
    // An empty result means the folder may be used; otherwise the text says why not and goes into
    // the note below.
    std::optional<std::string> problem = makePrivateFolder(shared);
    if (!problem) return shared;
    std::string temporary = (tmp / "clickvane-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards `temporary` holds the real
    // name of the new folder. That is why the string must be writable.
    const bool made = ::mkdtemp(temporary.data()) != nullptr;
    notes.push_back("not keeping settings or recordings: " + *problem +
                    (made ? "; using " + temporary + " for this run" : ""));
    return temporary;
}

UserFolders userFolders() {
    UserFolders folders;
    const std::optional<fs::path> home = userHome();
    // Points into `home`, which must outlive each use below. Null stands for no home.
    const char* homeText = home ? home->c_str() : nullptr;
    std::optional<fs::path> preferences = defaultPreferencesFolder();
    std::optional<fs::path> recordings = recordingsFolder(std::getenv("XDG_DATA_HOME"), homeText);
    // The fallback is made only when it is needed, since asking for it creates a folder. If both
    // folders are missing they share one, as `Clickvane` and `recordings` inside it.
    if (!preferences || !recordings) {
        const fs::path fallback = fallbackFolder(folders.notes);
        if (!preferences) preferences = fallback / "Clickvane";
        if (!recordings) recordings = fallback / "recordings";
    }
    folders.preferences = *preferences;
    folders.recordings = *recordings;
    folders.autostart = autostartFolder(std::getenv("XDG_CONFIG_HOME"), homeText);
    return folders;
}

/// Lives as long as the login session: the runtime folder is the session's,
/// and the session's id tells two sessions of one user apart.
std::optional<std::filesystem::path> inputAccessSessionMarker() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Unset and empty are treated alike: without a runtime folder there is no marker.
    if (!runtime || !*runtime) return std::nullopt;
    std::string name = std::string(BuildInfo::appId) + ".input-access-asked";
    if (const char* session = std::getenv("XDG_SESSION_ID")) {
        // Only a plain name part, whatever the variable holds.
        std::string id(session);
        // An id of "c2" stays as it is and gives a name ending in ".input-access-asked.c2", while
        // "../x" shrinks to "x" and cannot lead out of the folder. The cast is needed because
        // isalnum is undefined for negative char values.
        std::erase_if(id, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        // An id with nothing left after filtering adds no suffix, not even the dot.
        if (!id.empty()) name += "." + id;
    }
    return std::filesystem::path(runtime) / name;
}

MultitouchManager& sharedMultitouch() {
    // The backend is handed over before the shared manager is asked for. Parts calls this only
    // without a demo, so a demo run never sets up the evdev backend here.
    MultitouchManager::configureShared(evdevMultitouchBackend());
    return MultitouchManager::shared();
}

}  // namespace

// Members are initialised in the order they are declared, whatever the constructor's list says,
// and destroyed in reverse. So `folders` must stay above `preferences` and `loginItem`, `demo`
// above `multitouch`, and `keys` above `systemActions`.
struct LinuxServices::Parts {
    explicit Parts(Devices devices)
        : demo(devices == Devices::demo ? std::make_unique<DemoDevices>() : nullptr) {}

    UserFolders folders = userFolders();
    std::unique_ptr<DemoDevices> demo;  // none: the real mouse
    FilePreferencesStore preferences{folders.preferences};
    // A reference, not a copy: it names either the manager inside `demo` or the process-wide one.
    MultitouchManager& multitouch = demo ? demo->multitouch() : sharedMultitouch();
    SysfsDeviceRegistry registry;
    PkexecPermissionHelper permission{std::filesystem::path(BuildInfo::inputAccessHelper), "pkexec",
                                      inputAccessSessionMarker()};
    // Built in a demo too, though services() then hands out the demo's tap backend instead. The
    // lambda reaches `permission` through `this` when it is called, and drops the outcome of the
    // request.
    EvdevTapBackend tapBackend{[this] { permission.request([](PermissionHelper::Outcome) {}); }};
    DBusNotifier notifier{QDBusConnection::sessionBus(), std::string(BuildInfo::appId)};
    AutostartLoginItem loginItem{
        folders.autostart, systemAutostartFolders(std::getenv("XDG_CONFIG_DIRS")),
        std::string(BuildInfo::appId), QCoreApplication::applicationFilePath().toStdString()};
    ProcRunningPrograms programs;
    SpawnWorkspace workspace;
    UinputKeyPoster keys;
    DesktopSystemActions systemActions{keys};
    LogindSleepMonitor sleep{QDBusConnection::systemBus()};
    LogindSessionMonitor session{QDBusConnection::systemBus(), uint(getpid())};
};

LinuxServices::LinuxServices(Devices devices) : parts_(std::make_unique<Parts>(devices)) {
    // Appended after the folder notes, so notes() returns both kinds in one list, folders first.
    for (std::string& note : parts_->systemActions.notes())
        parts_->folders.notes.push_back(std::move(note));
}
// Defined here because the unique_ptr can delete Parts only where its full definition is known;
// the header merely declares it.
LinuxServices::~LinuxServices() = default;

// The reference is good only as long as this object lives.
const std::vector<std::string>& LinuxServices::notes() const {
    return parts_->folders.notes;
}

// A demo swaps only the multitouch manager and the tap backend. Preferences, notifier, login item
// and the rest are the same as in a normal run.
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
        .sessionMonitor = p.session,
        .identity = {.id = std::string(BuildInfo::appId),
                     .version = std::string(BuildInfo::version),
                     .build = std::string(BuildInfo::build),
                     .osDescription = osDescription()},
        .tapHealthLogPath = TapHealthLog::defaultPath(),
        .recordingsDirectory = p.folders.recordings,
        .doubleClickInterval = desktopDoubleClickInterval,
        .busyInputDevices = EvdevTapBackend::busyDevices,
    };
}
