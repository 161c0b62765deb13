#pragma once

// Finds every multitouch device, registers for its contact frames, converts each frame and hands it
// to one frame handler; re-enumerates when devices come and go.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "multitouch_bridge/hotplug_monitor.hpp"
#include "multitouch_bridge/mt_api.hpp"
#include "multitouch_bridge/multitouch_device.hpp"
#include "support/serial_queue.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

class MultitouchManager {
  public:
    using FrameHandler = std::function<void(const MultitouchDevice&, const TouchFrame&)>;
    using DevicesHandler = std::function<void(std::vector<MultitouchDevice>)>;

    /// What a manager binds to.
    struct Backend {
        /// Resolves the framework's entry points; throws MultitouchError.
        std::function<MTAPI()> loadAPI = [] { return MTAPI::load(); };
        /// None: devices are found at start and on rescan() only.
        std::shared_ptr<HotplugMonitor> hotplug;
    };

    static constexpr const char* queueLabel = "Clickvane.multitouch";

    /// Seconds of quiet after the last hot-plug notification before devices are enumerated again.
    static constexpr double rescanDelay = 1.0;

    /// The process-wide instance, created on first use on its own queue and never destroyed.
    static MultitouchManager& shared();

    /// Chooses the backend of the shared instance; only before its first use (std::logic_error
    /// afterwards). Without it, the shared instance uses the platform backend, or else loads the
    /// framework from its system path.
    static void configureShared(Backend backend);

    /// Offers the backend of the platform layer linked into the program, which installs it
    /// during static initialization; the shared instance makes it on first use.
    static void setPlatformBackend(std::function<Backend()> make);

    /// A manager doing its device work on `queue`, which must outlive it.
    MultitouchManager(Backend backend, SerialQueue& queue);

    /// Stops everything and cancels a pending re-enumeration. Not from the queue's own work.
    ~MultitouchManager();

    MultitouchManager(const MultitouchManager&) = delete;
    MultitouchManager& operator=(const MultitouchManager&) = delete;

    /// Binds the framework, keeps the handlers, enumerates and registers every device, then arms
    /// hot-plug. On MultitouchError nothing changes. A second start re-enumerates with the new
    /// handlers. Waits for the queue.
    void start(FrameHandler onFrame, DevicesHandler onDevicesChanged);

    /// Unregisters and stops the devices, disarms hot-plug and drops the handlers; the framework
    /// stays bound. Waits for the queue.
    void stop();

    /// Enumerates again on the queue as soon as it is free; returns at once.
    void rescan();

    /// The devices registered now, in no particular order.
    std::vector<MultitouchDevice> devices() const;

    /// Converts one frame of `ref` and hands it to the frame handler. Frames of devices that are
    /// not registered, or arriving while there is no handler, are dropped. Runs on the framework's
    /// thread.
    void deliver(MTDeviceRef ref, const MTTouch* touches, int32_t count, double timestamp,
                 int32_t frame);

    /// The callback registered for every device: forwards to the shared instance. Always 0.
    static int32_t contactCallback(MTDeviceRef ref, const MTTouch* touches, int32_t count,
                                   double timestamp, int32_t frame);

  private:
    struct ReleaseArray {
        void operator()(MTDeviceArray* array) const {
            if (array->release != nullptr) array->release(array);
        }
    };
    using DeviceArray = std::unique_ptr<MTDeviceArray, ReleaseArray>;
    using DeviceMap = std::unordered_map<MTDeviceRef, MultitouchDevice>;

    // These run on the queue only, which keeps them from overlapping; they take lock_ just for
    // the fields it guards.
    void registerDevices(const MTAPI& api, DeviceArray list, DeviceMap fresh);
    void stopDevicesLocked();
    void installHotplugNotifications();
    void scheduleRescan();
    // Stops the devices and enumerates them again, unless the framework lists exactly the
    // devices registered now: then they keep running, and the host keeps the fingers it follows.
    void reenumerate();
    bool isRegistered(const DeviceMap& devices) const;
    static DeviceMap describe(const MTAPI& api, const MTDeviceArray& list);
    std::optional<MTAPI> loadedAPI() const;

    const Backend backend_;
    SerialQueue& queue_;

    mutable std::mutex lock_;
    std::optional<MTAPI> api_;
    DeviceArray deviceList_;  // held while the devices it lists are registered
    DeviceMap devicesByRef_;
    // Shared pointers, so the frame path copies a handler without allocating.
    std::shared_ptr<const FrameHandler> frameHandler_;
    std::shared_ptr<const DevicesHandler> devicesHandler_;

    // Touched on the queue only.
    bool hotplugArmed_ = false;
    std::optional<SerialQueue::Token> rescanWork_;
};

}  // namespace clickvane
