/*
 * Sends desktop notifications over D-Bus and finds out whether a server is there by asking it for
 * its identity. Both authorization queries go through askServer, which answers later from the
 * event loop, or at once when the bus is down. authorizationStatus remembers a success in
 * serverAnswered_, while requestAuthorization asks afresh each time. Posting consults neither and
 * does not read its reply.
 */
#include "platform/linux_desktop/dbus_notifier.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace clickvane {

namespace {

constexpr const char* interface = "org.freedesktop.Notifications";

// Urgency levels of the notification protocol; "low" is left out on purpose,
// as some servers never show it.
constexpr uchar normalUrgency = 1;
constexpr uchar criticalUrgency = 2;

std::string errorText(const QDBusError& error) {
    return (error.name() + ": " + error.message()).toStdString();
}

}  // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, std::string appId, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      appId_(std::move(appId)),
      watcher_(
          new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    // The owner changes when a server starts, quits or is replaced, and an answer from the old one
    // says nothing about the next.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { serverAnswered_ = false; });
}

void DBusNotifier::askServer(std::function<void(std::optional<std::string>)> answer) {
    if (!bus_.isConnected()) {
        answer(errorText(bus_.lastError()));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, "GetServerInformation");
    // The watcher is a child of this object, so destroying the notifier drops a pending question
    // and its answer is never called.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeout), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                // Deleted later because the watcher is still emitting the signal that runs this
                // lambda.
                finished->deleteLater();
                if (finished->isError()) {
                    answer(errorText(finished->error()));
                } else {
                    answer(std::nullopt);
                }
            });
}

void DBusNotifier::requestAuthorization(std::function<void(Authorization)> answer) {
    askServer([answer = std::move(answer)](std::optional<std::string> error) {
        answer({.granted = !error, .error = std::move(error)});
    });
}

void DBusNotifier::authorizationStatus(std::function<void(std::optional<bool>)> answer) {
    // Checked before the remembered success, so a lost bus gives none and not a stale true.
    if (!bus_.isConnected()) {
        answer(std::nullopt);
        return;
    }
    if (serverAnswered_) {
        answer(true);
        return;
    }
    askServer([this, answer = std::move(answer)](std::optional<std::string> error) {
        // Only a server that answered is remembered: a failed or slow probe may be a busy
        // moment, so the next refresh asks again.
        if (!error) serverAnswered_ = true;
        answer(!error);
    });
}

void DBusNotifier::post(const Notification& notification) {
    QString appId = QString::fromStdString(appId_);
    // Both urgency constants are uchar, so the variant travels as the D-Bus byte the protocol
    // expects; an int would go out as another type.
    QVariantMap hints{
        {"urgency", QVariant::fromValue(notification.critical ? criticalUrgency : normalUrgency)},
        {"desktop-entry", appId},
    };
    if (notification.critical) hints.insert("sound-name", "dialog-warning");
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    // The 0 replaces no earlier notification, the empty list offers no actions, and -1 leaves the
    // display time to the server.
    call << QString("Clickvane") << uint(0) << appId << QString::fromStdString(notification.title)
         << QString::fromStdString(notification.body) << QStringList() << hints << int(-1);
    bus_.asyncCall(call, answerTimeout);
}

}  // namespace clickvane
