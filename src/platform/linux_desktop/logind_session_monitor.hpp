#pragma once

// This program's own login session, from logind on the system bus: its "Active" property turns
// false while another user has the seat (a fast user switch) and true when its user is back.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "app/desktop_services.hpp"

namespace clickvane {

class LogindSessionMonitor final : public QObject, public SessionMonitor {
    Q_OBJECT

  public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* managerPath = "/org/freedesktop/login1";
    static constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
    static constexpr const char* userInterface = "org.freedesktop.login1.User";
    /// The user this process runs as.
    static constexpr const char* ownUserPath = "/org/freedesktop/login1/user/self";

    /// `pid` is the process whose session is followed (this one, unless a test says otherwise).
    LogindSessionMonitor(QDBusConnection bus, uint pid, QObject* parent = nullptr);

    /// The session is the one this process belongs to, or else (a program started by the
    /// user's service manager belongs to none) the user's graphical session.
    bool start(std::function<void(bool active)> onActiveChanged) override;

  private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

  private:
    void findSession();
    void findDisplaySession();
    void follow(const QString& sessionPath);
    void readActive();
    void report(bool active);

    QDBusConnection bus_;
    const uint pid_;
    QString sessionPath_;
    bool active_ = true;
    std::function<void(bool)> onActiveChanged_;
};

}  // namespace clickvane
