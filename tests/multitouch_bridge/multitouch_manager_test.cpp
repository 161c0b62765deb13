/*
 * Drives MultitouchManager against the fake framework, a fake hotplug monitor and a clock moved by
 * hand. The fixture starts the manager with handlers that collect frames and device lists; a test
 * then changes what the framework presents, triggers a rescan or a notification, and compares the
 * recorded calls. Frames are fed in through deliver() or the static callback. A rescan may return
 * before its work is done, so its results are read after waitForQueue(), while start(), stop() and
 * deliver() have taken effect on return. The last test uses the shared instance instead of the
 * fixture.
 */
#include "multitouch_bridge/multitouch_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_multitouch.hpp"

namespace clickvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeDevice;
using testing::FakeFramework;
using testing::FakeHotplug;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// What the manager should make of the fixture's fakes. It divides the raw dimensions by 100, so
// 5152 by 9056 becomes 51.52 by 90.56, and 16000 by 11500 becomes 160 by 115.
const MultitouchDevice mouseDevice{
    .deviceID = 0xA1, .familyID = 112, .isBuiltIn = false, .surface = {51.52, 90.56}};
const MultitouchDevice trackpadDevice{
    .deviceID = 0xB2, .familyID = 98, .isBuiltIn = true, .surface = {160, 115}};

MTTouch touch(int32_t pathIndex, int32_t state, float x) {
    MTTouch t{};
    t.pathIndex = pathIndex;
    t.state = state;
    t.normalized.position = {x, 0.5f};
    return t;
}

class MultitouchManagerTest : public ::testing::Test {
  protected:
    // The fake framework is one object for the whole process, so each test must first drop the
    // devices and calls left by the one before.
    MultitouchManagerTest() { framework().reset(); }

    static FakeFramework& framework() { return FakeFramework::instance(); }

    void start() {
        manager.start(
            [this](MultitouchDevice device, TouchFrame frame) {
                frames.emplace_back(device, frame);
            },
            [this](std::vector<MultitouchDevice> devices) { deviceLists.push_back(devices); });
    }
    void waitForQueue() {
        // The queue is serial, so this empty job gets its turn only after the jobs queued before
        // it, and their effects are visible on return.
        queue.sync([] {});
    }

    FakeDevice mouse{
        .name = "mouse", .familyID = 112, .deviceID = 0xA1, .width = 5152, .height = 9056};
    FakeDevice trackpad{.name = "trackpad",
                        .familyID = 98,
                        .deviceID = 0xB2,
                        .width = 16000,
                        .height = 11500,
                        .isBuiltIn = true};
    // Its properties are set to non-zero values on purpose: if any of them showed up in the
    // manager's description, the getters would have written them after all.
    FakeDevice silent{.name = "silent",
                      .familyID = 112,
                      .deviceID = 7,
                      .width = 1,
                      .height = 2,
                      .reportsProperties = false};

    // Written by handlers on the queue or on the test thread; read after waitForQueue().
    std::vector<std::pair<MultitouchDevice, TouchFrame>> frames;
    std::vector<std::vector<MultitouchDevice>> deviceLists;

    // Members are destroyed in reverse order, so the manager goes first, while the queue, the
    // clock and the vectors its handlers write to still exist. Keep it last.
    FakeClock clock;
    SerialQueue queue{MultitouchManager::queueLabel, clock};
    std::shared_ptr<FakeHotplug> hotplug = std::make_shared<FakeHotplug>();
    MultitouchManager manager{{.loadAPI = FakeFramework::api, .hotplug = hotplug}, queue};
};

TEST_F(MultitouchManagerTest, StartRegistersEveryDeviceOnceAndReportsTheList) {
    // Four entries give two devices: the null reference is skipped and the repeated mouse is
    // registered once.
    framework().present(
        std::vector<MTDeviceRef>{mouse.ref(), nullptr, trackpad.ref(), mouse.ref()});
    start();

    EXPECT_THAT(manager.devices(), UnorderedElementsAre(mouseDevice, trackpadDevice));
    ASSERT_EQ(deviceLists.size(), 1u);
    EXPECT_THAT(deviceLists[0], UnorderedElementsAre(mouseDevice, trackpadDevice));
    EXPECT_EQ(mouseDevice.surface, SurfaceSize::magicMouse());

    const auto calls = framework().takeCalls();
    EXPECT_THAT(calls, UnorderedElementsAre("createList", "register mouse", "start mouse 0",
                                            "register trackpad", "start trackpad 0"));
    // The match above leaves the order open, because the devices may come in either order. Within
    // one device it matters: the callback is registered before the device starts.
    EXPECT_LT(std::ranges::find(calls, "register mouse"),
              std::ranges::find(calls, "start mouse 0"));
    EXPECT_EQ(hotplug->starts, 1);
}

TEST_F(MultitouchManagerTest, ValuesTheFrameworkDoesNotReportStayZero) {
    framework().present(std::vector<MTDeviceRef>{silent.ref()});
    start();
    EXPECT_THAT(manager.devices(), ElementsAre(MultitouchDevice{}));
}

TEST_F(MultitouchManagerTest, DeliversConvertedFramesOfRegisteredDevices) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    // State 9 is outside the known phases, yet its contact stays in the frame; only its phase
    // falls back.
    const MTTouch touches[] = {touch(1, 4, 0.25f), touch(2, 9, 0.75f)};

    manager.deliver(mouse.ref(), touches, 2, 12.5, 99);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, mouseDevice);
    EXPECT_EQ(frames[0].second,
              (TouchFrame{.timestamp = 12.5,
                          .frame = 99,
                          .contacts = {toContact(touches[0]), toContact(touches[1])}}));

    // No touches to read still makes a frame.
    for (const auto& [records, count] : {std::pair{touches, 0}, {touches, -3}, {nullptr, 2}}) {
        frames.clear();
        manager.deliver(mouse.ref(), records, count, 13, 100);
        ASSERT_EQ(frames.size(), 1u) << "count " << count;
        EXPECT_THAT(frames[0].second.contacts, IsEmpty());
    }

    frames.clear();
    // The trackpad was not presented, so it is not registered and its frame is dropped. The static
    // callback answers 0 even for a null device.
    manager.deliver(trackpad.ref(), touches, 2, 14, 101);
    EXPECT_EQ(MultitouchManager::contactCallback(nullptr, touches, 2, 15, 102), 0);
    EXPECT_THAT(frames, IsEmpty());
}

TEST_F(MultitouchManagerTest, RescanStopsTheOldDevicesBeforeReleasingTheirArray) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    framework().takeCalls();

    framework().present(std::vector<MTDeviceRef>{trackpad.ref()});
    manager.rescan();
    waitForQueue();
    // The new list is fetched first, because it is compared with the registered devices before
    // anything is torn down. List 1 is released only once the mouse from it is unregistered and
    // stopped.
    EXPECT_THAT(framework().takeCalls(),
                ElementsAre("createList", "unregister mouse", "stop mouse", "release list 1",
                            "register trackpad", "start trackpad 0"));
    EXPECT_THAT(manager.devices(), ElementsAre(trackpadDevice));
    EXPECT_THAT(deviceLists.back(), ElementsAre(trackpadDevice));

    const MTTouch touches[] = {touch(1, 4, 0.5f)};
    manager.deliver(mouse.ref(), touches, 1, 1, 1);
    EXPECT_THAT(frames, IsEmpty());
}

TEST_F(MultitouchManagerTest, ARescanFindingTheRegisteredDevicesKeepsThemRunning) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref(), trackpad.ref()});
    start();
    framework().takeCalls();

    // The same devices in another order: the new list goes, and nobody is told of a change.
    framework().present(std::vector<MTDeviceRef>{trackpad.ref(), mouse.ref()});
    manager.rescan();
    waitForQueue();
    // List 2 is the one just fetched. List 1 stays with the manager, since the devices still
    // running came from it.
    EXPECT_THAT(framework().takeCalls(), ElementsAre("createList", "release list 2"));
    EXPECT_EQ(deviceLists.size(), 1u);
    const MTTouch touches[] = {touch(1, 4, 0.5f)};
    manager.deliver(mouse.ref(), touches, 1, 1, 1);
    EXPECT_EQ(frames.size(), 1u);

    // A device that now describes itself differently is a change.
    mouse.deviceID = 0xA2;
    // The references are the same as before, so the change can be noticed only by reading the
    // properties again.
    manager.rescan();
    waitForQueue();
    EXPECT_EQ(deviceLists.size(), 2u);
}

TEST_F(MultitouchManagerTest, AnEmptyArrayIsReportedButNoArrayIsNot) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();

    // An empty vector gives an array with a count of 0, which is a valid answer meaning that no
    // devices are left, so it is reported.
    framework().present(std::vector<MTDeviceRef>{});
    manager.rescan();
    waitForQueue();
    ASSERT_EQ(deviceLists.size(), 2u);
    EXPECT_THAT(deviceLists[1], IsEmpty());

    // Now createList returns null. That is no answer at all, so the handler is not called a third
    // time and the earlier, empty list stands.
    framework().present(std::nullopt);
    manager.rescan();
    waitForQueue();
    EXPECT_EQ(deviceLists.size(), 2u);
    EXPECT_THAT(manager.devices(), IsEmpty());
}

TEST_F(MultitouchManagerTest, ABurstOfHotplugNotificationsReenumeratesOnceASecondAfterTheLast) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    framework().takeCalls();
    // Without the wait, the clock could move on before the queue had handled the notification, and
    // the delay would be counted from a later time.
    const auto notify = [&] {
        hotplug->notify();
        waitForQueue();
    };

    framework().present(std::vector<MTDeviceRef>{mouse.ref(), trackpad.ref()});
    notify();
    clock.advance(0.3);
    notify();
    clock.advance(0.3);
    notify();
    // The notifications came at 0, 0.3 and 0.6, so the enumeration is due at 1.6. The clock now
    // stands at 1.59; a delay counted from the first notification would have ended at 1.0.
    clock.advance(0.99);
    waitForQueue();
    EXPECT_THAT(framework().takeCalls(), IsEmpty());

    clock.advance(0.02);
    waitForQueue();
    // The set of devices has changed, so the mouse is torn down and registered again too, although
    // it was there before.
    EXPECT_THAT(framework().takeCalls(),
                UnorderedElementsAre("createList", "unregister mouse", "stop mouse",
                                     "release list 1", "register mouse", "start mouse 0",
                                     "register trackpad", "start trackpad 0"));
    EXPECT_EQ(deviceLists.size(), 2u);

    // Shows that the two earlier notifications left no enumeration of their own behind.
    clock.advance(10);
    waitForQueue();
    EXPECT_THAT(framework().takeCalls(), IsEmpty());
}

TEST_F(MultitouchManagerTest, StopEndsDevicesHotplugAndHandlersButKeepsTheFrameworkBound) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    framework().takeCalls();

    manager.stop();
    EXPECT_THAT(framework().takeCalls(),
                ElementsAre("unregister mouse", "stop mouse", "release list 1"));
    EXPECT_THAT(manager.devices(), IsEmpty());
    EXPECT_EQ(hotplug->stops, 1);

    // Enumerating again registers the devices, but nobody hears of them or their frames.
    manager.rescan();
    waitForQueue();
    // The functions loaded by start() are still bound after stop(), which is why this rescan can
    // find and register the mouse.
    EXPECT_THAT(manager.devices(), ElementsAre(mouseDevice));
    const MTTouch touches[] = {touch(1, 4, 0.5f)};
    manager.deliver(mouse.ref(), touches, 1, 1, 1);
    EXPECT_THAT(frames, IsEmpty());
    EXPECT_EQ(deviceLists.size(), 1u);
}

TEST_F(MultitouchManagerTest, ASecondStartReenumeratesInsteadOfRegisteringTwice) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    framework().takeCalls();

    int newListsSeen = 0;
    manager.start([](MultitouchDevice, TouchFrame) {},
                  [&](std::vector<MultitouchDevice>) { ++newListsSeen; });
    // Unlike a rescan, a second start lets go of the old devices before it fetches the new list,
    // and registers the mouse again although nothing about it changed.
    EXPECT_THAT(framework().takeCalls(),
                ElementsAre("unregister mouse", "stop mouse", "release list 1", "createList",
                            "register mouse", "start mouse 0"));
    EXPECT_EQ(newListsSeen, 1);
    // The first pair of handlers has been replaced, so the fixture's list handler is not called
    // again.
    EXPECT_EQ(deviceLists.size(), 1u);
    EXPECT_EQ(hotplug->starts, 1);
}

TEST_F(MultitouchManagerTest, AFailedStartChangesNothing) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    // The lambda names its return type because a body that only throws would be deduced as
    // returning void.
    MultitouchManager failing(
        {.loadAPI = []() -> MTAPI { throw MultitouchError::symbolMissing("MTDeviceStart"); },
         .hotplug = hotplug},
        queue);
    EXPECT_THROW(failing.start([](MultitouchDevice, TouchFrame) {}, nullptr), MultitouchError);
    // No functions were loaded, so the rescan has nothing to call and must leave the log empty.
    failing.rescan();
    waitForQueue();
    EXPECT_THAT(framework().takeCalls(), IsEmpty());
    EXPECT_EQ(hotplug->starts, 0);
}

TEST_F(MultitouchManagerTest, WithoutHotplugTheDevicesFoundAtStartKeepWorking) {
    // Must come before start(): the fake then refuses the handler, and the notify() below reaches
    // nobody.
    hotplug->available = false;
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    start();
    hotplug->notify();
    clock.advance(5);
    waitForQueue();
    EXPECT_THAT(manager.devices(), ElementsAre(mouseDevice));
    EXPECT_EQ(deviceLists.size(), 1u);
}

TEST_F(MultitouchManagerTest, DestructionCancelsAPendingReenumeration) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    {
        // The block ends while the enumeration asked for by notify() is still waiting out its one
        // second delay.
        MultitouchManager doomed({.loadAPI = FakeFramework::api, .hotplug = hotplug}, queue);
        doomed.start([](MultitouchDevice, TouchFrame) {}, nullptr);
        hotplug->notify();
        waitForQueue();
    }
    // Drops the calls made by starting and destroying the manager, so that only a late enumeration
    // could appear below.
    framework().takeCalls();
    clock.advance(2);
    waitForQueue();
    EXPECT_THAT(framework().takeCalls(), IsEmpty());
}

TEST_F(MultitouchManagerTest, FramesKeepFlowingWhileDevicesAreReenumerated) {
    framework().present(std::vector<MTDeviceRef>{mouse.ref()});
    // Atomic because the handler runs while another thread is delivering, and the test thread
    // changes or reads these values meanwhile.
    std::atomic<int> delivered = 0;
    std::atomic<bool> wrongFrame = false;
    manager.start(
        [&](MultitouchDevice device, TouchFrame frame) {
            ++delivered;
            if (device != mouseDevice || frame.contacts.size() != 3) wrongFrame = true;
        },
        nullptr);
    std::atomic<bool> done = false;
    std::thread frameworkThread([&] {
        const MTTouch touches[] = {touch(1, 4, 0.2f), touch(2, 4, 0.5f), touch(3, 4, 0.8f)};
        // Also waits for a first delivered frame, since the fifty rescans could otherwise finish
        // before this thread had delivered anything and the test would prove nothing.
        for (int32_t frame = 0; !done || delivered == 0; ++frame)
            manager.deliver(mouse.ref(), touches, 3, frame, frame);
    });
    for (int i = 0; i < 50; ++i)
        manager.rescan();
    waitForQueue();
    done = true;
    // The thread uses this function's locals by reference, so it must have ended before the result
    // is read and they go out of scope.
    frameworkThread.join();
    EXPECT_FALSE(wrongFrame);
}

TEST(SharedMultitouchManager, TheContactCallbackDeliversToTheSharedInstance) {
    FakeFramework::instance().reset();
    FakeDevice mouse{
        .name = "mouse", .familyID = 112, .deviceID = 0xA1, .width = 5152, .height = 9056};
    FakeFramework::instance().present(std::vector<MTDeviceRef>{mouse.ref()});
    // Has to come before the first call of shared(): once the instance exists, configuring it
    // throws, as checked below. A null hotplug monitor is accepted.
    MultitouchManager::configureShared({.loadAPI = FakeFramework::api, .hotplug = nullptr});

    auto& shared = MultitouchManager::shared();
    EXPECT_EQ(&shared, &MultitouchManager::shared());
    EXPECT_THROW(MultitouchManager::configureShared({}), std::logic_error);

    std::vector<TouchFrame> frames;
    shared.start([&](MultitouchDevice, TouchFrame frame) { frames.push_back(frame); }, nullptr);
    const MTTouch touches[] = {touch(4, 3, 0.5f)};
    EXPECT_EQ(MultitouchManager::contactCallback(mouse.ref(), touches, 1, 2.5, 8), 0);
    // The test does not own the shared instance, so it must be stopped before mouse and frames,
    // which it refers to, are destroyed.
    shared.stop();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].contacts[0].phase, TouchPhase::makeTouch);
}

}  // namespace
}  // namespace clickvane
