#include "app/app_model.hpp"

#include "core/settings_store.hpp"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app_fakes.hpp"
#include "fake_multitouch.hpp"
#include "synth/session_synth.hpp"

namespace clickvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The three status lines as the model logs them. Tests compare whole lines, so a change of wording
// in the model has to be repeated here.
constexpr const char* active = "click correction active (input access granted)";
constexpr const char* waiting = "waiting for input access";
constexpr const char* stopped = "event tap stopped";

/// The host's log lines without their time stamps.
std::vector<std::string> logOf(AppModel& model) {
    // The time stamp is taken to fill exactly ten characters. A line shorter than that would make
    // substr throw.
    std::vector<std::string> lines;
    for (const std::string& line : model.host().snapshot().log)
        lines.push_back(line.substr(10));
    return lines;
}

// Counts whole lines that are equal to the text; a line that merely contains it does not count.
int64_t countOf(const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::count(lines, text);
}

// Builds the parts of a record the training tests look at: the side the system chose and the side
// that was being asked for, if there was one. Other fields keep their defaults.
ClickRecord click(double t, Side system, std::optional<Side> label) {
    ClickRecord record;
    record.t = t;
    record.systemSide = system;
    record.label = label;
    return record;
}

/// Lets queued calls from other threads arrive.
void settle() {
    // The second pass gives calls posted during the first one a chance to run. Neither waits, so
    // work still busy on another thread needs a signal or a condition instead.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

/// Waits for the battery reading asked for (or already on its way) to arrive.
void awaitBattery(AppModel& model, const std::function<void()>& ask = {}) {
    // wait() counts signals that arrive after it starts, so the reading has to come through the
    // event loop and not from within ask(). A failed ASSERT leaves this helper only; the calling
    // test carries on.
    QSignalSpy read(&model, &AppModel::batteryRead);
    if (ask) ask();
    ASSERT_TRUE(read.wait(5000));
}

void refreshBattery(AppModel& model) {
    awaitBattery(model, [&model] { model.refreshBattery(); });
}

// The fakes are a member of the fixture and models are locals of the test body, so a model is
// destroyed before the services it uses.
class AppModelTest : public ::testing::Test {
  protected:
    // Returns a model whose first battery reading and queued start-up answers have been handled.
    // Whatever start-up should find must be set on the fakes before this call. Passing nullopt
    // stands for running without an application id.
    std::unique_ptr<AppModel> makeModel(std::optional<std::string> id = "org.clickvane.Test") {
        auto model = std::make_unique<AppModel>(fakes.services(std::move(id)));
        awaitBattery(*model);  // the one start-up reads
        settle();
        return model;
    }

    // Edits a copy and hands it over whole, so the model can compare it with the settings it
    // already has.
    void change(AppModel& model, const std::function<void(Settings&)>& edit) {
        Settings settings = model.settings();
        edit(settings);
        model.setSettings(settings);
    }

    AppFakes fakes;
};

// The percentage is high enough to raise no alert. ElementsAre checks the complete log, so an
// extra line at start-up fails the test as well.
TEST_F(AppModelTest, StartUpWithAnApplicationId) {
    fakes.loginItem.enabled = true;
    fakes.registry.percent = 80;
    fakes.programs.programs = {{{"touchegg"}}};
    auto model = makeModel();

    EXPECT_TRUE(model->accessibilityGranted());
    EXPECT_TRUE(model->tapRunning());
    EXPECT_TRUE(model->launchAtLogin());
    ASSERT_TRUE(model->battery());
    EXPECT_EQ(model->battery()->percent, 80);
    EXPECT_THAT(model->conflictingApps(), ElementsAre("touchegg"));
    EXPECT_EQ(model->notificationsAllowed(), true);
    EXPECT_EQ(fakes.permission.requests, 0);  // access is there: nothing to ask
    EXPECT_EQ(fakes.preferences.writes, 0);   // the loaded settings are not saved back
    EXPECT_THAT(logOf(*model), ElementsAre(active, "notifications: granted=true (no error)"));
}

// At 3% the model would normally raise the critical alert, so the empty list shows that it is held
// back. Whether notifications are allowed stays unknown, which differs from refused.
TEST_F(AppModelTest, WithoutAnApplicationIdNoNotificationIsAskedForOrShown) {
    fakes.registry.percent = 3;
    auto model = makeModel(std::nullopt);
    model->sendTestNotification();
    model->refreshStatus();
    settle();

    EXPECT_EQ(fakes.notifier.authorizationRequests, 0);
    EXPECT_EQ(fakes.notifier.statusRequests, 0);
    EXPECT_TRUE(fakes.notifier.posted.empty());
    EXPECT_EQ(model->notificationsAllowed(), std::nullopt);
    EXPECT_TRUE(model->tapRunning());  // everything else works
    EXPECT_THAT(logOf(*model), ElementsAre(active));
}

// At 10% a low-battery alert is due. It is logged together with the reason it was not shown, and
// nothing reaches the notifier.
TEST_F(AppModelTest, RefusedNotificationsAreLoggedWithTheError) {
    fakes.notifier.authorization = {false, "org.freedesktop.DBus.Error.ServiceUnknown: no server"};
    fakes.registry.percent = 10;
    auto model = makeModel();

    EXPECT_EQ(model->notificationsAllowed(), false);
    EXPECT_TRUE(fakes.notifier.posted.empty());
    // The battery reading and the notification server's answer arrive in either order.
    const auto log = logOf(*model);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), active);
    EXPECT_THAT(std::vector(log.begin() + 1, log.end()),
                UnorderedElementsAre("notification: Magic Mouse battery low",
                                     "notification not shown: notifications are off for Clickvane",
                                     "notifications: granted=false "
                                     "(org.freedesktop.DBus.Error.ServiceUnknown: no server)"));
}

TEST_F(AppModelTest, EqualSettingsWriteNothingAndTouchNothing) {
    auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::settingsChanged);
    // Remembered so the test can show that equal settings do not rebuild the event tap. The real
    // change further down proves that the counters and the spy do react.
    size_t taps = fakes.tapBackend.tapsCreated();

    model->setSettings(model->settings());
    EXPECT_EQ(fakes.preferences.writes, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fakes.tapBackend.tapsCreated(), taps);

    change(*model, [](Settings& s) { s.click.swapButtons = true; });
    EXPECT_EQ(fakes.preferences.writes, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model->tap().options().swapButtons);
}

// The line for the running tap appears twice, at the start and after switching back on. The one
// for the stopped tap appears once, although the status is refreshed twice more while it is down.
TEST_F(AppModelTest, StatusLineIsLoggedOncePerChange) {
    auto model = makeModel();
    change(*model, [](Settings& s) { s.enabled = false; });
    model->refreshStatus();
    model->refreshStatus();
    EXPECT_FALSE(model->tapRunning());
    EXPECT_TRUE(fakes.tapBackend.feed().destroyed());

    change(*model, [](Settings& s) { s.enabled = true; });
    model->refreshStatus();
    EXPECT_TRUE(model->tapRunning());
    std::vector<std::string> lines = logOf(*model);
    EXPECT_EQ(countOf(lines, active), 2);
    EXPECT_EQ(countOf(lines, stopped), 1);
}

// The tap is needed as long as click correction or scrolling is on. It stops when both are off,
// even though the master switch is still on.
TEST_F(AppModelTest, ScrollTweaksAloneKeepTheTapRunning) {
    auto model = makeModel();
    change(*model, [](Settings& s) {
        s.click.enabled = false;
        s.scroll.enabled = true;
    });
    EXPECT_TRUE(model->tapRunning());
    EXPECT_FALSE(model->tap().options().clickCorrection);
    EXPECT_TRUE(model->tap().options().scroll);

    change(*model, [](Settings& s) { s.scroll.enabled = false; });
    EXPECT_FALSE(model->tapRunning());
}

// Uses the model's real timer, found by its object name, so renaming that object breaks the test.
// The request count stays at 1 throughout: ticks look for the access but do not ask for it again.
TEST_F(AppModelTest, WatchdogBringsTheTapUpWithinOnePeriodOfTheAccessAppearing) {
    fakes.tapBackend.trusted = false;
    auto model = makeModel();
    EXPECT_EQ(fakes.permission.requests, 1);  // asked once at start
    EXPECT_FALSE(model->tapRunning());

    auto* watchdog = model->findChild<QTimer*>("watchdog");
    ASSERT_NE(watchdog, nullptr);
    QSignalSpy ticks(watchdog, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(5000));  // a tick without access changes nothing
    EXPECT_FALSE(model->tapRunning());

    fakes.tapBackend.trusted = true;
    // Drops the ticks seen so far; the wait below then needs one that happens after the access
    // appeared.
    ticks.clear();
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_TRUE(model->accessibilityGranted());
    EXPECT_TRUE(model->tapRunning());
    EXPECT_THAT(logOf(*model),
                ElementsAre(waiting, "notifications: granted=true (no error)", active));
    EXPECT_EQ(fakes.permission.requests, 1);
}

// The fake feed goes off without telling the model, so the next periodic check is what has to
// notice and enable it again.
TEST_F(AppModelTest, WatchdogRestartsATapThatDied) {
    auto model = makeModel();
    fakes.tapBackend.feed().switchOff();  // switched off without a word
    auto* watchdog = model->findChild<QTimer*>("watchdog");
    QSignalSpy ticks(watchdog, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_TRUE(fakes.tapBackend.feed().enabled());
    EXPECT_EQ(countOf(logOf(*model), "watchdog re-enabled the event tap"), 1);
}

// A failed start must not be final: the next status refresh tries again and succeeds once the fake
// stops failing.
TEST_F(AppModelTest, FailedTapStartIsLoggedAndRetried) {
    fakes.tapBackend.failCreation = true;
    auto model = makeModel();
    EXPECT_FALSE(model->tapRunning());
    std::vector<std::string> lines = logOf(*model);
    ASSERT_GE(lines.size(), 2u);
    // rfind with position 0 tests for a prefix. The rest of the line carries the error text, which
    // is not compared.
    EXPECT_EQ(lines[0].rfind("event tap: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], stopped);

    fakes.tapBackend.failCreation = false;
    model->refreshStatus();
    EXPECT_TRUE(model->tapRunning());
}

TEST_F(AppModelTest, SleepTakesTheTapDownAndTheWakeBringsItBack) {
    fakes.registry.percent = 50;
    auto model = makeModel();
    // The model has registered its callbacks with the fake, and the test calls them directly to
    // play sleep and wake.
    ASSERT_TRUE(fakes.sleep.beforeSleep);
    fakes.sleep.beforeSleep();
    EXPECT_TRUE(fakes.tapBackend.feed().destroyed());
    model->refreshStatus();  // a watchdog tick while asleep leaves it down
    EXPECT_FALSE(model->tapRunning());

    fakes.registry.percent = 40;
    // The wake itself starts a battery reading. Getting 40 and not the earlier 50 shows that the
    // value was read again.
    awaitBattery(*model, [this] { fakes.sleep.afterWake(); });
    EXPECT_TRUE(model->tapRunning());
    EXPECT_EQ(model->battery()->percent, 40);
}

TEST_F(AppModelTest, AccessThatGoesAwayStopsTheTap) {
    auto model = makeModel();
    ASSERT_TRUE(model->tapRunning());
    fakes.tapBackend.trusted = false;
    model->refreshStatus();
    EXPECT_FALSE(model->accessibilityGranted());
    EXPECT_FALSE(model->tapRunning());
    EXPECT_TRUE(fakes.tapBackend.feed().destroyed());
    // The last line names the missing access and not just a stopped tap, since the user has to act
    // on the former.
    EXPECT_EQ(logOf(*model).back(), waiting);
}

TEST_F(AppModelTest, AccessGrantedLaterTakesOnTheMiceThatCouldNotBeOpened) {
    fakes.tapBackend.trusted = false;
    auto model = makeModel();
    // The device is a local of this test while the multitouch manager belongs to the fixture and
    // outlives it. The manager therefore has to be stopped before the test returns.
    FakeDevice mouse;
    mouse.name = "mouse";
    mouse.familyID = 112;
    FakeFramework::instance().present(std::vector<MTDeviceRef>{mouse.ref()});  // readable now
    model->refreshStatus();
    EXPECT_FALSE(model->mouseConnected());  // nothing asks while the access is missing

    fakes.tapBackend.trusted = true;
    model->refreshStatus();
    EXPECT_TRUE(model->tapRunning());
    // The tap is up as soon as refreshStatus() returns, but the mouse is reported later, so this
    // check polls the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->mouseConnected(); }, 5000));
    fakes.multitouch.stop();  // while the device still exists
}

// Covers a switch to another user and back. On leaving, the tap, the mouse and the virtual keys
// are given up; on return they come back without a restart of the model.
TEST_F(AppModelTest, AnotherUserAtTheSeatGetsEveryDeviceBack) {
    FakeDevice mouse;
    mouse.name = "mouse";
    mouse.familyID = 112;
    FakeFramework::instance().present(std::vector<MTDeviceRef>{mouse.ref()});
    auto model = makeModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mouseConnected(); }, 5000));
    ASSERT_TRUE(fakes.session.report);

    fakes.session.report(false);  // released at once, within this turn of the main loop
    // No event loop runs between the report and these checks, so a release that was merely queued
    // would fail here.
    EXPECT_TRUE(fakes.tapBackend.feed().destroyed());
    EXPECT_FALSE(model->tapRunning());
    EXPECT_TRUE(fakes.multitouch.devices().empty());
    EXPECT_FALSE(fakes.keys.active);
    model->refreshStatus();  // a watchdog tick away from the seat leaves everything down
    EXPECT_FALSE(model->tapRunning());

    fakes.session.report(true);
    EXPECT_TRUE(model->tapRunning());
    EXPECT_EQ(fakes.multitouch.devices().size(), 1u);
    EXPECT_TRUE(fakes.keys.active);
    std::vector<std::string> lines = logOf(*model);
    EXPECT_EQ(countOf(lines, "another user has the seat: mouse and virtual devices released"), 1);
    // The refresh made while away from the seat must not log the stopped tap a second time.
    EXPECT_EQ(countOf(lines, stopped), 1);
    EXPECT_EQ(lines.back(), active);
    fakes.multitouch.stop();
}

// If the session cannot be watched, the model assumes that its user is the active one. Otherwise
// the tap would stay down for good on such a system.
TEST_F(AppModelTest, UnwatchedSessionIsLoggedAndCountsAsActive) {
    fakes.session.available = false;
    auto model = makeModel();
    EXPECT_TRUE(model->tapRunning());
    EXPECT_EQ(countOf(logOf(*model), "user switching: not watched"), 1);
}

TEST_F(AppModelTest, MultitouchFailureIsShownAndTheTapStillRuns) {
    // Queue and manager are declared before the model, so they are destroyed after it and it does
    // not outlive the manager it uses.
    SerialQueue queue("test.broken");
    MultitouchManager broken(
        {.loadAPI = []() -> MTAPI { throw MultitouchError::symbolMissing("MTDeviceStart"); },
         .hotplug = nullptr},
        queue);
    fakes.multitouchInUse = &broken;
    AppModel model(fakes.services());
    // The exception thrown while loading is kept as text for display, and start-up goes on to the
    // event tap.
    EXPECT_EQ(model.multitouchError(),
              MultitouchError::symbolMissing("MTDeviceStart").description());
    EXPECT_TRUE(model.tapRunning());
}

// The mouse is present before the model starts, so it is found in the device list without a
// hotplug event.
TEST_F(AppModelTest, ConnectedMouseIsSeenFromTheDeviceList) {
    FakeDevice mouse;
    mouse.name = "mouse";
    mouse.familyID = 112;
    FakeFramework::instance().present(std::vector<MTDeviceRef>{mouse.ref()});
    auto model = makeModel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->mouseConnected(); }, 5000));
    fakes.multitouch.stop();  // while the device still exists
}

// Traced: 15 raises the low alert, 14 and 20 add nothing, the first 3 raises the critical one and
// the second does not. At 12 and 11 no low alert follows, and after 21 the last 15 raises it
// again. That makes three notifications from nine readings.
TEST_F(AppModelTest, BatteryLatchRaisesOneNotificationPerCrossing) {
    fakes.registry.percent = 50;
    auto model = makeModel();
    for (int64_t percent : {15, 14, 20, 3, 3, 12, 11, 21, 15}) {
        fakes.registry.percent = percent;
        refreshBattery(*model);
        settle();
    }
    // Without a percentage the battery becomes unknown. The old value is not kept, and no further
    // notification is raised.
    fakes.registry.percent.reset();
    refreshBattery(*model);
    EXPECT_EQ(model->battery(), std::nullopt);

    using N = Notifier::Notification;
    EXPECT_THAT(fakes.notifier.posted,
                ElementsAre(N{"Magic Mouse battery low", "15% remaining. Time to charge.", false},
                            N{"Magic Mouse battery critical",
                              "Only 3% left. Charge it now or it will switch off soon.", true},
                            N{"Magic Mouse battery low", "15% remaining. Time to charge.", false}));
    EXPECT_EQ(countOf(logOf(*model), "notification: Magic Mouse battery low"), 2);
}

// Each read may wait on the mouse: it happens on a thread of its own, and only
// its result reaches the main thread.
TEST_F(AppModelTest, TheBatteryIsReadOffTheMainThread) {
    fakes.registry.percent = 60;
    auto model = makeModel();
    EXPECT_NE(fakes.registry.readOn.load(), std::this_thread::get_id());
    QSignalSpy changed(model.get(), &AppModel::batteryChanged);
    fakes.registry.percent = 61;
    model->refreshBattery();
    // Even if the reading thread has already finished, its result cannot be visible here, because
    // the event loop has not run since the request.
    EXPECT_EQ(model->battery()->percent, 60);  // not yet: it arrives through the event loop
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(model->battery()->percent, 61);
}

// No percentage is set at first, so the first text says "unknown". At 42% no alert is due, which
// leaves exactly the two test notifications.
TEST_F(AppModelTest, TestNotificationSaysWhatItKnowsOfTheBattery) {
    auto model = makeModel();
    model->sendTestNotification();
    fakes.registry.percent = 42;
    refreshBattery(*model);
    model->sendTestNotification();
    settle();
    using N = Notifier::Notification;
    EXPECT_THAT(
        fakes.notifier.posted,
        ElementsAre(N{"Clickvane test", "Notifications are working. Battery: unknown.", false},
                    N{"Clickvane test", "Notifications are working. Battery: 42%.", false}));
}

// An answer of nullopt keeps the last known state, while a definite false replaces it. Two
// refreshes that both report false produce one signal, since the second changes nothing.
TEST_F(AppModelTest, NotificationStatusFollowsTheDesktopButNotItsSilence) {
    auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::notificationsAllowedChanged);
    fakes.notifier.status = std::nullopt;  // cannot be told: keep what is known
    model->refreshStatus();
    settle();
    EXPECT_EQ(model->notificationsAllowed(), true);
    fakes.notifier.status = false;
    model->refreshStatus();
    model->refreshStatus();
    settle();
    EXPECT_EQ(model->notificationsAllowed(), false);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppModelTest, ConflictsFollowTheKnownListOnceEach) {
    // Linux cuts process names to 15 characters, so the second program is recognisable in full
    // only from its command line. The third differs from the first in case and suffix but must
    // count as the same one, and the shell must not be listed.
    fakes.programs.programs = {
        {{"touchegg"}},
        {{"input-remapper-", "/usr/bin/python3.11", "input-remapper-service"}},
        {{"Touchegg-client"}},
        {{"bash"}},
    };
    fakes.busyDevices = {"/dev/input/event7"};
    fakes.programs.holders["/dev/input/event7"] = {{{"touchegg"}}, {{"my-grabber"}}};
    auto model = makeModel();
    // The known programs do not appear in the order they were found: input-remapper is first
    // although touchegg was listed before it. A program that is not on the known list follows
    // because it holds the device, and touchegg is not repeated for holding it too.
    EXPECT_THAT(model->conflictingApps(), ElementsAre("input-remapper", "touchegg", "my-grabber"));

    fakes.programs.programs.clear();
    fakes.busyDevices.clear();
    model->detectConflicts();
    EXPECT_TRUE(model->conflictingApps().empty());
}

TEST_F(AppModelTest, AMouseHeldElsewhereIsAStateNamedOnceNotALoop) {
    FakeDevice mouse;
    mouse.name = "mouse";
    mouse.familyID = 112;
    FakeFramework::instance().present(std::vector<MTDeviceRef>{mouse.ref()});
    fakes.busyDevices = {"/dev/input/event7"};
    fakes.programs.holders["/dev/input/event7"] = {{{"gnome-shell"}}, {{"my-grabber"}}};
    auto model = makeModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mouseConnected(); }, 5000));
    // Stands for five watchdog ticks while the mouse stays held. The log counts at the end show
    // that they neither repeat the message nor try to revive the tap.
    for (int tick = 0; tick < 5; ++tick)
        model->refreshStatus();
    EXPECT_THAT(model->mouseHeldBy(), ElementsAre("my-grabber"));  // not the display server
    EXPECT_THAT(model->conflictingApps(), ElementsAre("my-grabber"));
    EXPECT_FALSE(model->tapRunning());  // nothing is corrected

    fakes.busyDevices.clear();  // the other program let go
    // The first refresh notices that the device is free. The second checks that the release is not
    // logged again.
    model->refreshStatus();
    model->refreshStatus();
    EXPECT_TRUE(model->mouseHeldBy().empty());
    EXPECT_TRUE(model->conflictingApps().empty());
    EXPECT_TRUE(model->tapRunning());
    std::vector<std::string> lines = logOf(*model);
    EXPECT_EQ(countOf(lines, "Magic Mouse held by another program: my-grabber"), 1);
    EXPECT_EQ(countOf(lines, "Magic Mouse no longer held by another program"), 1);
    // The tap was down while the mouse was held, but that state has its own message and must not
    // also be logged as an ordinary stop.
    EXPECT_EQ(countOf(lines, stopped), 0);
    EXPECT_EQ(countOf(lines, "watchdog re-enabled the event tap"), 0);
    fakes.multitouch.stop();
}

// When the entry cannot be written, the model logs the error and its switch still reads on. The
// fake recorded one attempt, so the model does not retry by itself.
TEST_F(AppModelTest, LaunchAtLoginFailureKeepsTheSwitch) {
    auto model = makeModel();
    fakes.loginItem.error = "cannot write ~/.config/autostart: Permission denied";
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->launchAtLogin());
    EXPECT_THAT(fakes.loginItem.changes, ElementsAre(true));
    EXPECT_EQ(countOf(logOf(*model),
                      "launch at login: cannot write ~/.config/autostart: Permission denied"),
              1);
}

TEST_F(AppModelTest, FeedbackOpensTheMailWithTheVersions) {
    auto model = makeModel();
    model->sendFeedback();
    ASSERT_EQ(fakes.workspace.opened.size(), 1u);
    const std::string& url = fakes.workspace.opened[0];
    // The address must start with the mailto scheme. In the encoded text spaces become %20, while
    // the parentheses and the slash stay as they are.
    EXPECT_EQ(url.rfind("mailto:", 0), 0u);
    EXPECT_NE(url.find("Clickvane%201.2%20(45)"), std::string::npos) << url;
    EXPECT_NE(url.find("Debian%20GNU/Linux%2012"), std::string::npos) << url;
}

// ---- learn mode

TEST_F(AppModelTest, RecordingRunsTheTapWhateverTheSettingsSay) {
    AppServices services = fakes.services();
    // The clock is replaced before the model is built, which makes the file name predictable:
    // 09:05:07 on 1 March 2025 becomes "2025-03-01T09-05-07Z-right.jsonl". Dashes take the place
    // of colons, and the 3600 does not shift the hour.
    services.wallTime = [] {
        using namespace std::chrono;
        return WallTime{sys_days{March / 1 / 2025} + 9h + 5min + 7s, 3600};
    };
    AppModel model(services);
    Settings off = model.settings();
    off.enabled = false;
    model.setSettings(off);
    EXPECT_FALSE(model.tapRunning());

    // Recording needs the tap even though the user has switched everything off. When it stops, the
    // settings decide again and the tap goes down.
    model.startRecording(Side::right);
    EXPECT_TRUE(model.tapRunning());
    EXPECT_EQ(model.recordingLabel(), Side::right);
    EXPECT_EQ(model.tap().options().recordLabel, Side::right);
    ASSERT_TRUE(model.recordingURL());
    EXPECT_EQ(model.recordingURL()->filename(), "2025-03-01T09-05-07Z-right.jsonl");
    EXPECT_EQ(model.recordings(), std::vector{*model.recordingURL()});

    model.stopRecording();
    EXPECT_FALSE(model.tapRunning());
    EXPECT_EQ(model.recordingURL(), std::nullopt);
    EXPECT_EQ(model.tap().options().recordLabel, std::nullopt);
}

TEST_F(AppModelTest, RecordingThatCannotStartIsLogged) {
    // A plain file occupies the path of the recordings folder, so the folder cannot be created.
    // Listing the recordings must then give an empty result and not throw.
    std::filesystem::path blocked = fakes.folder.path().toStdString() + "/recordings";
    std::ofstream(blocked) << "a file where the folder should be";
    auto model = makeModel();
    model->startRecording(std::nullopt);
    EXPECT_EQ(model->recordingURL(), std::nullopt);
    std::vector<std::string> lines = logOf(*model);
    EXPECT_EQ(lines.back().rfind("recording failed: ", 0), 0u) << lines.back();
    EXPECT_TRUE(model->recordings().empty());
}

TEST_F(AppModelTest, NoCorrectionWhileAPromptIsShown) {
    // Fixes the side that chance will pick, so the first prompt is known.
    fakes.sides = {Side::right};
    auto model = makeModel();
    EXPECT_TRUE(model->tap().options().clickCorrection);
    model->startTraining();
    EXPECT_EQ(model->trainingPrompt(), Side::right);
    // The prompt turns correction off and labels the recording in the tap's options. The test does
    // not touch the settings, so correction can return by itself when the training ends.
    EXPECT_FALSE(model->tap().options().clickCorrection);
    EXPECT_EQ(model->tap().options().recordLabel, Side::right);
    EXPECT_TRUE(model->recordingURL());

    model->stopTraining();
    EXPECT_EQ(model->trainingPrompt(), std::nullopt);
    EXPECT_TRUE(model->tap().options().clickCorrection);
    EXPECT_EQ(model->recordingURL(), std::nullopt);
}

TEST_F(AppModelTest, PromptsBalanceTheSides) {
    // Chance always says left; the balance rule has to ask for right.
    auto model = makeModel();
    model->startTraining();
    std::string prompts;
    for (int i = 0; i < 8; ++i) {
        Side asked = *model->trainingPrompt();
        prompts += asked == Side::left ? 'L' : 'R';
        // Labelled with the side that was asked for, so each click counts and moves on to the next
        // prompt. The system side stays left throughout.
        model->trainingClickRecorded(click(double(i), Side::left, asked));
    }
    // Right is asked for once left leads by three. After LLL it is 3 to 0, so R follows; at 3 to 1
    // chance gives L again; at 4 to 1 R is due, and so on until 5 to 3.
    EXPECT_EQ(prompts, "LLLRLRLR");
    EXPECT_EQ(model->trainingCounts(), (TrainingCounts{{Side::left, 5}, {Side::right, 3}}));
    EXPECT_EQ(model->lastTrainingClick(), (TrainingClick{Side::right, Side::left}));
    EXPECT_EQ(model->recordingLabel(), model->trainingPrompt());
    EXPECT_EQ(model->tap().options().recordLabel, model->trainingPrompt());
}

TEST_F(AppModelTest, ClickWithAStaleLabelIsNotCounted) {
    // Chance gives left first and right second. After the first click the prompt has moved on, so
    // a click still labelled left belongs to the earlier prompt.
    fakes.sides = {Side::left, Side::right};
    auto model = makeModel();
    model->startTraining();
    model->trainingClickRecorded(click(1, Side::left, Side::left));
    ASSERT_EQ(model->trainingPrompt(), Side::right);
    model->trainingClickRecorded(click(2, Side::left, Side::left));
    model->trainingClickRecorded(click(3, Side::left, std::nullopt));
    // Neither the outdated label nor the missing one may change the counts, the last click or the
    // prompt.
    EXPECT_EQ(model->trainingCounts(), (TrainingCounts{{Side::left, 1}}));
    EXPECT_EQ(model->lastTrainingClick(), (TrainingClick{Side::left, Side::left}));
    EXPECT_EQ(model->trainingPrompt(), Side::right);
}

// Adds what the training tests share: waiting for a run that works in the background, and the
// folder where the model looks for recordings.
class TrainingTest : public AppModelTest {
  protected:
    /// Trains and waits for the run to report; no session can start meanwhile.
    void trainAndWait(AppModel& model) {
        // The spy is set up before the run starts so that it sees the whole run, which must report
        // exactly once. The time limit is five minutes because the real trainer may be at work.
        QSignalSpy reported(&model, &AppModel::trainingReportChanged);
        model.train();
        EXPECT_TRUE(model.isTraining());
        std::optional<Side> prompt = model.trainingPrompt();
        // Learn mode must not start during a run, so this call has to leave the prompt as it was.
        model.startTraining();
        EXPECT_EQ(model.trainingPrompt(), prompt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isTraining(); }, 300000));
        EXPECT_EQ(reported.count(), 1);
    }

    std::filesystem::path recordings() { return fakes.folder.path().toStdString() + "/recordings"; }
};

// The fixed end of the report for a rejected model. The part before it holds results that depend
// on the data, so tests compare the end only.
constexpr const char* notSwitchedOn =
    "\n\nNot switched on: it needs at least 15 clicks of each side, must beat Linux on clicks it "
    "wasn't trained on, and may get at most 1% of its changes wrong. Keep training.";

TEST_F(TrainingTest, TooLittleDataLeavesTheStoredModelAlone) {
    // A stored model with a recognisable click count, switched off. A rejected run must change
    // neither, which the comparison of the whole settings covers.
    ClickModel stored;
    stored.trainedOn = 99;
    Settings settings;
    settings.click.classifier.model = stored;
    settings.click.classifier.useModel = false;
    SettingsStore::save(settings, fakes.preferences);
    std::filesystem::create_directories(recordings());
    // A file that is not a recording lies among the real ones and must not make the run fail.
    std::ofstream(recordings() / "2025-01-01T00-00-00Z-left.jsonl") << "not a recording\n";
    synth::SynthOptions fourteenLeft;
    // One click short of the 15 per side that the report asks for, and there are none for the
    // right side.
    fourteenLeft.clicks = 14;
    fourteenLeft.label = synth::LabelMode::left;
    synth::writeSession(synth::synthesizeSession(fourteenLeft),
                        recordings() / "2025-01-02T00-00-00Z-left.jsonl");
    auto model = makeModel();
    // The save made by the test itself may have counted as a write, so the later check compares
    // with this number and not with zero.
    int writes = fakes.preferences.writes;

    trainAndWait(*model);
    EXPECT_EQ(model->settings(), settings);
    EXPECT_EQ(fakes.preferences.writes, writes);
    std::string report = model->trainingReport();
    // Guards the subtraction below: with a shorter report the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GT(report.size(), std::string(notSwitchedOn).size());
    EXPECT_EQ(report.substr(report.size() - std::string(notSwitchedOn).size()), notSwitchedOn);
    EXPECT_EQ(report.rfind("two-finger labelled clicks: ", 0), 0u) << report;
}

TEST_F(TrainingTest, AcceptedModelIsStoredAndSwitchedOnThenRemoved) {
    std::filesystem::create_directories(recordings());
    // Three sessions of 150 clicks, 450 in all, this time enough for the trainer to accept a
    // model. The seed gives each session its own clicks and its own file name.
    for (uint64_t seed : {1, 2, 3}) {
        synth::SynthOptions options;
        options.seed = seed;
        options.clicks = 150;
        synth::writeSession(
            synth::synthesizeSession(options),
            recordings() / ("2025-01-0" + std::to_string(seed) + "T00-00-00Z-unlabelled.jsonl"));
    }
    auto model = makeModel();
    trainAndWait(*model);
    // A reference into the model's live settings. The checks after remove() fetch the settings
    // again and do not rely on it.
    const auto& classifier = model->settings().click.classifier;
    ASSERT_TRUE(classifier.model) << model->trainingReport();
    EXPECT_TRUE(classifier.useModel);
    EXPECT_EQ(model->trainingReport(), classifier.model->validation + "\n\nModel switched on.");
    // Loading from the preferences again shows that the accepted model was saved and not just
    // applied in memory.
    EXPECT_EQ(SettingsStore::load(fakes.preferences), model->settings());

    model->remove();
    EXPECT_EQ(model->settings().click.classifier.model, std::nullopt);
    // Removing the model leaves the switch as it was. With no model to use, clicks are still left
    // to Linux, as the report says.
    EXPECT_TRUE(model->settings().click.classifier.useModel);
    EXPECT_EQ(model->trainingReport(),
              "Model removed. Linux decides clicks with both fingers resting.");
}

/// A trainer that works until the test lets it finish.
struct Gate {
    // Guards both flags, which the test and the training thread share. The test sets open; the
    // trainer sets returned.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool returned = false;

    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    // Checks the flag before sleeping, so a trainer that finished earlier is not missed. Gives
    // false after ten seconds. The flag is set just before the trainer returns, so its result may
    // still be on the way.
    bool waitReturned() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [this] { return returned; });
    }
};

// The trainer holds its own share of the gate, so a run that outlives the model or the test body
// still has a valid lock to wait on.
Trainer gated(std::shared_ptr<Gate> gate, ModelTrainer::Training result) {
    return [gate, result](std::span<const Session>, double, const ContactTracker::Config&) {
        std::unique_lock guard(gate->lock);
        // Passes at once when the gate is already open, so one release also lets later runs
        // through.
        gate->changed.wait(guard, [&] { return gate->open; });
        gate->returned = true;
        gate->changed.notify_all();
        return result;
    };
}

// A result that contains a model is one the application will apply. The click count merely makes
// it recognisable.
ModelTrainer::Training accepted() {
    ModelTrainer::Training training;
    training.model = ClickModel();
    training.model->trainedOn = 120;
    return training;
}

TEST_F(TrainingTest, WhateverTheTrainerThrowsIsAFailedTraining) {
    // Covers an exception with a message and a thrown value that is no exception at all. For the
    // latter there is no text to show, so the report says "unknown error".
    const struct {
        std::function<void()> raise;
        const char* why;
    } cases[] = {
        {[] { throw std::runtime_error("out of memory"); }, "out of memory"},
        {[] { throw 42; }, "unknown error"},
    };
    for (const auto& c : cases) {
        // Capturing the case by reference is fine, as the array outlives the run awaited below.
        // The return is not reached, but it gives the lambda the return type a trainer needs.
        fakes.trainer = [&c](std::span<const Session>, double, const ContactTracker::Config&) {
            c.raise();
            return ModelTrainer::Training();
        };
        auto model = makeModel();
        model->train();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isTraining(); }, 10000));
        EXPECT_EQ(countOf(logOf(*model), std::string("training failed: ") + c.why), 1) << c.why;
        EXPECT_EQ(model->trainingReport(), std::string("Training failed: ") + c.why);
        EXPECT_EQ(model->settings().click.classifier.model, std::nullopt);
    }
}

TEST_F(TrainingTest, CancelledRunNeverApplies) {
    auto gate = std::make_shared<Gate>();
    fakes.trainer = gated(gate, accepted());
    auto model = makeModel();
    // The trainer is blocked at the gate, so the cancellation is certain to arrive while the run
    // is unfinished.
    model->train();
    model->cancelTraining();
    EXPECT_FALSE(model->isTraining());
    EXPECT_EQ(countOf(logOf(*model), "training cancelled"), 1);

    gate->release();
    ASSERT_TRUE(gate->waitReturned());
    QTest::qWait(50);  // a result that was posted anyway would arrive now
    // The accepted model came too late: neither the settings nor the report may show a trace of
    // the cancelled run.
    EXPECT_EQ(model->settings().click.classifier.model, std::nullopt);
    EXPECT_EQ(model->trainingReport(), "");

    // The next run is a fresh one and applies.
    model->train();
    // The gate is still open from the release above, so this run finishes without further help.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isTraining(); }, 10000));
    EXPECT_TRUE(model->settings().click.classifier.model);
}

TEST_F(TrainingTest, QuittingLeavesABusyRunBehind) {
    auto gate = std::make_shared<Gate>();
    fakes.trainer = gated(gate, accepted());
    // In seconds: short enough that the test does not noticeably wait for a run that cannot finish
    // yet.
    fakes.trainingQuitWait = 0.05;
    auto model = makeModel();
    model->train();
    model.reset();  // waits at most the quit wait, not for the run
    {
        // Taken in a block of its own because release() locks the same mutex and would deadlock if
        // this guard were still held.
        std::lock_guard guard(gate->lock);
        EXPECT_FALSE(gate->returned);
    }
    gate->release();
    ASSERT_TRUE(gate->waitReturned());
    // Lets anything the late run may have posted arrive after the model is gone; it must do no
    // harm.
    settle();
}

// Separates the request made at start, which happens once per login session, from the one made by
// the button, which may be repeated as long as no dialog is open.
TEST_F(AppModelTest, AutomaticAccessRequestOncePerLoginSession) {
    fakes.tapBackend.trusted = false;
    auto model = makeModel();
    EXPECT_EQ(fakes.permission.requests, 1);
    EXPECT_EQ(model->accessRequest(), (AccessRequest{.running = true, .outcome = ""}));
    model->requestAccessibility();  // one dialog at a time
    EXPECT_EQ(fakes.permission.requests, 1);

    // Plays the user closing the dialog. The outcome text is kept for display and the request no
    // longer counts as running.
    fakes.permission.finish({.granted = false, .text = "Cancelled"});
    settle();
    EXPECT_EQ(model->accessRequest(), (AccessRequest{.running = false, .outcome = "Cancelled"}));
    EXPECT_EQ(countOf(logOf(*model), "input access: Cancelled"), 1);

    // The next start in the same login session does not ask again; the button does.
    model.reset();
    model = makeModel();
    EXPECT_EQ(fakes.permission.requests, 1);
    EXPECT_FALSE(model->accessRequest().running);
    // Prepares the answer for the next request. The tap backend has to agree separately, because a
    // granted answer alone does not make the fake devices accessible.
    fakes.permission.answer =
        PermissionHelper::Outcome{.granted = true, .text = "Input access granted"};
    fakes.tapBackend.trusted = true;
    model->requestAccessibility();
    settle();
    EXPECT_EQ(fakes.permission.requests, 2);
    EXPECT_TRUE(model->accessibilityGranted());
    EXPECT_TRUE(model->tapRunning());
}

}  // namespace
}  // namespace clickvane::testing
