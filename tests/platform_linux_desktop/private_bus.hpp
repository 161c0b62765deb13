#pragma once

// A dbus-daemon of the test's own, so services can be tested for real without
// touching the user's session or the system bus.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

namespace clickvane::testing {

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();

    bool running() const { return !address_.isEmpty(); }
    /// A new connection to the bus under its own name.
    QDBusConnection connect(const QString& name);

  private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace clickvane::testing
