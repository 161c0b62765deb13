/*
 * Tests LogindSessionMonitor against a fake logind on a private bus. The monitor asks which
 * session a process belongs to, or takes the user's display session if there is none, then reads
 * that session's Active property and follows its change signals. The fixture's flags decide what
 * the fake replies and must be set before the monitor starts; after that, announce changes the
 * state and sends the signal. Reports from the monitor collect in a vector, which the tests
 * compare with the expected changes.
 */
#include "platform/linux_desktop/logind_session_monitor.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include "private_bus.hpp"

namespace clickvane::testing {
namespace {

constexpr const char* sessionPath = "/org/freedesktop/login1/session/_32";
// Needs no real process: the monitor is given this number and the fake compares against it.
constexpr uint ownPid = 4242;

/// logind's side: one session, known by the process in it, and the user's display session.
class FakeLogind : public QDBusVirtualObject {
  public:
    bool active = true;
    // When false, the lookup by process gets an error reply, which sends the monitor to the
    // Display property.
    bool pidInSession = true;

    QString introspect(const QString&) const override { return {}; }

    // Handles calls to the manager, the session and the user alike, telling them apart by member
    // and path. Returning true means a reply has been sent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        if (message.member() == "GetSessionByPID") {
            if (pidInSession && args.value(0).toUInt() == ownPid) {
                connection.send(
                    message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
            } else {
                connection.send(message.createErrorReply("org.freedesktop.login1.NoSessionForPID",
                                                         "not in a session"));
            }
            return true;
        }
        // Get carries the interface name first and the property name second, hence index 1.
        if (message.member() == "Get" && args.value(1).toString() == "Active" &&
            message.path() == sessionPath) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(active))));
            return true;
        }
        if (message.member() == "Get" && args.value(1).toString() == "Display" &&
            message.path() == LogindSessionMonitor::ownUserPath) {
            // Display is a structure of session id and object path. It has to be marshalled by
            // hand and then wrapped in a variant, since Get returns its value as one.
            QDBusArgument display;
            display.beginStructure();
            display << QString("32") << QDBusObjectPath(sessionPath);
            display.endStructure();
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(display)))));
            return true;
        }
        // Leaves the call to Qt, which answers it with an error, so an unexpected request fails
        // instead of hanging.
        return false;
    }
};

class LogindSessionMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        server = bus.connect("logind");
        // SubPath passes on calls to the paths below the manager's as well, so this one object
        // also serves the session and the user.
        ASSERT_TRUE(server.registerVirtualObject(LogindSessionMonitor::managerPath, &logind,
                                                 QDBusConnection::SubPath));
        ASSERT_TRUE(server.registerService(LogindSessionMonitor::service));
    }

    /// The session's Active property changes, as logind announces it.
    void announce(bool active) {
        // Set before the signal goes out, so a monitor that reads the property in response gets
        // the same value.
        logind.active = active;
        QDBusMessage signal = QDBusMessage::createSignal(
            sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        // The three arguments of PropertiesChanged: the interface, the changed properties with
        // their values, and the names of those changed without a value, here none.
        signal << QString(LogindSessionMonitor::sessionInterface) << QVariantMap{{"Active", active}}
               << QStringList();
        server.send(signal);
    }

    PrivateBus bus;
    // QDBusConnection has no default constructor, so it is built with a name here and replaced in
    // SetUp once the bus runs.
    QDBusConnection server{""};
    FakeLogind logind;
    std::vector<bool> reports;
};

TEST_F(LogindSessionMonitorTest, FollowsTheActivePropertyOfItsOwnSession) {
    LogindSessionMonitor monitor(bus.connect("client"), ownPid);
    ASSERT_TRUE(monitor.start([&](bool active) { reports.push_back(active); }));
    // Gives a wrong report time to arrive, as the absence of one can't be waited for.
    QTest::qWait(200);  // found active: nothing to report
    EXPECT_TRUE(reports.empty());

    announce(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, 5000));
    announce(false);  // no change
    // Signals from one connection arrive in order, so by the time this one is reported the
    // repeated false has been handled. Had that been reported too, the vector would start with
    // false, false.
    announce(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 5000));
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
}

TEST_F(LogindSessionMonitorTest, OutsideAnySessionFollowsTheUsersDisplaySession) {
    logind.pidInSession = false;  // started by the user's service manager
    logind.active = false;        // and the seat is someone else's already
    LogindSessionMonitor monitor(bus.connect("client"), ownPid);
    ASSERT_TRUE(monitor.start([&](bool active) { reports.push_back(active); }));
    // Arrives without any signal: a session found inactive at the start is reported, while one
    // found active is not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, 5000));
    EXPECT_FALSE(reports[0]);
    announce(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 5000));
    EXPECT_TRUE(reports[1]);
}

TEST(LogindSessionMonitor, WithoutABusNothingIsWatched) {
    LogindSessionMonitor monitor(
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "dead"), ownPid);
    EXPECT_FALSE(monitor.start([](bool) {}));
    QDBusConnection::disconnectFromBus("dead");
}

}  // namespace
}  // namespace clickvane::testing
