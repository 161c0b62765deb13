// Battery warnings and the notifications that carry them.

#include <string>

#include "app/app_model.hpp"
#include "app/app_texts.hpp"
#include "app/main_thread.hpp"
#include "multitouch_bridge/battery_reader.hpp"

namespace clickvane {

// The read runs on batteryQueue_, so the calling thread doesn't wait for the device. The registry
// is captured by reference and must outlive each job queued here.
void AppModel::refreshBattery() {
    batteryQueue_.async([self = QPointer<AppModel>(this), &registry = services_.deviceRegistry] {
        // The battery is read in the capture list, so still on the queue; only the finished value
        // travels to the main thread, where it is dropped if the model is gone.
        postToMain(self, [battery = BatteryReader::read(registry)](AppModel& model) {
            model.takeBattery(battery);
        });
    });
}

// The new value is stored first because warnOfBattery reads battery_ rather than an argument.
// batteryRead goes out last for each reading, an empty one included.
void AppModel::takeBattery(std::optional<MouseBattery> battery) {
    assign(battery_, std::move(battery), &AppModel::batteryChanged);
    warnOfBattery();
    emit batteryRead();
}

void AppModel::warnOfBattery() {
    // Without a reading the latches in batteryAlerts_ stay as they are, so a mouse that drops out
    // and returns at the same level isn't warned about twice.
    if (!battery_) return;
    std::optional<BatteryAlerts::Alert> alert = batteryAlerts_.update(
        battery_->percent, settings_.battery.lowThreshold, settings_.battery.criticalThreshold);
    if (!alert) return;
    std::string percent = std::to_string(alert->percent);
    switch (alert->level) {
        case BatteryAlerts::Alert::Level::critical:
            notify(std::string(AppTexts::batteryCriticalTitle),
                   "Only " + percent + "% left. Charge it now or it will switch off soon.", true);
            break;
        case BatteryAlerts::Alert::Level::low:
            notify(std::string(AppTexts::batteryLowTitle), percent + "% remaining. Time to charge.",
                   false);
            break;
    }
}

// The level comes from the last stored reading, with no fresh read; before there is one the text
// says "unknown".
void AppModel::sendTestNotification() {
    std::string level = battery_ ? std::to_string(battery_->percent) + "%" : "unknown";
    notify(std::string(AppTexts::testTitle), std::string(AppTexts::testBody) + level + ".", false);
}

void AppModel::notify(const std::string& title, const std::string& body, bool critical) {
    // A build without an application id has no notifications to ask for.
    if (!services_.identity.id) return;
    Notifier::Notification notification{title, body, critical};
    // Posting waits for the authorization answer. The notification is captured by value because
    // this call may have returned by then.
    services_.notifier.requestAuthorization(
        [self = QPointer<AppModel>(this), notification](Notifier::Authorization answer) {
            postToMain(self, [notification, answer](AppModel& model) {
                // Each answer also refreshes the stored permission, so a change made since the
                // last check shows up here.
                model.assign(model.notificationsAllowed_, std::optional(answer.granted),
                             &AppModel::notificationsAllowedChanged);
                if (answer.granted) {
                    model.services_.notifier.post(notification);
                } else {
                    model.host_->log(AppTexts::notificationsOff);
                }
            });
        });
    host_->log(std::string(AppTexts::notificationPosted) + title);
}

void AppModel::refreshNotificationStatus() {
    if (!services_.identity.id) return;
    services_.notifier.authorizationStatus(
        [self = QPointer<AppModel>(this)](std::optional<bool> allowed) {
            // No answer is not a refusal: the last known permission stays in place.
            if (!allowed) return;
            postToMain(self, [allowed](AppModel& model) {
                model.assign(model.notificationsAllowed_, allowed,
                             &AppModel::notificationsAllowedChanged);
            });
        });
}

void AppModel::requestNotificationAuthorization() {
    services_.notifier.requestAuthorization(
        [self = QPointer<AppModel>(this)](Notifier::Authorization answer) {
            postToMain(self, [answer](AppModel& model) {
                model.host_->log(std::string(AppTexts::notificationsGranted) +
                                 (answer.granted ? "true" : "false") + " (" +
                                 answer.error.value_or(std::string(AppTexts::noError)) + ")");
                model.assign(model.notificationsAllowed_, std::optional(answer.granted),
                             &AppModel::notificationsAllowedChanged);
            });
        });
}

}  // namespace clickvane
