#pragma once

// The running application in one object: it owns the engine host, the event
// tap and the tap-health log, starts the multitouch devices, holds the settings
// and pushes every change into engine and tap, keeps the tap alive and in step
// with the input access, runs learn mode, watches the battery and talks to the
// desktop. Windows only read its properties and call its actions.
//
// Everything here runs on the main thread. Work that arrives on other threads
// (swipes, recorded clicks, device lists, desktop answers, training results)
// is queued to the main thread and dropped there if the model is gone.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/desktop_services.hpp"
#include "core/battery_alerts.hpp"
#include "core/engine_host.hpp"
#include "core/event_tap_controller.hpp"
#include "core/key_poster.hpp"
#include "core/preferences_store.hpp"
#include "core/settings.hpp"
#include "core/system_actions.hpp"
#include "core/tap_backend.hpp"
#include "core/tap_health_log.hpp"
#include "core/workspace.hpp"
#include "multitouch_bridge/battery_reader.hpp"
#include "multitouch_bridge/device_registry.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"
#include "support/clock.hpp"
#include "support/serial_queue.hpp"
#include "support/wall_time.hpp"
#include "touch_engine/model_trainer.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane {

/// Left or right with even odds, from a generator seeded once per process.
Side evenOdds();

/// Fits a click model to sessions; the model runs it off the main thread.
using Trainer = std::function<ModelTrainer::Training(
    std::span<const Session> sessions, double threshold, const ContactTracker::Config& tracker)>;

/// Everything the model works with, handed over at construction. The
/// referenced services must outlive the model.
struct AppServices {
    PreferencesStore& preferences;
    MultitouchManager& multitouch;
    const DeviceRegistry& deviceRegistry;  // where the mouse battery is read
    TapBackend& tapBackend;                // the tap, and the access check
    PermissionHelper& permissionHelper;    // what asking for input access runs
    Notifier& notifier;
    LoginItem& loginItem;
    RunningPrograms& runningPrograms;
    Workspace& workspace;
    KeyPoster& keyPoster;
    SystemActions& systemActions;  // what the built-in gesture actions trigger
    SleepMonitor& sleepMonitor;
    SessionMonitor& sessionMonitor;  // whether our session has the seat
    AppIdentity identity;
    std::optional<std::filesystem::path> tapHealthLogPath;  // none: no tap-health log
    std::filesystem::path recordingsDirectory;
    /// The desktop's double-click interval in seconds, read when the tap is made.
    std::function<double()> doubleClickInterval = [] {
        return EventTapController::defaultDoubleClickInterval;
    };
    /// Input devices the tap could not take because another program holds them.
    std::function<std::vector<std::filesystem::path>()> busyInputDevices = [] {
        return std::vector<std::filesystem::path>{};
    };

    // Time and chance; tests replace them.
    const Clock& uptime = MonotonicClock::instance();
    std::function<WallTime()> wallTime = WallTime::local;
    std::function<Side()> randomSide = evenOdds;
    double watchdogInterval = 2.0;  // seconds
    double batteryInterval = 60.0;  // seconds
    Trainer trainer = ModelTrainer::train;
    /// How long quitting waits for a training run before leaving it behind.
    double trainingQuitWait = 2.0;  // seconds
};

/// The last request for input access: whether it is still open, and what the
/// user met when it ended ("Cancelled"); empty before the first.
struct AccessRequest {
    bool running = false;
    std::string outcome;

    bool operator==(const AccessRequest&) const = default;
};

struct TrainingRun;

/// The side asked for and the side the system decided, for one accepted click.
struct TrainingClick {
    Side asked = Side::left;
    Side macOS = Side::left;

    bool operator==(const TrainingClick&) const = default;
};

using TrainingCounts = std::map<Side, int64_t>;

class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(clickvane::Settings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(
        bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool tapRunning READ tapRunning NOTIFY tapRunningChanged)
    Q_PROPERTY(std::optional<std::string> multitouchError READ multitouchError NOTIFY
                   multitouchErrorChanged)
    Q_PROPERTY(bool mouseConnected READ mouseConnected NOTIFY mouseConnectedChanged)
    Q_PROPERTY(std::optional<clickvane::MouseBattery> battery READ battery NOTIFY batteryChanged)
    Q_PROPERTY(
        std::vector<std::string> conflictingApps READ conflictingApps NOTIFY conflictingAppsChanged)
    Q_PROPERTY(
        bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<clickvane::Side> recordingLabel READ recordingLabel NOTIFY
                   recordingLabelChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> recordingURL READ recordingURL NOTIFY
                   recordingURLChanged)
    Q_PROPERTY(std::optional<clickvane::Side> trainingPrompt READ trainingPrompt NOTIFY
                   trainingPromptChanged)
    Q_PROPERTY(
        clickvane::TrainingCounts trainingCounts READ trainingCounts NOTIFY trainingCountsChanged)
    Q_PROPERTY(std::optional<clickvane::TrainingClick> lastTrainingClick READ lastTrainingClick
                   NOTIFY lastTrainingClickChanged)
    Q_PROPERTY(std::string trainingReport READ trainingReport NOTIFY trainingReportChanged)
    Q_PROPERTY(std::optional<bool> notificationsAllowed READ notificationsAllowed NOTIFY
                   notificationsAllowedChanged)
    Q_PROPERTY(bool isTraining READ isTraining NOTIFY isTrainingChanged)
    Q_PROPERTY(std::vector<std::string> mouseHeldBy READ mouseHeldBy NOTIFY mouseHeldByChanged)
    Q_PROPERTY(
        clickvane::AccessRequest accessRequest READ accessRequest NOTIFY accessRequestChanged)

  public:
    /// Runs the whole start-up: settings, device manager, tap, first status,
    /// the input-access request when it is missing, battery, conflicts,
    /// timers, sleep watching and notification permission.
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    /// Waits a little for a training run in progress, then leaves it behind;
    /// nothing else is torn down.
    ~AppModel() override;

    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Observable state.
    const Settings& settings() const { return settings_; }
    /// Saves and applies a value that differs from the current one.
    void setSettings(const Settings& settings);
    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool tapRunning() const { return tapRunning_; }
    const std::optional<std::string>& multitouchError() const { return multitouchError_; }
    bool mouseConnected() const { return mouseConnected_; }
    const std::optional<MouseBattery>& battery() const { return battery_; }
    const std::vector<std::string>& conflictingApps() const { return conflictingApps_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    /// Stores the choice, then registers or unregisters the login item; a
    /// failure is logged and the choice kept.
    void setLaunchAtLogin(bool enabled);
    const std::optional<Side>& recordingLabel() const { return recordingLabel_; }
    const std::optional<std::filesystem::path>& recordingURL() const { return recordingURL_; }
    const std::optional<Side>& trainingPrompt() const { return trainingPrompt_; }
    const TrainingCounts& trainingCounts() const { return trainingCounts_; }
    const std::optional<TrainingClick>& lastTrainingClick() const { return lastTrainingClick_; }
    const std::string& trainingReport() const { return trainingReport_; }
    const std::optional<bool>& notificationsAllowed() const { return notificationsAllowed_; }
    /// A training run is working off the main thread: no session and no
    /// second run can start until it ends.
    bool isTraining() const { return isTraining_; }
    /// The programs holding a Magic Mouse the tap could not take (never this one, never the
    /// display server); empty while no mouse is held elsewhere.
    const std::vector<std::string>& mouseHeldBy() const { return mouseHeldBy_; }
    const AccessRequest& accessRequest() const { return accessRequest_; }

    // Fixed parts.
    EngineHost& host() { return *host_; }
    const AppIdentity& identity() const { return services_.identity; }
    const std::filesystem::path& recordingsDirectory() const {
        return services_.recordingsDirectory;
    }
    /// The event tap, made on first use.
    EventTapController& tap();

    /// Programs known to intercept mouse input, in the order they are reported.
    static const std::vector<std::string>& knownConflicts();

  public slots:
    /// Re-reads the input access and brings the tap in line with it.
    void refreshStatus();
    /// Reads the battery off the main thread (each read may wait on the
    /// mouse), then, back on it, stores the reading and raises a warning when
    /// one is due; `batteryRead` tells when that is done.
    void refreshBattery();
    void sendTestNotification();
    void refreshNotificationStatus();
    void detectConflicts();
    /// Opens the prefilled feedback e-mail.
    void sendFeedback();
    /// Asks for input access (the permission helper runs) unless a request is
    /// open; its outcome is logged and kept in `accessRequest`.
    void requestAccessibility();

    // Learn mode.
    void startRecording(std::optional<clickvane::Side> label);
    void stopRecording();
    /// Starts a session; ignored while a training run is working.
    void startTraining();
    /// Ends the session: clears the prompt, closes the recording, restores
    /// click correction and trains on every recording.
    void stopTraining();
    /// Trains on every recording off the main thread; ignored while a run is
    /// already working.
    void train();
    /// Drops the training run in progress: its result is never applied.
    void cancelTraining();
    /// Removes the stored model.
    void remove();
    /// Takes one click the host recorded.
    void trainingClickRecorded(const clickvane::ClickRecord& click);
    /// Opens the recordings folder in the file manager (created if missing).
    void showRecordingsFolder();

  public:
    /// Recording files, newest first; empty when the folder cannot be listed.
    std::vector<std::filesystem::path> recordings() const;

  signals:
    void settingsChanged();
    void accessibilityGrantedChanged();
    void tapRunningChanged();
    void multitouchErrorChanged();
    void mouseConnectedChanged();
    void batteryChanged();
    /// A battery reading arrived, changed or not.
    void batteryRead();
    void conflictingAppsChanged();
    void launchAtLoginChanged();
    void recordingLabelChanged();
    void recordingURLChanged();
    void trainingPromptChanged();
    void trainingCountsChanged();
    void lastTrainingClickChanged();
    void trainingReportChanged();
    void notificationsAllowedChanged();
    void isTrainingChanged();
    void mouseHeldByChanged();
    void accessRequestChanged();

  private:
    void applySettings();
    void updateTap();
    void startMultitouch();
    void perform(const SwipeGesture& swipe);
    void notify(const std::string& title, const std::string& body, bool critical);
    void requestNotificationAuthorization();
    void startTimers();
    void watchSleep();
    void watchSession();
    /// Gives every input device back while another user has the seat, and takes them again
    /// when ours is back.
    void setSessionActive(bool active);
    /// Asleep or not at the seat: the tap, the devices and the virtual input devices stay down.
    bool suspended() const { return asleep_ || !sessionActive_; }
    /// Reads the input access into `accessibilityGranted`.
    void readAccess();
    void applyLoginItem(bool enabled);
    bool isTrusted(bool prompt);
    void setRecordLabel(std::optional<Side> label);
    void setTrainingPrompt(std::optional<Side> prompt);
    Side randomSide();
    void finishTraining(const std::shared_ptr<TrainingRun>& run,
                        const ModelTrainer::Training& training);
    void failTraining(const std::shared_ptr<TrainingRun>& run, const std::string& error);
    void finishAccessRequest(const PermissionHelper::Outcome& outcome);
    std::vector<std::string> busyDeviceHolders(
        const std::vector<std::filesystem::path>& devices) const;
    /// Notices mice held by another program, and their release, with one log line each; true
    /// when that changed.
    bool followHeldMice();
    /// The tap runs and corrects at least one mouse, or waits for one to arrive.
    bool tapCorrects();
    void takeBattery(std::optional<MouseBattery> battery);
    void warnOfBattery();

    /// Stores `value` in `field` and emits `changed` when it differs.
    template <typename T>
    void assign(T& field, T value, void (AppModel::*changed)());

    AppServices services_;

    Settings settings_;
    bool accessibilityGranted_ = false;
    bool tapRunning_ = false;
    std::optional<std::string> multitouchError_;
    bool mouseConnected_ = false;
    std::optional<MouseBattery> battery_;
    std::vector<std::string> conflictingApps_;
    bool launchAtLogin_ = false;
    std::optional<Side> recordingLabel_;
    std::optional<std::filesystem::path> recordingURL_;
    std::optional<Side> trainingPrompt_;
    TrainingCounts trainingCounts_;
    std::optional<TrainingClick> lastTrainingClick_;
    std::string trainingReport_;
    std::optional<bool> notificationsAllowed_;
    bool isTraining_ = false;
    std::vector<std::string> mouseHeldBy_;
    AccessRequest accessRequest_;

    // Shared with the device manager's handlers, which may outlive the model.
    std::shared_ptr<EngineHost> host_;
    std::unique_ptr<TapHealthLog> tapHealth_;
    std::unique_ptr<EventTapController> tap_;
    BatteryAlerts batteryAlerts_;
    bool statusLogged_ = false;
    bool asleep_ = false;                             // the tap is down for sleep until the wake
    bool sessionActive_ = true;                       // our session has the seat
    size_t magicMice_ = 0;                            // in the last device list
    std::vector<std::filesystem::path> heldDevices_;  // held by another program, last seen
    QTimer watchdog_;
    QTimer batteryTimer_;
    std::shared_ptr<TrainingRun> trainingRun_;  // the run whose result is wanted
    SerialQueue batteryQueue_{"Clickvane.battery"};  // last: its reads end before the rest goes
};

template <typename T>
void AppModel::assign(T& field, T value, void (AppModel::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
}

}  // namespace clickvane
