/*
 * Tests DBusNotifier against a notification server that runs in the same process on a private bus.
 * The notifier's calls travel over the bus to the server's slots, which record them, and its
 * answers come back through callbacks. Client and server both depend on this thread's event loop,
 * so the tests wait with qWaitFor, which keeps it running. The cases cover a server that answers,
 * one that is absent, one that stalls, and a bus that can't be reached.
 */
#include "platform/linux_desktop/dbus_notifier.hpp"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QObject>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "private_bus.hpp"

namespace clickvane::testing {

/// The desktop's side: a notification server that remembers what it was sent.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    QList<Received> received;
    bool stalls = false;  // leaves the probe unanswered, like a server too busy to reply

  public slots:
    // The parameter types form the D-Bus signature that callers must match, so changing one would
    // keep the notifier's calls from reaching this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        received.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // Taken after the append, so the first notification gets id 1 and no id is zero.
        return uint(received.size());
    }

    // Qt sends the return value first and then the reference parameters, so the reply carries four
    // strings: name, vendor, version and specification version.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        if (stalls) {
            // Tells Qt to send no reply when the slot returns, so the empty string below is
            // discarded and the caller waits until its own timeout.
            setDelayedReply(true);
            return {};
        }
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "test server";
    }
};

namespace {

class DBusNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    /// Puts the server on the bus under the notification service's name.
    void startServer() {
        // The object is registered before the name is claimed, so whoever sees the service appear
        // can call it at once.
        QDBusConnection connection = bus.connect("server");
        ASSERT_TRUE(connection.registerObject(DBusNotifier::path, &server,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(DBusNotifier::service));
    }

    // Turns the callback into a return value. If no answer comes within 5000 ms, the expectation
    // fails and a default value is returned, so the test goes on without reading an empty
    // optional.
    Notifier::Authorization authorize(DBusNotifier& notifier) {
        std::optional<Notifier::Authorization> answer;
        notifier.requestAuthorization([&](Notifier::Authorization a) { answer = a; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(Notifier::Authorization{});
    }

    std::optional<bool> status(DBusNotifier& notifier) {
        // The outer optional says whether the callback has run, the inner one is its answer. With
        // a single level, an answer of "cannot tell" would look like no answer yet.
        std::optional<std::optional<bool>> answer;
        notifier.authorizationStatus([&](std::optional<bool> a) { answer = a; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(std::nullopt);
    }

    PrivateBus bus;
    // Declared after the bus and therefore destroyed before it.
    NotificationServer server;
};

TEST_F(DBusNotifierTest, PostsToTheServerWithTitleBodyAndUrgency) {
    startServer();
    DBusNotifier notifier(bus.connect("client"), "org.clickvane.Test");
    EXPECT_EQ(authorize(notifier), (Notifier::Authorization{true, std::nullopt}));
    EXPECT_EQ(status(notifier), true);

    notifier.post({"Magic Mouse battery critical", "Only 3% left.", true});
    notifier.post({"Magic Mouse battery low", "15% remaining.", false});
    // The posts give no result to wait for, so their arrival at the server is what shows they were
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 2; }, 5000));

    const auto& critical = server.received[0];
    EXPECT_EQ(critical.appName, "Clickvane");
    EXPECT_EQ(critical.replacesId, 0u);  // never replaces an earlier one
    EXPECT_EQ(critical.icon, "org.clickvane.Test");
    EXPECT_EQ(critical.summary, "Magic Mouse battery critical");
    EXPECT_EQ(critical.body, "Only 3% left.");
    // The third field of the post decides the urgency: true gives 2 here, false gives 1 for the
    // low battery below, which also goes without a sound.
    EXPECT_EQ(critical.hints.value("urgency"), QVariant::fromValue(uchar(2)));
    EXPECT_EQ(critical.hints.value("desktop-entry"), "org.clickvane.Test");
    EXPECT_EQ(critical.hints.value("sound-name"), "dialog-warning");

    const auto& low = server.received[1];
    EXPECT_EQ(low.summary, "Magic Mouse battery low");
    EXPECT_EQ(low.hints.value("urgency"), QVariant::fromValue(uchar(1)));
    EXPECT_FALSE(low.hints.contains("sound-name"));
}

TEST_F(DBusNotifierTest, NoServerMeansNotAllowedUntilOneAppears) {
    DBusNotifier notifier(bus.connect("client"), "org.clickvane.Test");
    Notifier::Authorization refused = authorize(notifier);
    EXPECT_FALSE(refused.granted);
    ASSERT_TRUE(refused.error);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the D-Bus error name.
    EXPECT_EQ(refused.error->rfind("org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u)
        << *refused.error;
    EXPECT_EQ(status(notifier), false);

    startServer();
    // Asks again on each round, as the notifier may take a moment to notice the server. An earlier
    // refusal must not stick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(notifier) == true; }, 5000));
}

TEST_F(DBusNotifierTest, AProbeThatTimedOutIsAskedAgain) {
    server.stalls = true;
    startServer();
    DBusNotifier notifier(bus.connect("client"), "org.clickvane.Test");
    // The probe has to give up within the 5000 ms that status waits, or the helper fails before
    // the answer is compared.
    EXPECT_EQ(status(notifier), false);

    server.stalls = false;  // the same server, answering now
    EXPECT_EQ(status(notifier), true);
}

TEST_F(DBusNotifierTest, UnreachableBusCannotTell) {
    DBusNotifier notifier(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "dead"),
                          "org.clickvane.Test");
    // Without a bus the answer is unknown, unlike the false given when the bus works but has no
    // server.
    EXPECT_EQ(status(notifier), std::nullopt);
    EXPECT_FALSE(authorize(notifier).granted);
    notifier.post({"t", "b", false});  // goes nowhere, quietly
    QDBusConnection::disconnectFromBus("dead");
}

}  // namespace
}  // namespace clickvane::testing

#include "dbus_notifier_test.moc"
