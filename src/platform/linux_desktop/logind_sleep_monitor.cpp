/*
 * Runs one callback before the machine sleeps and another after it wakes, driven by logind's
 * PrepareForSleep signal. While awake it tries to hold a delay inhibitor, whose descriptor arrives
 * in an asynchronous reply. The descriptor is given up once the before-sleep callback returns, so
 * each wake asks for a new one.
 */
#include "platform/linux_desktop/logind_sleep_monitor.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace clickvane {

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

bool LogindSleepMonitor::start(std::function<void()> beforeSleep, std::function<void()> afterWake) {
    // Stored before the signal is connected, so that the first signal already finds them.
    beforeSleep_ = std::move(beforeSleep);
    afterWake_ = std::move(afterWake);
    if (!bus_.isConnected()) return false;
    if (!bus_.connect(service, path, interface, "PrepareForSleep", this,
                      SLOT(prepareForSleep(bool)))) {
        return false;
    }
    takeInhibitor();
    return true;
}

void LogindSleepMonitor::takeInhibitor() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Inhibit");
    call << QString("sleep") << QString("Clickvane") << QString("Releasing held mouse buttons")
         << QString("delay");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // Without the inhibitor the work before sleep still runs, just unguarded.
                if (reply.isValid()) inhibitor_ = reply.value();
            });
}

void LogindSleepMonitor::prepareForSleep(bool sleeping) {
    if (sleeping) {
        // The callback has to finish its work before it returns, since the delay ends right after
        // it.
        if (beforeSleep_) beforeSleep_();
        inhibitor_ = QDBusUnixFileDescriptor();  // closing it lets sleep go on
    } else {
        if (afterWake_) afterWake_();
        takeInhibitor();
    }
}

}  // namespace clickvane
