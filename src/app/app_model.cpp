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
    assign(accessibilityGranted_, isTrusted(false), &AppModel::accessibilityGrantedChanged);
    EventTapController& eventTap = tap();
    if (wanted) {
        // Asleep, the tap stays down until the wake brings it back.
        if (accessibilityGranted_ && !eventTap.isRunning() && !asleep_) {
            try {
                eventTap.start();
            } catch (const EventTapError& error) {
                host_->log(std::string(AppTexts::tapStartFailed) +
                           std::string(error.description()));
            }
        }
    } else if (eventTap.isRunning()) {
        eventTap.stop();
    }

    bool running = eventTap.isRunning();
    if (running != tapRunning_ || !statusLogged_) {
        statusLogged_ = true;
        if (running) {
            host_->log(AppTexts::tapActive);
        } else if (wanted && !accessibilityGranted_) {
            host_->log(AppTexts::tapWaiting);
        } else {
            host_->log(AppTexts::tapStopped);
        }
    }
    assign(tapRunning_, running, &AppModel::tapRunningChanged);
}

void AppModel::refreshStatus() {
    refreshNotificationStatus();
    bool wasGranted = accessibilityGranted_;
    assign(accessibilityGranted_, isTrusted(false), &AppModel::accessibilityGrantedChanged);
    // The retry brings the tap up shortly after access is granted, and back after it died.
    if (accessibilityGranted_ != wasGranted || (settings_.enabled && !tapRunning_)) updateTap();
    assign(tapRunning_, tap().isRunning(), &AppModel::tapRunningChanged);
}

void AppModel::startMultitouch() {
    std::shared_ptr<EngineHost> host = host_;
    QPointer<AppModel> self(this);
    auto onFrame = [host](const MultitouchDevice& device, const TouchFrame& frame) {
        host->handle(device, frame);
    };
    auto onDevicesChanged = [host, self](const std::vector<MultitouchDevice>& devices) {
        host->devicesChanged(devices);
        bool connected = std::ranges::any_of(
            devices, [](const MultitouchDevice& device) { return device.isMagicMouse(); });
        postToMain(self, [connected](AppModel& model) {
            model.assign(model.mouseConnected_, connected, &AppModel::mouseConnectedChanged);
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
    if (!settings_.enabled || !settings_.gestures.enabled) return;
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

}  // namespace clickvane
