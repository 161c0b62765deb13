/*
 * Tests LogindSleepMonitor against a fake logind on a private bus. The monitor requests a delay
 * inhibitor, which the fake hands out as the writing end of a pipe while it keeps the reading end.
 * Closing the last writing end shows up as end of file, which tells the test that the inhibitor
 * was released. The main test follows one cycle: inhibitor taken, sleep announced, callback run,
 * inhibitor released, wake announced, inhibitor taken again.
 */
#include "platform/linux_desktop/logind_sleep_monitor.hpp"

#include <poll.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include "private_bus.hpp"

namespace clickvane::testing {

/// logind's side: hands out delay inhibitors and announces sleep and wake.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    // The reading ends belong to this object; the writing ends are closed elsewhere.
    ~FakeLogind() override {
        for (int fd : held)
            ::close(fd);
    }

    /// The reading ends of the inhibitors handed out; each reads EOF once released.
    std::vector<int> held;
    QStringList requests;

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        requests.append(what + "|" + who + "|" + why + "|" + mode);
        int pipe[2];
        // On failure an invalid descriptor is returned and nothing is added to held, so the test's
        // wait for the first inhibitor fails.
        if (::pipe(pipe) != 0) return {};
        held.push_back(pipe[0]);
        QDBusUnixFileDescriptor inhibitor(pipe[1]);  // keeps its own copy
        ::close(pipe[1]);
        return inhibitor;
    }
};

namespace {

// Looks without blocking. While a writing end is open and nothing was written, poll returns 0 and
// read isn't reached; once all are closed, poll returns 1 and read gives 0 bytes. Every copy
// counts, so the fake must close its own, or this would stay false.
bool released(int fd) {
    pollfd check{fd, POLLIN, 0};
    char byte;
    return ::poll(&check, 1, 0) == 1 && ::read(fd, &byte, 1) == 0;
}

TEST(LogindSleepMonitor, ReleasesTheInhibitorAfterTheWorkBeforeSleep) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    FakeLogind logind;
    QDBusConnection server = bus.connect("logind");
    ASSERT_TRUE(
        server.registerObject(LogindSleepMonitor::path, &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(LogindSleepMonitor::service));

    LogindSleepMonitor monitor(bus.connect("client"));
    std::vector<std::string> events;
    ASSERT_TRUE(monitor.start([&] { events.push_back("before sleep"); },
                              [&] { events.push_back("after wake"); }));
    // The request is answered through the event loop, so it may complete after start has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.held.size() == 1; }, 5000));
    EXPECT_EQ(logind.requests.front(), "sleep|Clickvane|Releasing held mouse buttons|delay");
    // Leaves time for an early release to show before checking that the inhibitor is still held.
    QTest::qWait(50);
    EXPECT_FALSE(released(logind.held[0]));

    // The signal's one argument is true before sleep and false after waking.
    auto announce = [&](bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(
            LogindSleepMonitor::path, LogindSleepMonitor::interface, "PrepareForSleep");
        signal << sleeping;
        server.send(signal);
    };
    announce(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 1; }, 5000));
    // Waited for separately, since the callback's entry in events doesn't yet mean the descriptor
    // is closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return released(logind.held[0]); }, 5000));

    announce(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 5000));
    EXPECT_EQ(events, (std::vector<std::string>{"before sleep", "after wake"}));
    // A released inhibitor can't delay another sleep, so a second request is needed after each
    // wake.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.held.size() == 2; }, 5000));  // taken again
}

TEST(LogindSleepMonitor, WithoutABusNothingIsWatched) {
    LogindSleepMonitor monitor(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "dead"));
    // start has to report failure, so the caller knows that neither callback will come.
    EXPECT_FALSE(monitor.start([] {}, [] {}));
    QDBusConnection::disconnectFromBus("dead");
}

}  // namespace
}  // namespace clickvane::testing

#include "logind_sleep_monitor_test.moc"
