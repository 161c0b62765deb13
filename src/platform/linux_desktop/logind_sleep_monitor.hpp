#pragma once

// Sleep and wake from logind on the system bus. A delay inhibitor holds sleep
// back until the work before it is done (logind waits a few seconds at most).

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

#include "app/desktop_services.hpp"

namespace clickvane {

class LogindSleepMonitor final : public QObject, public SleepMonitor {
    Q_OBJECT

  public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

    explicit LogindSleepMonitor(QDBusConnection bus, QObject* parent = nullptr);

    bool start(std::function<void()> beforeSleep, std::function<void()> afterWake) override;

  private slots:
    void prepareForSleep(bool sleeping);

  private:
    /// Asks logind to wait for us before the next sleep.
    void takeInhibitor();

    QDBusConnection bus_;
    std::function<void()> beforeSleep_;
    std::function<void()> afterWake_;
    QDBusUnixFileDescriptor inhibitor_;  // sleep waits while it is open
};

}  // namespace clickvane
