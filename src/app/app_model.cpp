#include "app/app_model.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "app/app_texts.hpp"
#include "app/main_thread.hpp"
#include "core/gesture_action_performer.hpp"
#include "core/settings_store.hpp"

namespace clickvane {

namespace {

int milliseconds(double seconds) {
    return int(std::lround(seconds * 1000));
}

}  // namespace

Side evenOdds() {
    static std::mt19937 generator{std::random_device{}()};
    return std::bernoulli_distribution{0.5}(generator) ? Side::right : Side::left;
}

AppModel::AppModel(AppServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      launchAtLogin_(services_.loginItem.isEnabled()),
      host_(std::make_shared<EngineHost>(services_.uptime, services_.wallTime)),
      tapHealth_(services_.tapHealthLogPath
                     ? std::make_unique<TapHealthLog>(*services_.tapHealthLogPath)
                     : nullptr),
      watchdog_(this),
      batteryTimer_(this) {
    // The stored value is taken as it is: nothing to save, applied below.
    settings_ = SettingsStore::load(services_.preferences);

    QPointer<AppModel> self(this);
    host_->setOnClickRecorded([self](const ClickRecord& click) {
        postToMain(self, [click](AppModel& model) { model.trainingClickRecorded(click); });
    });
    host_->setOnGesture([self](const SwipeGesture& swipe) {
        postToMain(self, [swipe](AppModel& model) { model.perform(swipe); });
    });

    // The devices are enumerated with the access there is now; access granted later has them
    // enumerated again.
    accessibilityGranted_ = isTrusted(false);
    startMultitouch();
    applySettings();
    refreshStatus();
    if (settings_.enabled && !accessibilityGranted_ &&
        services_.permissionHelper.firstAutomaticRequest()) {
        isTrusted(true);
    }
    refreshBattery();
    detectConflicts();
    startTimers();
    watchSleep();
    watchSession();
    if (services_.identity.id) requestNotificationAuthorization();
}

EventTapController& AppModel::tap() {
    if (!tap_) {
        tap_ =
            std::make_unique<EventTapController>(*host_, tapHealth_.get(), services_.tapBackend,
                                                 services_.uptime, services_.doubleClickInterval());
    }
    return *tap_;
}

void AppModel::setSettings(const Settings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    SettingsStore::save(settings_, services_.preferences);
    applySettings();
    emit settingsChanged();
}

void AppModel::applySettings() {
    host_->apply(settings_);
    EventTapController::Options options{
        .modify = true,
        .clickCorrection = settings_.enabled && settings_.click.enabled && !trainingPrompt_,
        .fallback = settings_.click.fallback,
        .swapButtons = settings_.click.swapButtons,
        .scroll = settings_.enabled && settings_.scroll.enabled,
        .recordLabel = tap().options().recordLabel,
    };
    tap().setOptions(options);
    updateTap();
}

bool AppModel::isTrusted(bool prompt) {
    if (prompt && !accessRequest_.running) {
        assign(accessRequest_, AccessRequest{.running = true, .outcome = {}},
               &AppModel::accessRequestChanged);
        QPointer<AppModel> self(this);
        services_.permissionHelper.request([self](const PermissionHelper::Outcome& outcome) {
            postToMain(self, [outcome](AppModel& model) { model.finishAccessRequest(outcome); });
        });
    }
    return services_.tapBackend.isTrusted(false);
}

void AppModel::readAccess() {
    const bool granted = isTrusted(false);
    // Nodes that could not be opened before can be now (away from the seat nothing is read).
    if (granted && !accessibilityGranted_ && sessionActive_) services_.multitouch.rescan();
    assign(accessibilityGranted_, granted, &AppModel::accessibilityGrantedChanged);
}

void AppModel::finishAccessRequest(const PermissionHelper::Outcome& outcome) {
    host_->log(std::string(AppTexts::accessRequestOutcome) + outcome.text);
    assign(accessRequest_, AccessRequest{.running = false, .outcome = outcome.text},
           &AppModel::accessRequestChanged);
    // A grant shows at once rather than at the next watchdog tick.
    if (outcome.granted) refreshStatus();
}

void AppModel::updateTap() {
    bool wanted = recordingURL_ ||
                  (settings_.enabled && (settings_.click.enabled || settings_.scroll.enabled));
    readAccess();
    EventTapController& eventTap = tap();
    if (wanted && accessibilityGranted_) {
        // Asleep or away from the seat, the tap stays down until we are back.
        if (!eventTap.isRunning() && !suspended()) {
            try {
                eventTap.start();
            } catch (const EventTapError& error) {
                host_->log(std::string(AppTexts::tapStartFailed) +
                           std::string(error.description()));
            }
        }
    } else {
        // Not wanted, or the access is gone: a tap without it must not keep the mouse.
        eventTap.stop();
    }

    bool running = tapCorrects();
    if (running != tapRunning_ || !statusLogged_) {
        statusLogged_ = true;
        if (running) {
            host_->log(AppTexts::tapActive);
        } else if (wanted && !accessibilityGranted_) {
            host_->log(AppTexts::tapWaiting);
        } else if (!eventTap.isRunning()) {
            host_->log(AppTexts::tapStopped);
        }  // else every mouse is held elsewhere, which the line naming the holder said
    }
    assign(tapRunning_, running, &AppModel::tapRunningChanged);
}

void AppModel::refreshStatus() {
    refreshNotificationStatus();
    if (followHeldMice()) detectConflicts();
    bool wasGranted = accessibilityGranted_;
    readAccess();
    // The retry brings the tap up shortly after access is granted, and back after it died.
    if (accessibilityGranted_ != wasGranted || (settings_.enabled && !tapRunning_)) updateTap();
    assign(tapRunning_, tapCorrects(), &AppModel::tapRunningChanged);
}

bool AppModel::tapCorrects() {
    const bool everyMouseHeld = !heldDevices_.empty() && heldDevices_.size() >= magicMice_;
    return tap().isRunning() && !everyMouseHeld;
}

void AppModel::startMultitouch() {
    std::shared_ptr<EngineHost> host = host_;
    QPointer<AppModel> self(this);
    auto onFrame = [host](const MultitouchDevice& device, const TouchFrame& frame) {
        host->handle(device, frame);
    };
    auto onDevicesChanged = [host, self](const std::vector<MultitouchDevice>& devices) {
        host->devicesChanged(devices);
        const auto mice = size_t(std::ranges::count_if(
            devices, [](const MultitouchDevice& device) { return device.isMagicMouse(); }));
        postToMain(self, [mice](AppModel& model) {
            model.magicMice_ = mice;
            model.assign(model.mouseConnected_, mice > 0, &AppModel::mouseConnectedChanged);
        });
    };
    try {
        services_.multitouch.start(onFrame, onDevicesChanged);
    } catch (const MultitouchError& error) {
        assign(multitouchError_, std::optional(error.description()),
               &AppModel::multitouchErrorChanged);
    }
}

void AppModel::perform(const SwipeGesture& swipe) {
    // A swipe read before the seat changed hands is not acted on in the other user's session.
    if (!sessionActive_ || !settings_.enabled || !settings_.gestures.enabled) return;
    const GestureActionMap& actions = settings_.gestures.actions;
    auto entry = actions.find(swipe.description());
    if (entry == actions.end()) return;
    GestureActionPerformer::perform(entry->second, services_.keyPoster, services_.workspace,
                                    services_.systemActions);
}

void AppModel::startTimers() {
    watchdog_.setObjectName("watchdog");
    watchdog_.setInterval(milliseconds(services_.watchdogInterval));
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        if (tap().ensureEnabled()) host_->log(AppTexts::watchdogReenabled);
        refreshStatus();
    });
    watchdog_.start();
    batteryTimer_.setObjectName("battery");
    batteryTimer_.setInterval(milliseconds(services_.batteryInterval));
    connect(&batteryTimer_, &QTimer::timeout, this, &AppModel::refreshBattery);
    batteryTimer_.start();
}

void AppModel::watchSleep() {
    QPointer<AppModel> self(this);
    // Taking the tap down before sleep lets go of the mouse and of any button the virtual
    // mouse holds, so nothing stays pressed across the sleep.
    auto beforeSleep = [self] {
        if (!self) return;
        self->asleep_ = true;
        if (self->tap_) self->tap_->stop();
    };
    auto afterWake = [self] {
        if (!self) return;
        self->asleep_ = false;
        self->services_.multitouch.rescan();
        self->refreshBattery();
        self->updateTap();
    };
    if (!services_.sleepMonitor.start(beforeSleep, afterWake)) {
        host_->log(AppTexts::sleepUnwatched);
    }
}

void AppModel::watchSession() {
    QPointer<AppModel> self(this);
    auto onActiveChanged = [self](bool active) {
        if (self) self->setSessionActive(active);
    };
    if (!services_.sessionMonitor.start(onActiveChanged)) host_->log(AppTexts::sessionUnwatched);
}

void AppModel::setSessionActive(bool active) {
    if (active == sessionActive_) return;
    sessionActive_ = active;
    if (!active) {
        // Another user has the seat: let go of the mouse, stop reading its touches and take
        // down every virtual device, so nothing of ours acts in that user's session.
        tap().stop();
        services_.multitouch.stop();
        services_.keyPoster.setActive(false);
        host_->log(AppTexts::sessionInactive);
    } else {
        host_->log(AppTexts::sessionActive);
        services_.keyPoster.setActive(true);
        startMultitouch();
    }
    updateTap();
}

}  // namespace clickvane
