/*
 * Plays a mouse and an event tap in software, so the program runs without touching hardware.
 * DemoDevices gives its manager to one process-wide mouse object, and the function table from
 * demoAPI() steers that same object through registering, starting and stopping. Once started, a
 * feeder thread computes finger positions from the elapsed time and delivers them to the manager.
 * A frame goes out only while a manager is set and a callback is registered; one mutex guards that
 * state and is let go during delivery. The tap is separate: its loop just sleeps until it is told
 * to stop.
 */
#include "demo_devices.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

namespace clickvane {

namespace {

constexpr int32_t kMagicMouseFamily = 112;
// Hundredths of a millimetre, as the framework reports the sensor.
constexpr int32_t kWidth = 5152;
// Together 5152 by 9056 make a surface of 51.52 mm by 90.56 mm.
constexpr int32_t kHeight = 9056;
// The wait starts anew after each delivery, so 16 ms is the least gap between frames: at most
// about 62 a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

/// Two fingers resting on the shell and one drawing a slow circle near the
/// front: gray, gray and blue in the drawing.
std::array<MTTouch, 3> touchesAt(double seconds) {
    struct Finger {
        int32_t id;
        float x, y, size, major, minor, angle;
    };
    // The order matters: the last row is the finger moved below. The ids are the same in every
    // frame, so each finger keeps its identity from one frame to the next.
    constexpr Finger fingers[] = {
        {3, 0.30f, 0.72f, 0.82f, 11.5f, 9.0f, 0.35f},
        {5, 0.68f, 0.66f, 1.46f, 14.0f, 11.0f, -0.25f},
        {8, 0.45f, 0.22f, 0.64f, 10.0f, 8.0f, 0.9f},
    };
    // One turn takes three seconds. At 0.75 s `turn` is pi/2, so the offset is (0, 0.05) and the
    // moving finger is at (0.45, 0.27).
    const double turn = 2 * std::numbers::pi * seconds / 3.0;
    std::array<MTTouch, 3> touches{};
    for (size_t i = 0; i < touches.size(); ++i) {
        const Finger& f = fingers[i];
        MTTouch& touch = touches[i];
        touch.pathIndex = f.id;
        touch.state = rawValue(TouchPhase::touching);
        touch.normalized.position = {f.x, f.y};
        touch.zTotal = f.size;
        touch.majorAxis = f.major;
        touch.minorAxis = f.minor;
        touch.angle = f.angle;
    }
    // The circle keeps x within 0.40 to 0.50 and y within 0.17 to 0.27, well inside the 0 to 1
    // range of normalized positions.
    MTTouch& moving = touches[2];
    moving.normalized.position.x += static_cast<float>(0.05 * std::cos(turn));
    moving.normalized.position.y += static_cast<float>(0.05 * std::sin(turn));
    return touches;
}

/// The framework's functions carry no context: the one stand-in mouse keeps
/// its state here.
class DemoMouse {
  public:
    static DemoMouse& instance() {
        static DemoMouse mouse;
        return mouse;
    }

    MTDeviceRef ref() { return this; }

    /// The framework's callback forwards to the process-wide manager only;
    /// the demo's own manager is handed its frames directly.
    void deliverTo(MultitouchManager* manager) {
        std::lock_guard guard(lock_);
        manager_ = manager;
    }

    // Gates delivery, not the thread: an unregistered feeder keeps ticking but sends nothing, and
    // its frame number stands still.
    void setRegistered(bool registered) {
        std::lock_guard guard(lock_);
        registered_ = registered;
    }

    void start() {
        std::lock_guard guard(lock_);
        // A second start changes nothing. Assigning over a thread that is still joinable would end
        // the program.
        if (feeder_.joinable()) return;
        running_ = true;
        feeder_ = std::thread([this] { feed(); });
    }

    void stop() {
        std::thread feeder;
        {
            std::lock_guard guard(lock_);
            running_ = false;
            // The thread is taken out under the lock but joined after it is released: feed() needs
            // the lock to see `running_` and leave, so joining while holding it would deadlock. A
            // repeated stop finds an empty thread and returns.
            feeder = std::move(feeder_);
        }
        wake_.notify_all();
        if (feeder.joinable()) feeder.join();
    }

  private:
    void feed() {
        const auto began = std::chrono::steady_clock::now();
        int32_t frame = 0;
        std::unique_lock guard(lock_);
        // A timeout yields false and means a frame is due; true means stop() was called, which
        // ends the wait early. The first frame therefore comes one interval after the start.
        while (!wake_.wait_for(guard, kFrameInterval, [this] { return !running_; })) {
            MultitouchManager* const manager = registered_ ? manager_ : nullptr;
            guard.unlock();
            // The frame clock is the monotonic clock, as the real devices'.
            const auto now = std::chrono::steady_clock::now();
            // The drawing runs on time since this feeder began, so a restart begins the circle
            // again at angle zero; the timestamp delivered below counts from the clock's own
            // epoch.
            const auto touches = touchesAt(std::chrono::duration<double>(now - began).count());
            if (manager) {
                manager->deliver(ref(), touches.data(), static_cast<int32_t>(touches.size()),
                                 std::chrono::duration<double>(now.time_since_epoch()).count(),
                                 ++frame);
            }
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    MultitouchManager* manager_ = nullptr;
    bool registered_ = false;
    bool running_ = false;
    std::thread feeder_;
};

MTDeviceArray* createList() {
    // Static storage keeps the list valid after the call returns, and each call hands out the same
    // one.
    static MTDeviceRef items[] = {DemoMouse::instance().ref()};
    static MTDeviceArray list{.count = 1, .items = items, .release = nullptr};
    return &list;
}

// These lambdas capture nothing, so they can serve as plain function pointers and reach the mouse
// through instance(). The device and callback arguments are ignored.
MTAPI demoAPI() {
    return MTAPI{
        .createList = createList,
        .registerCallback = [](MTDeviceRef,
                               MTContactCallback) { DemoMouse::instance().setRegistered(true); },
        .unregister = [](MTDeviceRef,
                         MTContactCallback) { DemoMouse::instance().setRegistered(false); },
        .start = [](MTDeviceRef, int32_t) -> int32_t {
            DemoMouse::instance().start();
            return 0;
        },
        .stop = [](MTDeviceRef) -> int32_t {
            DemoMouse::instance().stop();
            return 0;
        },
        .isBuiltIn = [](MTDeviceRef) { return false; },
        .familyID = [](MTDeviceRef, int32_t* family) -> int32_t {
            *family = kMagicMouseFamily;
            return 0;
        },
        .deviceID = [](MTDeviceRef, uint64_t* id) -> int32_t {
            *id = 1;
            return 0;
        },
        .surfaceDimensions = [](MTDeviceRef, int32_t* width, int32_t* height) -> int32_t {
            *width = kWidth;
            *height = kHeight;
            return 0;
        },
    };
}

/// Runs until stopped and sees no events: nothing reaches it.
class IdleTap final : public Tap {
  public:
    void run() override {
        std::unique_lock guard(lock_);
        // If the stop request came first, the condition already holds and this returns at once.
        // The flag is never cleared, so a tap runs only once.
        stopped_.wait(guard, [this] { return stopRequested_; });
    }
    void stopLoop() override {
        {
            std::lock_guard guard(lock_);
            // Set under the lock so the change cannot slip between the check and the sleep in
            // run(), which would lose the wake-up.
            stopRequested_ = true;
        }
        stopped_.notify_all();
    }
    void setEnabled(bool enabled) override {
        std::lock_guard guard(lock_);
        enabled_ = enabled;
    }
    bool isEnabled() const override {
        std::lock_guard guard(lock_);
        return enabled_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
    bool enabled_ = false;
};

}  // namespace

bool DemoTapBackend::isTrusted(bool) {
    return true;
}

std::unique_ptr<Tap> DemoTapBackend::createTap(uint64_t, bool, Callback, Delivered) {
    return std::make_unique<IdleTap>();
}

// `queue_` is declared before `multitouch_`, so it exists when the manager receives it. The mouse
// learns of the manager only in the body, once that is fully built.
DemoDevices::DemoDevices() : multitouch_({.loadAPI = demoAPI, .hotplug = nullptr}, queue_) {
    DemoMouse::instance().deliverTo(&multitouch_);
}

DemoDevices::~DemoDevices() {
    DemoMouse::instance().deliverTo(nullptr);
}

}  // namespace clickvane
