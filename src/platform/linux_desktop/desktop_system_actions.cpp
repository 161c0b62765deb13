/*
 * Carries out a desktop action by looking up the route for the running desktop and following it.
 * follow dispatches on the kind of route: a D-Bus message, a sway command, or a key or button
 * posted through input_. Two GNOME kinds may come back to follow with a second route, a bound
 * chord or the overview key. Those kinds also block the calling thread while they wait for a
 * reply. perform returns nothing, so its caller does not learn whether the action took effect.
 */
#include "platform/linux_desktop/desktop_system_actions.hpp"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QString>
#include <cstdlib>

#include "platform/linux/sway_ipc.hpp"

namespace clickvane {

namespace {

// An action is a user's gesture: an answer later than this is no answer.
constexpr int replyTimeoutMilliseconds = 500;

const QString gnomeShellService = QStringLiteral("org.gnome.Shell");
const QString gnomeShellPath = QStringLiteral("/org/gnome/Shell");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString overviewProperty = QStringLiteral("OverviewActive");

}  // namespace

DesktopSystemActions::DesktopSystemActions(UinputKeyPoster& input, Desktop desktop,
                                           QDBusConnection bus)
    : input_(input), desktop_(desktop), bus_(std::move(bus)) {}

DesktopSystemActions::DesktopSystemActions(UinputKeyPoster& input)
    : DesktopSystemActions(input, desktopOf(std::getenv("XDG_CURRENT_DESKTOP")),
                           QDBusConnection::sessionBus()) {}

void DesktopSystemActions::perform(SystemAction action) {
    follow(routeFor(desktop_, action));
}

// Works from desktop_ and the environment alone, without trying a route; the list is empty when
// there is nothing to warn of.
std::vector<std::string> DesktopSystemActions::notes() const {
    std::vector<std::string> notes;
    if (const std::string titles = unreachableActions(desktop_); !titles.empty())
        notes.push_back("this desktop has no " + titles +
                        ": gestures bound to them do nothing here");
    // sway gives the socket to the programs it starts; one started otherwise may not have it.
    if (desktop_ == Desktop::sway && std::getenv("SWAYSOCK") == nullptr)
        notes.push_back(
            "SWAYSOCK is not set, so sway cannot be reached: workspace gestures do nothing");
    return notes;
}

void DesktopSystemActions::follow(const SystemActionRoute& route) {
    using Kind = SystemActionRoute::Kind;
    switch (route.kind) {
        case Kind::none:
            return;
        case Kind::gnomeOverview:
            // The key stands in when the shell's state cannot be read or the change cannot be
            // sent.
            if (!toggleGnomeOverview()) follow(overviewKey());
            return;
        case Kind::kwinShortcut: {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
                QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
            call << QString::fromUtf8(route.name.data(), qsizetype(route.name.size()));
            // Sent without waiting for a reply, so KWin cannot hold up the caller.
            bus_.send(call);
            return;
        }
        case Kind::gnomeBinding:
            // Without a chord the gesture ends here and does nothing.
            if (const auto chord = boundChord(route.name)) follow(*chord);
            return;
        case Kind::keyChord:
            input_.postKeyPress(route.keyCode, route.flags);
            return;
        case Kind::mouseButton:
            input_.postButtonClick(route.button);
            return;
        case Kind::swayCommand:
            // Read at the moment of use: a restarted sway listens on a new socket.
            if (const char* socket = std::getenv("SWAYSOCK"))
                SwayIpc::runCommand(socket, route.name, replyTimeoutMilliseconds);
            return;
    }
}

std::optional<SystemActionRoute> DesktopSystemActions::boundChord(std::string_view setting) {
    // Read at the moment of use: the user may have bound it since.
    QProcess gsettings;
    // The arguments go over as a list, with no shell to quote for. The setting is passed with its
    // length because a string_view need not end in a null.
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.keybindings"),
                     QString::fromUtf8(setting.data(), qsizetype(setting.size()))});
    // A program that could not be started fails the first test as well, so a system without
    // gsettings also ends up with none.
    if (!gsettings.waitForFinished(replyTimeoutMilliseconds) ||
        gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0) {
        // kill does not wait for the end, so the second call lets the process finish before the
        // QProcess goes out of scope. For one that has already exited, both do nothing.
        gsettings.kill();
        gsettings.waitForFinished();
        return std::nullopt;
    }
    return chordOfBinding(gsettings.readAllStandardOutput().toStdString());
}

bool DesktopSystemActions::toggleGnomeOverview() {
    QDBusMessage get = QDBusMessage::createMethodCall(gnomeShellService, gnomeShellPath,
                                                      propertiesInterface, QStringLiteral("Get"));
    get << gnomeShellService << overviewProperty;
    // The current state must be known before it can be flipped, so this call blocks, for 500 ms at
    // most. A timeout or an error comes back as a message of another type.
    const QDBusMessage reply = bus_.call(get, QDBus::Block, replyTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The property value is wrapped in a variant both ways: an open overview reads as true, and a
    // wrapped false is sent to close it.
    const bool active = reply.arguments().first().value<QDBusVariant>().variant().toBool();
    QDBusMessage set = QDBusMessage::createMethodCall(gnomeShellService, gnomeShellPath,
                                                      propertiesInterface, QStringLiteral("Set"));
    set << gnomeShellService << overviewProperty << QVariant::fromValue(QDBusVariant(!active));
    // True means the message was sent, not that the shell accepted the change.
    return bus_.send(set);
}

}  // namespace clickvane
