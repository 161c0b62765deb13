#pragma once

// Notifications through the desktop's notification server on the session bus.
// There is no permission to ask for: notifications are allowed when a server
// owns the name and answers in time.

#include <QDBusConnection>
#include <QObject>

#include <optional>
#include <string>

#include "app/desktop_services.hpp"

class QDBusServiceWatcher;

namespace clickvane {

class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

  public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    /// The longest wait for the server's answer, ms.
    static constexpr int answerTimeout = 1000;

    /// `appId` names the icon and the desktop entry the notifications belong to.
    DBusNotifier(QDBusConnection bus, std::string appId, QObject* parent = nullptr);

    /// Answers on the thread that asked, once the server has answered.
    void requestAuthorization(std::function<void(Authorization)> answer) override;
    /// None when the session bus cannot be reached. A server that answered is
    /// remembered until the name changes owner; a failed probe is asked again.
    void authorizationStatus(std::function<void(std::optional<bool>)> answer) override;
    /// Urgency critical (with a warning sound) or normal, never low.
    void post(const Notification& notification) override;

  private:
    /// Asks the server who it is; `answer` gets none when it answered, else the error text.
    void askServer(std::function<void(std::optional<std::string>)> answer);

    QDBusConnection bus_;
    std::string appId_;
    QDBusServiceWatcher* watcher_;
    bool serverAnswered_ = false;  // until the name changes owner
};

}  // namespace clickvane
