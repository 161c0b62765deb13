/*
 * Drives an EngineHost with frames, clicks, settings and device changes, and checks what comes out
 * through snapshots, callbacks and recording files. The fixture runs it on a fake clock that moves
 * only when a test advances it, while the wall clock stands still, so log times can be compared
 * exactly. Frames carry a time stamp from before their arrival, from which the host learns the
 * offset between the frames' clock and its own. The last test leaves the fixture and uses the host
 * from three threads.
 */
#include "core/engine_host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/clock.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane {
namespace {

// The 112 is the family that the connection line and a recording's meta entry report.
const MultitouchDevice kMouse{1, 112, false, {50.0, 90.0}};
const MultitouchDevice kTrackpad{2, 0, true, {100.0, 80.0}};

Contact finger(int32_t id, float x, TouchPhase phase = TouchPhase::touching) {
    return Contact{id, phase, x, 0.5f, 0, 0, 0.5f, 10, 8, 0};
}

using namespace std::chrono_literals;

/// 12:34:56.7 UTC on 1 March 2025, seen from a zone one hour east.
const auto kNoon = std::chrono::sys_days{2025y / 3 / 1} + 12h + 34min + 56s + 700ms;
// Gives the same instant on each call, shown as 13:34:56 in the log. Advancing the fake clock does
// not move it.
WallTime wallTime() {
    return {kNoon, 3600};
}

class EngineHostTest : public ::testing::Test {
  protected:
    /// A frame stamped so that it arrives `delay` seconds after it was taken.
    void mouseFrame(std::vector<Contact> contacts, double delay = 0.01) {
        host.handle(kMouse, TouchFrame{clock.now() - delay, frame++, std::move(contacts)});
    }

    /// Two fingers moving right together for 0.23 s, then lifted.
    void swipeRight() {
        // 21 frames with 20 steps of 0.02 carry the fingers from 0.3 to 0.7 and from 0.5 to 0.9,
        // keeping them 0.2 apart.
        for (int i = 0; i <= 20; ++i) {
            clock.advance(0.011);
            const float dx = 0.02f * float(i);
            mouseFrame({finger(1, 0.3f + dx), finger(2, 0.5f + dx)});
        }
        // The clock is not advanced here, so the lift has the same time stamp as the last touching
        // frame.
        mouseFrame({});
    }

    // The process id and test name keep tests running in parallel apart. Leftovers are removed,
    // but the folder is not created; tests that need it to exist make it themselves.
    std::filesystem::path tempDir() {
        auto dir = std::filesystem::temp_directory_path() /
                   ("engine-host-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        return dir;
    }

    // Must stay above `host`, which is constructed with it: members are initialised in order of
    // declaration.
    FakeClock clock{1000.0};
    EngineHost host{clock, wallTime};
    int32_t frame = 0;
};

TEST_F(EngineHostTest, ClockOffsetFollowsTheSmallestDelay) {
    // A smaller delay is taken over at once (0.010 to 0.008), while a slightly larger one moves
    // the stored offset up by just 0.0001, not to 0.0095.
    const double observed[] = {0.010, 0.008, 0.0095};
    const double stored[] = {0.010, 0.008, 0.0081};
    for (int i = 0; i < 3; ++i) {
        mouseFrame({}, observed[i]);
        EXPECT_NEAR(*host.clockOffset(), stored[i], 1e-9) << i;
        clock.advance(0.011);
    }
    // A delay this much larger replaces the offset whole instead of being approached in small
    // steps.
    mouseFrame({}, 1.2);
    EXPECT_NEAR(*host.clockOffset(), 1.2, 1e-9);
    EXPECT_NEAR(host.driverNow(), clock.now() - 1.2, 1e-9);
}

// The tap sees only the mouse's own events: a hand on a trackpad never makes a mouse click
// look like another device's.
TEST_F(EngineHostTest, OnlyTheMousesOwnContactsDecideWhetherAnEventIsFromIt) {
    EXPECT_FALSE(host.eventIsFromMouse());
    mouseFrame({finger(1, 0.3f)});
    EXPECT_TRUE(host.eventIsFromMouse());

    // Id 9 differs from the mouse's contact, so a leaked trackpad frame would show up in the
    // snapshot.
    host.handle(kTrackpad, TouchFrame{5.0, 1, {finger(9, 0.5f)}});
    EXPECT_TRUE(host.eventIsFromMouse());
    // Trackpad frames never reach the tracker.
    EXPECT_EQ(host.snapshot().contacts.size(), 1u);
    EXPECT_EQ(host.snapshot().contacts[0].id, 1);

    mouseFrame({});
    EXPECT_FALSE(host.eventIsFromMouse());
}

TEST_F(EngineHostTest, DeviceChangesResetAndLog) {
    mouseFrame({finger(1, 0.3f)});
    // The mouse comes second, so it has to be picked out of the list, and the trackpad adds no log
    // line.
    host.devicesChanged({kTrackpad, kMouse});
    auto snapshot = host.snapshot();
    EXPECT_TRUE(snapshot.contacts.empty());
    EXPECT_EQ(snapshot.surface, kMouse.surface);
    EXPECT_TRUE(snapshot.mouseConnected);
    // The frame above had set an offset. It is dropped with the contacts and has to be learned
    // again from new frames.
    EXPECT_FALSE(host.clockOffset());
    ASSERT_EQ(snapshot.log.size(), 1u);
    EXPECT_EQ(snapshot.log[0], "13:34:56  Magic Mouse connected (family 112)");

    host.devicesChanged({});
    snapshot = host.snapshot();
    EXPECT_FALSE(snapshot.mouseConnected);
    EXPECT_EQ(snapshot.log.back(), "13:34:56  Magic Mouse not connected");
}

TEST_F(EngineHostTest, LogKeepsTheNewest300Lines) {
    for (int i = 0; i < 301; ++i)
        host.log("line " + std::to_string(i));
    auto log = host.snapshot().log;
    ASSERT_EQ(log.size(), 300u);
    EXPECT_TRUE(log.front().ends_with("  line 1"));
    EXPECT_TRUE(log.back().ends_with("  line 300"));
}

// A press's line is formatted once the press has gone out, yet keeps its time and its place.
TEST_F(EngineHostTest, ADecisionIsLoggedWithTheTimeOfThePress) {
    ClickClassifier::Decision decision;
    decision.side = Side::right;
    decision.reason = "resting finger";
    host.pressDecided(ClickRecord{0, Side::left, {}, Side::right}, decision, Side::right);
    // The wall clock stands still, so a line formatted now must take the 90 s since the press off
    // it: 13:34:56 becomes 13:33:26. The line also stays ahead of the one logged next.
    clock.advance(90);
    host.log("later");
    const auto log = host.snapshot().log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "13:33:26  " + decision.logLine(Side::left, Side::right));
    EXPECT_EQ(log[1], "13:34:56  later");
}

TEST_F(EngineHostTest, PresserIsMarkedForHalfASecond) {
    // Finger 1 rests for 60 frames before finger 2 joins for five, so the newcomer on the right is
    // taken as the presser.
    for (int i = 0; i < 60; ++i) {
        clock.advance(0.01);
        mouseFrame({finger(1, 0.2f)});
    }
    for (int i = 0; i < 5; ++i) {
        clock.advance(0.01);
        mouseFrame({finger(1, 0.2f), finger(2, 0.8f)});
    }
    auto decision = host.classifyClick();
    ASSERT_EQ(decision.presser, 2);
    EXPECT_EQ(decision.side, Side::right);

    // No new frame arrives from here on: the mark expires by the clock alone, still set after 0.49
    // s and gone at 0.5 s.
    clock.advance(0.49);
    auto marked = host.snapshot().contacts;
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_FALSE(marked[0].isPresser);
    EXPECT_TRUE(marked[1].isPresser);
    clock.advance(0.01);
    EXPECT_FALSE(host.snapshot().contacts[1].isPresser);
}

TEST_F(EngineHostTest, GesturesNeedTheMasterSwitch) {
    std::vector<SwipeGesture> seen;
    host.setOnGesture([&](const SwipeGesture& g) { seen.push_back(g); });
    Settings settings;
    settings.gestures.enabled = true;
    // Gestures themselves are on, so the silence of the first swipe comes from the master switch
    // alone.
    settings.enabled = false;
    host.apply(settings);
    swipeRight();
    EXPECT_TRUE(seen.empty());

    settings.enabled = true;
    host.apply(settings);
    swipeRight();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].description(), "2-finger swipe right");
    EXPECT_TRUE(host.snapshot().log.back().ends_with("  gesture: 2-finger swipe right"));
}

TEST_F(EngineHostTest, RecordsFramesAndClicksOnlyWhileRecording) {
    int recorded = 0;
    host.setOnClickRecorded([&](const ClickRecord&) { ++recorded; });
    host.pressDecided(ClickRecord{0, Side::left, {}, {}}, {}, Side::left);
    EXPECT_EQ(recorded, 0);

    const auto dir = tempDir();
    // Has to come before the recording starts, because the file's first entry takes family and
    // surface from the connected mouse. It also clears the clock offset, which the frame below
    // sets again.
    host.devicesChanged({kMouse});
    host.startRecording(dir / "first.jsonl", "Clickvane label=none");
    EXPECT_TRUE(host.isRecording());
    EXPECT_TRUE(host.snapshot().log.back().ends_with("  recording to first.jsonl"));
    mouseFrame({finger(1, 0.3f)});
    host.handle(kTrackpad, TouchFrame{5.0, 1, {finger(9, 0.5f)}});
    // The record is passed with time 0 and the host fills in its own. The fake clock stands still
    // between the two calls, so the times can be compared exactly.
    const double pressedAt = host.driverNow();
    host.pressDecided(ClickRecord{0, Side::right, Side::right, {}}, {}, Side::right);
    EXPECT_EQ(recorded, 1);

    host.startRecording(dir / "second.jsonl", "Clickvane label=left");  // closes the first
    host.stopRecording();
    EXPECT_FALSE(host.isRecording());

    Session first = Recording::read(dir / "first.jsonl");
    // The entries are meta, the mouse's frame and the click; the trackpad's frame is left out.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].meta->created, std::chrono::floor<std::chrono::seconds>(kNoon));
    EXPECT_EQ(first[0].meta->familyID, 112);
    EXPECT_EQ(first[0].meta->surface, kMouse.surface);
    EXPECT_EQ(first[0].meta->note, "Clickvane label=none");
    EXPECT_EQ(first[1].frame->contacts.size(), 1u);
    EXPECT_EQ(first[2].click->label, Side::right);
    EXPECT_EQ(first[2].click->t, pressedAt);  // the press, on the frames' clock
    // Nothing happened during the second recording, so it holds just its meta entry.
    EXPECT_EQ(Recording::read(dir / "second.jsonl").size(), 1u);
    std::filesystem::remove_all(dir);
}

// Both callbacks run outside the host's lock, so a handler may use the host again (the
// application's handlers re-post to the main thread, but nothing should depend on that).
TEST_F(EngineHostTest, CallbacksMayCallBackIntoTheHost) {
    Settings settings;
    settings.gestures.enabled = true;
    host.apply(settings);
    host.devicesChanged({kMouse});
    const auto dir = tempDir();
    host.startRecording(dir / "clicks.jsonl", "note");

    std::vector<std::string> seen;
    // Logging and taking a snapshot both use the host again, so this would hang if the callback
    // ran under a non-recursive lock.
    host.setOnClickRecorded([&](const ClickRecord& click) {
        host.log("recorded " + std::string(rawValue(click.systemSide)));
        seen.push_back(host.snapshot().log.back());
    });
    // The press reported here runs the click handler before this handler adds its own text, which
    // is why "recorded left" comes first in `seen`.
    host.setOnGesture([&](const SwipeGesture& gesture) {
        host.pressDecided(ClickRecord{0, Side::left, {}, {}}, {}, Side::left);
        seen.push_back(gesture.description());
    });
    ASSERT_TRUE(host.onGesture());
    ASSERT_TRUE(host.onClickRecorded());

    swipeRight();
    EXPECT_EQ(seen, (std::vector<std::string>{"13:34:56  recorded left", "2-finger swipe right"}));

    // The handlers read back are the ones set: calling them records through the host again.
    host.onGesture()(SwipeGesture{3, SwipeDirection::up});
    EXPECT_EQ(seen.back(), "3-finger swipe up");
    host.setOnGesture(nullptr);
    EXPECT_FALSE(host.onGesture());
    host.stopRecording();
    std::filesystem::remove_all(dir);
}

TEST_F(EngineHostTest, FailedRecordingStartLeavesNoneActive) {
    const auto dir = tempDir();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    // "file" is a regular file, so no folder of that name can be made and the recording cannot be
    // opened. The exception must leave no "recording to" line behind.
    EXPECT_ANY_THROW(host.startRecording(dir / "file" / "nested.jsonl", "n"));
    EXPECT_FALSE(host.isRecording());
    EXPECT_TRUE(host.snapshot().log.empty());
    std::filesystem::remove_all(dir);
}

TEST_F(EngineHostTest, ScrollIdentity) {
    // Before any settings are applied, scrolling passes through unchanged; a speed of 2 is enough
    // to end that.
    EXPECT_TRUE(host.scrollConfigIsIdentity());
    Settings settings;
    settings.scroll.filter.speed = 2.0;
    host.apply(settings);
    EXPECT_FALSE(host.scrollConfigIsIdentity());
}

// Frames, clicks, scrolls, settings and snapshots from their own threads at
// once, as in the running application; ThreadSanitizer checks the locking.
TEST(EngineHostThreads, ConcurrentUse) {
    EngineHost host;
    std::atomic<int> gestures{0};
    host.setOnGesture([&](const SwipeGesture&) { ++gestures; });
    host.devicesChanged({kMouse});
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        for (int i = 0; i < 2000; ++i) {
            // The first finger goes from 0.2 to just under 0.4 in 1000 frames and then jumps back;
            // the second stays 0.4 to its right, below 0.8.
            float x = 0.2f + 0.0002f * float(i % 1000);
            host.handle(kMouse, TouchFrame{i / 90.0, i, {finger(1, x), finger(2, x + 0.4f)}});
        }
        // Ends the other two loops. Set after the last frame, so they can overlap with the whole
        // run of frames.
        stop = true;
    });
    std::thread tap([&] {
        // Press, classify, scroll and release in the order of a real click, while contacts may
        // change between any two of the calls.
        while (!stop) {
            host.setButtonDown(true);
            if (host.eventIsFromMouse()) host.classifyClick();
            host.evaluateScroll(false, false, false);
            host.log("click");
            host.setButtonDown(false);
        }
    });
    std::thread ui([&] {
        Settings settings;
        settings.gestures.enabled = true;
        while (!stop) {
            // Applying the same settings over and over makes writes compete with the frame and
            // click threads.
            host.apply(settings);
            host.snapshot();
        }
    });
    frames.join();
    tap.join();
    ui.join();
    // How many clicks were logged depends on scheduling, so just the upper bound can be checked.
    EXPECT_LE(host.snapshot().log.size(), EngineHost::maxLogLines);
}

}  // namespace
}  // namespace clickvane
