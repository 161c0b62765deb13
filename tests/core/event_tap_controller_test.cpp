/*
 * Checks how an event tap corrects mouse clicks, from the side a press is given to the starting,
 * stopping and re-enabling of the tap itself. The fixture's fake clock and host are shared by the
 * pieces of a test: finger frames go to the host first, then a button event goes to the
 * controller, which judges the press by the contacts the host last saw. The click tests call
 * dispatch directly and look at the returned event, the click records and the log. The lifecycle
 * tests mostly send events through the fake backend's feed, so they have to wait for its results
 * before they look at state the tap's thread changes.
 */
#include "core/event_tap_controller.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "event_tap_fixture.hpp"

namespace clickvane {
namespace {

using Options = EventTapController::Options;

int64_t clickState(const InputEvent& event) {
    return event.integerField(IntegerField::clickState);
}
int64_t buttonNumber(const InputEvent& event) {
    return event.integerField(IntegerField::buttonNumber);
}

// ---- presses, drags and releases --------------------------------------------------------------

using EventTapClicks = EventTapFixture;

TEST_F(EventTapClicks, RewritesThePressAndKeepsItsDragsAndReleaseOnTheNewButton) {
    pressWith(Side::right);
    const InputEvent down = *tap.dispatch(mouseEvent(EventType::leftMouseDown));
    EXPECT_EQ(down.type, EventType::rightMouseDown);
    EXPECT_EQ(buttonNumber(down), 1);
    EXPECT_EQ(clickState(down), 1);
    // A remap reads from the reported side to the emitted side. The held set names the emitted
    // button, since that is the one applications saw go down.
    EXPECT_EQ(tap.remap(), (EventTapController::Remap{Side::left, Side::right}));
    EXPECT_TRUE(tap.heldButtons().contains(Side::right));
    EXPECT_FALSE(tap.heldButtons().contains(Side::left));

    ASSERT_EQ(records().size(), 1u);
    // The record holds the side the system reported (left), no label because none was set in the
    // options, and the applied side. Its time can be compared exactly because the fake clock moves
    // only when the test advances it.
    EXPECT_EQ(records()[0], (ClickRecord{host.driverNow(), Side::left, std::nullopt, Side::right}));
    // Only the end of the line is compared, so whatever precedes the message does not matter here.
    // The fresh finger scores 0.50 and the resting one 0.00, which is the comparison that decides
    // for right.
    EXPECT_TRUE(
        log().back().ends_with("  click → RIGHT (was LEFT)  [presser score 0.50 vs 0.00]  "
                               "#2 x=0.80 active Δsize=+0.00 score=0.50; "
                               "#1 x=0.20 resting Δsize=+0.00 score=0.00"))
        << log().back();

    // Two drags, because the remap has to outlast the first one: a drag uses it but must not end
    // it.
    for (int i = 0; i < 2; ++i) {
        const InputEvent drag = *tap.dispatch(mouseEvent(EventType::leftMouseDragged));
        EXPECT_EQ(drag.type, EventType::rightMouseDragged);
        EXPECT_EQ(buttonNumber(drag), 1);
    }
    // The release repeats the press's click state and ends the remap, so a later event on the left
    // button is no longer rewritten.
    const InputEvent up = *tap.dispatch(mouseEvent(EventType::leftMouseUp));
    EXPECT_EQ(up.type, EventType::rightMouseUp);
    EXPECT_EQ(buttonNumber(up), 1);
    EXPECT_EQ(clickState(up), 1);
    EXPECT_FALSE(tap.remap());
    EXPECT_TRUE(tap.heldButtons().empty());

    // The remap ended with the release.
    EXPECT_EQ(tap.dispatch(mouseEvent(EventType::leftMouseDragged))->type,
              EventType::leftMouseDragged);
}

// With no press on record there is no remap to follow, so the event comes back equal in all its
// fields rather than being matched to a guessed button.
TEST_F(EventTapClicks, ReleaseWhosePressWasNotSeenPassesUnchanged) {
    const InputEvent up = mouseEvent(EventType::rightMouseUp);
    EXPECT_EQ(tap.dispatch(up), up);
}

TEST_F(EventTapClicks, ForgetsARemapWhoseReleaseWentPastTheTap) {
    // Left rewritten to right, and its release never seen: the next left press, left as it is,
    // must be released as left.
    struct Case {
        const char* missed;
        std::function<void()> inBetween;
        // Whether the remap is already gone before the next press. The switch-off notice clears it
        // at once; a release that simply went missing cannot be noticed until another press
        // arrives.
        bool forgottenAtOnce;
    };
    const Case cases[] = {
        {"seen only at the next press", [] {}, false},
        {"the platform switched the tap off",
         [this] { tap.dispatch(mouseEvent(EventType::tapDisabledByTimeout)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missed);
        pressWith(Side::right);
        ASSERT_EQ(tap.dispatch(mouseEvent(EventType::leftMouseDown))->type,
                  EventType::rightMouseDown);
        c.inBetween();
        EXPECT_EQ(tap.remap().has_value(), !c.forgottenAtOnce);

        // This also moves the clock 0.55 s (50 frames, then 5, at 10 ms), past the fixture's 0.5 s
        // multi-click interval. A shorter gap could make the press continue the earlier right
        // click instead of being decided anew.
        pressWith(Side::left);
        EXPECT_EQ(tap.dispatch(mouseEvent(EventType::leftMouseDown))->type,
                  EventType::leftMouseDown);
        // A stale left-to-right remap would show here as a right release, leaving the application
        // with a left button that never came up.
        EXPECT_EQ(tap.dispatch(mouseEvent(EventType::leftMouseUp))->type, EventType::leftMouseUp);
        EXPECT_TRUE(tap.heldButtons().empty());
    }
}

TEST_F(EventTapClicks, SettlesTheSideFromDecisionAndOptions) {
    struct Case {
        const char* name;
        // When set, it names a physical side, which is the opposite of the button's name once the
        // buttons are swapped.
        std::optional<Side> decides;  // none: a press the classifier cannot decide
        void (*options)(Options&);
        EventType press;
        EventType emitted;
        // Uncorrected presses, with correction off or in listen-only mode, keep the field
        // untouched, so it reads 0.
        int64_t clickState;  // 0: not set
        std::optional<Side> appliedSide;
        const char* logged;
    };
    // With swapped buttons a reported left press belongs to the right side. Deciding right
    // therefore changes nothing, while deciding left emits a right press and logs "LEFT (was
    // RIGHT)". The two fallback cases start from the opposite button, so that the fallback has
    // something to change.
    const Case cases[] = {
        {"swapped buttons, decided as the system reported", Side::right,
         [](Options& o) { o.swapButtons = true; }, EventType::leftMouseDown,
         EventType::leftMouseDown, 1, Side::right, "click → RIGHT  [presser score"},
        {"swapped buttons, decided the other side", Side::left,
         [](Options& o) { o.swapButtons = true; }, EventType::leftMouseDown,
         EventType::rightMouseDown, 1, Side::left, "click → LEFT (was RIGHT)  [presser score"},
        {"undecided keeps the system's side", std::nullopt, [](Options&) {},
         EventType::leftMouseDown, EventType::leftMouseDown, 1, Side::left,
         "click → LEFT  [single contact: keep Linux]"},
        {"undecided falls back right", std::nullopt,
         [](Options& o) { o.fallback = AmbiguousFallback::right; }, EventType::leftMouseDown,
         EventType::rightMouseDown, 1, Side::right, "click → RIGHT (was LEFT)  [single contact"},
        {"undecided falls back left", std::nullopt,
         [](Options& o) { o.fallback = AmbiguousFallback::left; }, EventType::rightMouseDown,
         EventType::leftMouseDown, 1, Side::left, "click → LEFT (was RIGHT)  [single contact"},
        {"correction off", Side::right, [](Options& o) { o.clickCorrection = false; },
         EventType::leftMouseDown, EventType::leftMouseDown, 0, std::nullopt,
         "click → LEFT  [presser score"},
        {"listen-only", Side::right, [](Options& o) { o.modify = false; }, EventType::leftMouseDown,
         EventType::leftMouseDown, 0, std::nullopt, "click → LEFT  [presser score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case starts with default options and an empty click counter.
        // The host is shared, so records and log lines pile up across the cases.
        EventTapController controller(host, nullptr, backend, clock);
        Options options;
        // Set before the case's own change, so the label is expected in the record whether or not
        // the press is corrected.
        options.recordLabel = Side::left;
        c.options(options);
        controller.setOptions(options);
        c.decides ? pressWith(*c.decides) : pressUndecided();

        // Counted beforehand because earlier cases have left their records in the same list; the
        // case must add exactly one.
        const size_t recorded = records().size();
        const InputEvent out = *controller.dispatch(mouseEvent(c.press));
        EXPECT_EQ(out.type, c.emitted);
        EXPECT_EQ(buttonNumber(out), c.emitted == EventType::leftMouseDown ? 0 : 1);
        EXPECT_EQ(clickState(out), c.clickState);
        // A press that is not corrected leaves the counter as it was.
        EXPECT_EQ(controller.clickCounter().count, c.clickState);
        ASSERT_EQ(records().size(), recorded + 1);
        EXPECT_EQ(records().back().label, Side::left);
        EXPECT_EQ(records().back().appliedSide, c.appliedSide);
        EXPECT_NE(log().back().find(std::string("  ") + c.logged), std::string::npos)
            << log().back();
        // Five empty frames lift the fingers. Contact ids are reused, so without them the next
        // case's finger 1 would carry on from this one.
        hold({}, 0.05);
    }
}

// The first click sets the counter to 1 so that there is a sequence to end. The second press
// arrives with no finger on the mouse: it is passed on without correction, record or log line, and
// it clears the counter so that a later click cannot continue across it.
TEST_F(EventTapClicks, PressFromAnotherDevicePassesAndEndsTheMultiClick) {
    pressWith(Side::right);
    tap.dispatch(mouseEvent(EventType::leftMouseDown));
    tap.dispatch(mouseEvent(EventType::leftMouseUp));
    ASSERT_EQ(tap.clickCounter().count, 1);
    const size_t logged = log().size();

    hold({}, 0.05);  // a press the mouse's touches had no part in
    const InputEvent down = mouseEvent(EventType::leftMouseDown);
    EXPECT_EQ(tap.dispatch(down), down);
    EXPECT_FALSE(tap.clickCounter().lastButton);
    EXPECT_EQ(tap.clickCounter().count, 0);
    // The button is still tracked as held, although the event was not touched.
    EXPECT_TRUE(tap.heldButtons().contains(Side::left));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(log().size(), logged);
}

// ---- multi-clicks -----------------------------------------------------------------------------

TEST_F(EventTapClicks, CountsMultiClicksWithinTheIntervalAndDistance) {
    struct Case {
        double gap;
        Point second;
        int64_t count;
    };
    // The first press is at (100, 100) and the interval is 0.5 s. A gap of 0.2 s and 2 units
    // counts as a double-click; 5 units is too far, and 0.6 s is too late even on the same spot.
    const Case cases[] = {{0.2, {102, 100}, 2}, {0.2, {105, 100}, 1}, {0.6, {100, 100}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second.x);
        EventTapController controller(host, nullptr, backend, clock, 0.5);
        pressUndecided();
        controller.dispatch(mouseEvent(EventType::leftMouseDown, {100, 100}));
        controller.dispatch(mouseEvent(EventType::leftMouseUp, {100, 100}));
        // Advances the clock by the gap with the finger still down. Without a contact the second
        // press would be taken for another device's and would not be counted.
        hold({fingerAt(1, 0.3f)}, c.gap);

        const InputEvent down =
            *controller.dispatch(mouseEvent(EventType::leftMouseDown, c.second));
        const InputEvent up = *controller.dispatch(mouseEvent(EventType::leftMouseUp, c.second));
        // The release must carry the count of its own press, not a count of its own.
        EXPECT_EQ(clickState(down), c.count);
        EXPECT_EQ(clickState(up), c.count);
    }
}

TEST_F(EventTapClicks, RewrittenMultiClickKeepsItsSideUntilTheThirdPress) {
    struct Press {
        EventType type;
        int64_t clickState;
        const char* logged;
    };
    struct Case {
        bool swapButtons;
        Side presser;  // physically
        Press presses[4];
    };
    // The first press is rewritten; the next two continue it whatever the classifier says (one
    // finger alone: undecided, which would keep the system's side); the fourth is decided afresh.
    // With swapped buttons the primary (left) button is the right side, so the same story runs
    // mirrored: sides in the log are physical, buttons are as emitted.
    const Case cases[] = {
        {false,
         Side::right,
         {{EventType::rightMouseDown, 1, "click → RIGHT (was LEFT)  [presser score"},
          {EventType::rightMouseDown, 2, "click → RIGHT (was LEFT)  [continues double-click]"},
          {EventType::rightMouseDown, 3, "click → RIGHT (was LEFT)  [continues double-click]"},
          {EventType::leftMouseDown, 1, "click → LEFT  [single contact: keep Linux]"}}},
        {true,
         Side::left,
         {{EventType::rightMouseDown, 1, "click → LEFT (was RIGHT)  [presser score"},
          {EventType::rightMouseDown, 2, "click → LEFT (was RIGHT)  [continues double-click]"},
          {EventType::rightMouseDown, 3, "click → LEFT (was RIGHT)  [continues double-click]"},
          {EventType::leftMouseDown, 1, "click → RIGHT  [single contact: keep Linux]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapButtons ? "swapped" : "not swapped");
        EventTapController controller(host, nullptr, backend, clock, 0.5);
        EventTapController::Options options;
        options.swapButtons = c.swapButtons;
        controller.setOptions(options);
        pressWith(c.presser);
        for (const Press& expected : c.presses) {
            // The clock stands still between press and release, and the release logs nothing, so
            // the last log line checked below is still the press's.
            const InputEvent down = *controller.dispatch(mouseEvent(EventType::leftMouseDown));
            const InputEvent up = *controller.dispatch(mouseEvent(EventType::leftMouseUp));
            EXPECT_EQ(down.type, expected.type);
            EXPECT_EQ(clickState(down), expected.clickState);
            EXPECT_EQ(clickState(up), expected.clickState);
            EXPECT_NE(log().back().find(std::string("  ") + expected.logged), std::string::npos)
                << log().back();
            // The 0.1 s gap is well within the 0.5 s interval, so the fourth press starts again at
            // 1 because the sequence ends at three, not because it came late. The lone finger
            // leaves the side open, which shows that presses two and three take theirs from the
            // sequence.
            hold({fingerAt(1, 0.2f)}, 0.1);
        }
        hold({}, 1);  // the next case starts a new sequence
    }
}

TEST_F(EventTapClicks, DecisionLogKeepsTheNewest300Lines) {
    // One press more than the limit in the test's name. A press adds one line and a release none,
    // so the oldest line must have been dropped for the size to fit.
    for (int i = 0; i < 301; ++i) {
        pressUndecided();
        tap.dispatch(mouseEvent(EventType::leftMouseDown));
        tap.dispatch(mouseEvent(EventType::leftMouseUp));
    }
    const auto lines = log();
    EXPECT_EQ(lines.size(), EngineHost::maxLogLines);
    EXPECT_NE(lines.front().find("  click → LEFT  [single contact: keep Linux]"), std::string::npos)
        << lines.front();
}

// ---- the tap and its thread -------------------------------------------------------------------

using EventTapLifecycle = EventTapFixture;

TEST_F(EventTapLifecycle, StartRunsTheTapOnItsOwnThreadUntilStop) {
    tap.start();
    EXPECT_TRUE(tap.isRunning());
    EXPECT_EQ(backend.trustChecks(), std::vector<bool>{false});
    FakeTapFeed& feed = backend.feed();
    EXPECT_EQ(feed.mask, 0x64000DEu);
    EXPECT_FALSE(feed.listenOnly);
    EXPECT_TRUE(feed.enabled());

    pressWith(Side::right);
    // The fingers are placed before the event is sent, since the tap's thread judges the press by
    // what the host knows when it handles it.
    feed.send(mouseEvent(EventType::leftMouseDown));
    feed.send(mouseEvent(EventType::leftMouseUp));
    const auto out = feed.waitForResults(2);
    // Stops the test here if a result is missing, because the lines below index into the vector.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->type, EventType::rightMouseDown);
    EXPECT_EQ(out[1]->type, EventType::rightMouseUp);
    // Linux keeps the first 15 characters of a thread's name.
    EXPECT_EQ(feed.threadName(), "Clickvane.event");

    // A second start must reuse the running tap; another one would handle the same clicks twice.
    tap.start();  // already running
    EXPECT_EQ(backend.tapsCreated(), 1u);

    tap.stop();
    EXPECT_FALSE(tap.isRunning());
    EXPECT_TRUE(feed.destroyed());
    // A stopped tap is not one that was switched off, so the watchdog call must not bring it back.
    EXPECT_FALSE(tap.ensureEnabled());

    tap.start();
    EXPECT_EQ(backend.tapsCreated(), 2u);
    EXPECT_TRUE(tap.isRunning());
}

TEST_F(EventTapLifecycle, StoppingForgetsTheButtonsHeldThroughIt) {
    tap.start();
    pressWith(Side::right);
    backend.feed().send(mouseEvent(EventType::leftMouseDown));
    // Waiting for the result makes sure the remap and the held button exist before the stop;
    // otherwise the checks below could pass with nothing to forget.
    ASSERT_EQ(backend.feed().waitForResults(1).at(0)->type, EventType::rightMouseDown);
    tap.stop();  // the release goes to everyone unmodified
    EXPECT_FALSE(tap.remap());
    EXPECT_TRUE(tap.heldButtons().empty());
}

TEST_F(EventTapLifecycle, ReEnablingForgetsTheButtonsHeldWhileOff) {
    tap.start();
    FakeTapFeed& feed = backend.feed();
    pressWith(Side::right);
    feed.send(mouseEvent(EventType::leftMouseDown));
    ASSERT_EQ(feed.waitForResults(1).at(0)->type, EventType::rightMouseDown);
    // Switches the tap off without sending a notice through the callback, so the controller learns
    // of it only through ensureEnabled. That is why two results, the press and the scroll, are
    // awaited below.
    feed.switchOff();
    ASSERT_TRUE(tap.ensureEnabled());
    feed.send(mouseEvent(EventType::scrollWheel));  // any event: the state is forgotten first
    ASSERT_EQ(feed.waitForResults(2).size(), 2u);   // the tap thread is done with it
    EXPECT_FALSE(tap.remap());
    EXPECT_TRUE(tap.heldButtons().empty());
}

// Stops right after starting, when the new thread may not have reached its loop yet. A stop
// request lost in that gap would leave stop waiting forever. Which side gets there first varies,
// hence the 20 rounds, each with its own tap.
TEST_F(EventTapLifecycle, StopBeforeTheLoopRunsStillEndsTheThread) {
    for (int i = 0; i < 20; ++i) {
        tap.start();
        tap.stop();
    }
    EXPECT_EQ(backend.tapsCreated(), 20u);
    EXPECT_TRUE(backend.feed().destroyed());
}

TEST_F(EventTapLifecycle, StopFromInsideTheTapsOwnCallback) {
    // A click handler on the tap's thread stops the tap: the thread cannot wait for itself, so
    // the tap ends once the callback is done, and the controller can start again.
    host.setOnClickRecorded([this](const ClickRecord&) { tap.stop(); });
    tap.start();
    FakeTapFeed& feed = backend.feed();
    pressWith(Side::right);
    feed.send(mouseEvent(EventType::leftMouseDown));
    const auto out = feed.waitForResults(1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->type, EventType::rightMouseDown);
    // The stop only asked for the end, so the tap disappears some time after the result is
    // delivered and has to be waited for. After a stop from another thread it can be checked at
    // once.
    EXPECT_TRUE(feed.waitUntilDestroyed());
    EXPECT_FALSE(tap.isRunning());

    // Removed before the restart, or the next click would stop the new tap as well.
    host.setOnClickRecorded(nullptr);
    tap.start();
    EXPECT_EQ(backend.tapsCreated(), 2u);
    EXPECT_TRUE(tap.isRunning());
}

TEST_F(EventTapLifecycle, DestroyingTheControllerStopsItsTap) {
    {
        // The inner scope ends the controller without a call to stop, so the destructor alone has
        // to end the thread and the tap.
        EventTapController controller(host, nullptr, backend, clock);
        controller.start();
        EXPECT_TRUE(backend.feed().enabled());
    }
    EXPECT_TRUE(backend.feed().destroyed());
    EXPECT_FALSE(backend.feed().enabled());
}

TEST_F(EventTapLifecycle, StartFailsWithoutPermissionOrTap) {
    backend.trusted = false;
    try {
        tap.start();
        FAIL() << "started without permission";
    } catch (const EventTapError& error) {
        EXPECT_EQ(error, EventTapError(EventTapError::Kind::notTrusted));
        // Three errors of two kinds shrink to two entries, so equality and hash both have to go by
        // the kind.
        const std::unordered_set<EventTapError> errors = {
            error, EventTapError(EventTapError::Kind::notTrusted),
            EventTapError(EventTapError::Kind::creationFailed)};
        EXPECT_EQ(errors.size(), 2u);
        EXPECT_EQ(error.description(), "Input access is required to correct clicks.");
    }
    // Permission is checked before a tap is created, so a refusal leaves nothing to clean up.
    EXPECT_EQ(backend.tapsCreated(), 0u);
    EXPECT_FALSE(tap.isRunning());

    backend.trusted = true;
    backend.failCreation = true;
    try {
        tap.start();
        FAIL() << "started without a tap";
    } catch (const EventTapError& error) {
        EXPECT_EQ(error.kind(), EventTapError::Kind::creationFailed);
        EXPECT_EQ(error.description(),
                  "Could not create the event tap. Check input access to the mouse and "
                  "to /dev/uinput.");
    }
    EXPECT_FALSE(tap.isRunning());
}

TEST_F(EventTapLifecycle, ListenOnlyTapNeedsNoPermissionAndChangesNothing) {
    backend.trusted = false;
    // Set before the start, because the feed's listen-only mode is looked at right after it is
    // created.
    setOptions([](Options& o) { o.modify = false; });
    tap.start();
    EXPECT_TRUE(backend.trustChecks().empty());
    EXPECT_TRUE(backend.feed().listenOnly);

    pressWith(Side::right);
    const InputEvent down = mouseEvent(EventType::leftMouseDown);
    backend.feed().send(down);
    EXPECT_EQ(backend.feed().waitForResults(1).at(0), down);
    ASSERT_EQ(records().size(), 1u);
    // The click is still recorded, but with no applied side, since the event went out as it came.
    EXPECT_FALSE(records()[0].appliedSide);
}

TEST_F(EventTapLifecycle, ReEnablesTheTapTheSystemSwitchedOff) {
    struct Case {
        bool userInput;
        // A switch-off by user input is logged too, but it does not count as a timeout.
        int64_t timeouts;
        const char* logged;
        const char* healthLine;
    };
    const Case cases[] = {
        {false, 1, "  event tap re-enabled after timeout",
         " TIMEOUT: Linux disabled the tap because a callback took too long; re-enabled\n"},
        {true, 0, "  event tap re-enabled after user input",
         " tap disabled by user input; re-enabled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const auto path = std::filesystem::temp_directory_path() /
                          ("event-tap-health-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(path);
        {
            TapHealthLog health(path);
            EventTapController controller(host, &health, backend, clock);
            controller.start();
            FakeTapFeed& feed = backend.feed();

            // Unlike a silent switch-off, this sends a notice through the callback, so the notice
            // is the first result and the press the second.
            feed.disable(c.userInput);
            pressUndecided();
            feed.send(mouseEvent(EventType::rightMouseDown));
            const auto out = feed.waitForResults(2);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0]->type, c.userInput ? EventType::tapDisabledByUserInput
                                                : EventType::tapDisabledByTimeout);
            EXPECT_TRUE(feed.enabled());
            // The last line belongs to the press, so the re-enabling is the one before it.
            EXPECT_TRUE(log().at(log().size() - 2).ends_with(c.logged))
                << log().at(log().size() - 2);
            // The press after it went through the callback again.
            EXPECT_EQ(clickState(*out[1]), 1);
            EXPECT_EQ(health.stats().timeouts, c.timeouts);
            health.flush();
        }
        std::ifstream file(path);
        std::string contents(std::istreambuf_iterator<char>(file), {});
        EXPECT_NE(contents.find(c.healthLine), std::string::npos) << contents;
        std::filesystem::remove(path);
    }
}

// The return value tells whether the call had to re-enable the tap: false before the start, false
// while it is running, true once after the silent switch-off, then false again.
TEST_F(EventTapLifecycle, EnsureEnabledRestoresASilentlyDisabledTap) {
    EXPECT_FALSE(tap.ensureEnabled());
    tap.start();
    EXPECT_FALSE(tap.ensureEnabled());
    backend.feed().switchOff();
    EXPECT_FALSE(tap.isRunning());
    EXPECT_TRUE(tap.ensureEnabled());
    EXPECT_TRUE(tap.isRunning());
    EXPECT_FALSE(tap.ensureEnabled());
}

TEST_F(EventTapLifecycle, MeasuresButtonPressesAndReleasesOnly) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("event-tap-measure-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    // Atomic because the tap's thread advances it while timing events.
    std::atomic<uint64_t> ticks = 0;
    {
        // Every handling takes 200 ms on this clock, so every measured event gets its own line.
        TapHealthLog health(path, {.ticks = [&] { return ticks += 200'000'000; },
                                   .timebase = {1, 1},
                                   .rawNanos = [] { return uint64_t{0}; },
                                   .wallTime = WallTime::local,
                                   .uptime = clock});
        EventTapController controller(host, &health, backend, clock);
        controller.start();
        pressUndecided();
        // Built by hand because mouseEvent would give a scroll event button number 1.
        InputEvent scroll;
        scroll.type = EventType::scrollWheel;
        for (EventType type :
             {EventType::leftMouseDown, EventType::leftMouseDragged, EventType::leftMouseUp,
              EventType::scrollWheel, EventType::rightMouseDown, EventType::rightMouseUp}) {
            backend.feed().send(type == EventType::scrollWheel ? scroll : mouseEvent(type));
        }
        EXPECT_EQ(backend.feed().waitForResults(6).size(), 6u);
        // Two presses and two releases; the drag and the scroll are handled but not measured.
        EXPECT_EQ(health.stats().clicks, 4);
    }
    std::ifstream file(path);
    std::vector<std::string> kinds;
    for (std::string line; std::getline(file, line);) {
        const std::string slow = "SLOW in Clickvane: ";
        const size_t at = line.find(slow);
        // Cuts out the words between the prefix and " took", so a line with "SLOW in Clickvane:
        // left down took" gives "left down". Other lines are skipped.
        if (at != std::string::npos)
            kinds.push_back(line.substr(at + slow.size(), line.find(" took") - at - slow.size()));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"left down", "left up", "right down", "right up"}));
    std::filesystem::remove(path);
}

// Frames, clicks, scrolls, option changes, watchdog calls and snapshots from their own threads,
// as in the running application; ThreadSanitizer checks the locking.
TEST_F(EventTapLifecycle, ConcurrentUse) {
    Settings settings;
    settings.scroll.filter.suppressRestingDrift = true;
    host.apply(settings);
    setOptions([](Options& o) { o.scroll = true; });
    tap.start();
    FakeTapFeed& feed = backend.feed();

    std::atomic<bool> done{false};
    std::thread frames([&] {
        for (int i = 0; !done; ++i) {
            // Finger 1 sweeps from x=0.2 to just under 0.7 over 1000 frames and jumps back, while
            // finger 2 stays at 0.8, so the contacts keep changing under the clicks.
            const float x = 0.2f + 0.0005f * float(i % 1000);
            host.handle(kTapTestMouse,
                        TouchFrame{i / 90.0, i, {fingerAt(1, x), fingerAt(2, 0.8f)}});
        }
    });
    std::thread ui([&] {
        bool swap = false;
        while (!done) {
            // Reads the options, changes them and writes them back in separate steps. No change is
            // lost because no other thread sets options while this one runs.
            setOptions([&](Options& o) { o.swapButtons = swap = !swap; });
            tap.isRunning();
            tap.ensureEnabled();
            host.snapshot();
        }
    });

    InputEvent scroll;
    scroll.type = EventType::scrollWheel;
    scroll.setIntegerField(IntegerField::continuous, 1);
    constexpr int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        feed.send(mouseEvent(EventType::leftMouseDown));
        feed.send(mouseEvent(EventType::leftMouseDragged));
        feed.send(mouseEvent(EventType::leftMouseUp));
        scroll.setIntegerField(IntegerField::scrollPhase, i % 2 ? 2 : 1);
        feed.send(scroll);
        if (i % 50 == 0) feed.disable(false);
    }
    // Four events a round plus a notice at rounds 0, 50, up to 250: 300 * 4 + 6 = 1206 results.
    const size_t expected = rounds * 4 + rounds / 50;
    // Not an ASSERT: leaving the test here would destroy two threads that were not joined, which
    // terminates the program. Waiting before done is set also keeps both threads busy until the
    // last event is through.
    EXPECT_EQ(feed.waitForResults(expected).size(), expected);
    done = true;
    // Both threads use this function's variables by reference, so they must end before it does.
    frames.join();
    ui.join();
    tap.stop();
    EXPECT_LE(log().size(), EngineHost::maxLogLines);
    EXPECT_TRUE(tap.heldButtons().empty());
}

}  // namespace
}  // namespace clickvane
