/*
 * Tells a callback when the login session of a process becomes active or inactive, as logind
 * reports it over D-Bus. start sets off a chain of asynchronous calls: the session of pid_ is
 * looked up, or failing that the user's display session, and follow then subscribes to its changes
 * and reads its present state. Values from reads and signals alike pass through report, which
 * calls back only when active_ changes.
 */
#include "platform/linux_desktop/logind_session_monitor.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace clickvane {

namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

QDBusMessage getProperty(const QString& path, const QString& interface, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(LogindSessionMonitor::service, path,
                                                       propertiesInterface, "Get");
    // The interface that owns the property goes first, then the name. The value comes back inside
    // a variant, which is why callers unwrap a QDBusVariant.
    call << interface << name;
    return call;
}

}  // namespace

LogindSessionMonitor::LogindSessionMonitor(QDBusConnection bus, uint pid, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), pid_(pid) {}

bool LogindSessionMonitor::start(std::function<void(bool active)> onActiveChanged) {
    onActiveChanged_ = std::move(onActiveChanged);
    if (!bus_.isConnected()) return false;
    findSession();
    // True means the search has begun; whether a session is found is settled later, in the event
    // loop.
    return true;
}

void LogindSessionMonitor::findSession() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, managerPath, managerInterface, "GetSessionByPID");
    call << pid_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isValid()) {
                    follow(reply.value().path());
                } else {
                    // A process outside a login session, such as a service of the user's systemd
                    // instance, gets an error from the lookup by pid.
                    findDisplaySession();
                }
            });
}

void LogindSessionMonitor::findDisplaySession() {
    auto* pending = new QDBusPendingCallWatcher(
        bus_.asyncCall(getProperty(ownUserPath, userInterface, "Display")), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *finished;
                if (!reply.isValid()) return;  // no session to follow: counts as active
                // The user's display session, as (id, object path).
                const QDBusArgument display = reply.value().variant().value<QDBusArgument>();
                QString id;
                QDBusObjectPath path;
                // The fields must be taken out in the order they were sent, between the begin and
                // end calls.
                display.beginStructure();
                display >> id >> path;
                display.endStructure();
                // An empty id means there is no display session, so there is nothing to subscribe
                // to.
                if (!id.isEmpty()) follow(path.path());
            });
}

void LogindSessionMonitor::follow(const QString& sessionPath) {
    sessionPath_ = sessionPath;
    // Subscribing comes before reading, so a change between the two still arrives as a signal. The
    // slot is matched by its text at run time: a new name or parameter list for propertiesChanged
    // must be repeated here.
    bus_.connect(service, sessionPath_, propertiesInterface, "PropertiesChanged", this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readActive();
}

void LogindSessionMonitor::readActive() {
    auto* pending = new QDBusPendingCallWatcher(
        bus_.asyncCall(getProperty(sessionPath_, sessionInterface, "Active")), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isValid()) report(reply.value().variant().toBool());
            });
}

void LogindSessionMonitor::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                             const QStringList& invalidated) {
    // The signal serves each interface of the session object, so changes to the others are passed
    // over.
    if (interface != sessionInterface) return;
    if (auto active = changed.find("Active"); active != changed.end()) {
        report(active->toBool());
    } else if (invalidated.contains("Active")) {
        // An invalidated property is announced without its value, which has to be asked for.
        readActive();
    }
}

void LogindSessionMonitor::report(bool active) {
    // The first read and a signal may bring the same value. With active_ true, reports of true,
    // false, false call back once, with false.
    if (active == active_) return;
    active_ = active;
    if (onActiveChanged_) onActiveChanged_(active);
}

}  // namespace clickvane
