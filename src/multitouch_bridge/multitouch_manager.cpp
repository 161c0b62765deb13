#include "multitouch_bridge/multitouch_manager.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

namespace clickvane {

namespace {

struct SharedConfiguration {
    std::mutex lock;
    std::optional<MultitouchManager::Backend> backend;
    std::function<MultitouchManager::Backend()> platformBackend;
    bool used = false;
};

SharedConfiguration& sharedConfiguration() {
    static SharedConfiguration configuration;
    return configuration;
}

MultitouchManager::Backend takeSharedBackend() {
    auto& configuration = sharedConfiguration();
    std::lock_guard guard(configuration.lock);
    configuration.used = true;
    if (configuration.backend) return *configuration.backend;
    return configuration.platformBackend ? configuration.platformBackend()
                                         : MultitouchManager::Backend{};
}

SurfaceSize surfaceSize(int32_t width, int32_t height) {
    return {static_cast<double>(width) / 100, static_cast<double>(height) / 100};
}

}  // namespace

MultitouchManager& MultitouchManager::shared() {
    // Never destroyed: frames may arrive on the framework's threads until the process is gone.
    static auto* queue = new SerialQueue(queueLabel);
    static auto* manager = new MultitouchManager(takeSharedBackend(), *queue);
    return *manager;
}

void MultitouchManager::configureShared(Backend backend) {
    auto& configuration = sharedConfiguration();
    std::lock_guard guard(configuration.lock);
    if (configuration.used)
        throw std::logic_error("the shared multitouch manager is already in use");
    configuration.backend = std::move(backend);
}

void MultitouchManager::setPlatformBackend(std::function<Backend()> make) {
    auto& configuration = sharedConfiguration();
    std::lock_guard guard(configuration.lock);
    configuration.platformBackend = std::move(make);
}

MultitouchManager::MultitouchManager(Backend backend, SerialQueue& queue)
    : backend_(std::move(backend)), queue_(queue) {}

MultitouchManager::~MultitouchManager() {
    stop();
    // After stop() no notification arrives any more, but one that came before may have scheduled
    // a re-enumeration that would outlive the manager.
    queue_.sync([this] {
        if (rescanWork_) queue_.cancel(*rescanWork_);
    });
}

void MultitouchManager::start(FrameHandler onFrame, DevicesHandler onDevicesChanged) {
    const MTAPI api = backend_.loadAPI();
    auto frameHandler =
        onFrame ? std::make_shared<const FrameHandler>(std::move(onFrame)) : nullptr;
    auto devicesHandler = onDevicesChanged
                              ? std::make_shared<const DevicesHandler>(std::move(onDevicesChanged))
                              : nullptr;
    {
        std::lock_guard guard(lock_);
        api_ = api;
        std::swap(frameHandler_, frameHandler);
        std::swap(devicesHandler_, devicesHandler);
    }
    // The previous handlers are released here, off the lock.
    queue_.sync([this] {
        // Stopped first, so that the enumeration registers every device anew and the new
        // handlers hear of them even when none changed.
        stopDevicesLocked();
        reenumerate();
        installHotplugNotifications();
    });
}

void MultitouchManager::stop() {
    queue_.sync([this] {
        stopDevicesLocked();
        if (hotplugArmed_) {
            backend_.hotplug->stop();
            hotplugArmed_ = false;
        }
    });
    std::shared_ptr<const FrameHandler> frameHandler;
    std::shared_ptr<const DevicesHandler> devicesHandler;
    std::lock_guard guard(lock_);
    std::swap(frameHandler_, frameHandler);
    std::swap(devicesHandler_, devicesHandler);
}

void MultitouchManager::rescan() {
    queue_.async([this] { reenumerate(); });
}

std::vector<MultitouchDevice> MultitouchManager::devices() const {
    std::lock_guard guard(lock_);
    std::vector<MultitouchDevice> devices;
    devices.reserve(devicesByRef_.size());
    for (const auto& [ref, device] : devicesByRef_)
        devices.push_back(device);
    return devices;
}

void MultitouchManager::deliver(MTDeviceRef ref, const MTTouch* touches, int32_t count,
                                double timestamp, int32_t frame) {
    MultitouchDevice device;
    std::shared_ptr<const FrameHandler> handler;
    {
        std::lock_guard guard(lock_);
        const auto found = devicesByRef_.find(ref);
        if (found == devicesByRef_.end() || !frameHandler_) return;
        device = found->second;
        handler = frameHandler_;
    }
    // Each framework thread reuses its own frame, so a frame allocates nothing once warmed up.
    thread_local TouchFrame touchFrame;
    touchFrame.timestamp = timestamp;
    touchFrame.frame = frame;
    touchFrame.contacts.clear();
    if (touches != nullptr && count > 0) {
        for (const MTTouch& touch : std::span(touches, static_cast<size_t>(count))) {
            touchFrame.contacts.push_back(toContact(touch));
        }
    }
    (*handler)(device, touchFrame);
}

int32_t MultitouchManager::contactCallback(MTDeviceRef ref, const MTTouch* touches, int32_t count,
                                           double timestamp, int32_t frame) {
    if (ref != nullptr) shared().deliver(ref, touches, count, timestamp, frame);
    return 0;
}

std::optional<MTAPI> MultitouchManager::loadedAPI() const {
    std::lock_guard guard(lock_);
    return api_;
}

MultitouchManager::DeviceMap MultitouchManager::describe(const MTAPI& api,
                                                         const MTDeviceArray& list) {
    DeviceMap devices;
    for (MTDeviceRef ref :
         std::span(list.items, static_cast<size_t>(std::max<int64_t>(list.count, 0)))) {
        if (ref == nullptr) continue;
        int32_t familyID = 0;
        uint64_t deviceID = 0;
        int32_t width = 0;
        int32_t height = 0;
        api.familyID(ref, &familyID);
        api.deviceID(ref, &deviceID);
        api.surfaceDimensions(ref, &width, &height);
        const bool isBuiltIn = api.isBuiltIn(ref);
        devices[ref] = MultitouchDevice{deviceID, familyID, isBuiltIn, surfaceSize(width, height)};
    }
    return devices;
}

void MultitouchManager::registerDevices(const MTAPI& api, DeviceArray list, DeviceMap fresh) {
    DeviceArray previous;  // released at the end, off the lock
    std::shared_ptr<const DevicesHandler> handler;
    {
        std::lock_guard guard(lock_);
        previous = std::exchange(deviceList_, std::move(list));
        devicesByRef_ = fresh;
        handler = devicesHandler_;
    }
    std::vector<MultitouchDevice> devices;
    devices.reserve(fresh.size());
    for (const auto& [ref, device] : fresh) {
        api.registerCallback(ref, contactCallback);
        api.start(ref, 0);
        devices.push_back(device);
    }
    if (handler) (*handler)(std::move(devices));
}

void MultitouchManager::stopDevicesLocked() {
    const auto api = loadedAPI();
    if (!api) return;
    DeviceMap stopped;
    {
        std::lock_guard guard(lock_);
        std::swap(stopped, devicesByRef_);
    }
    for (const auto& [ref, device] : stopped) {
        api->unregister(ref, contactCallback);
        api->stop(ref);
    }
    DeviceArray dropped;  // released off the lock
    std::lock_guard guard(lock_);
    std::swap(dropped, deviceList_);
}

void MultitouchManager::installHotplugNotifications() {
    if (hotplugArmed_ || !backend_.hotplug) return;
    hotplugArmed_ = backend_.hotplug->start([this] { queue_.async([this] { scheduleRescan(); }); });
}

void MultitouchManager::scheduleRescan() {
    if (rescanWork_) queue_.cancel(*rescanWork_);
    rescanWork_ = queue_.after(rescanDelay, [this] {
        rescanWork_.reset();
        reenumerate();
    });
}

void MultitouchManager::reenumerate() {
    const auto api = loadedAPI();
    if (!api) return;
    DeviceArray list(api->createList());
    DeviceMap fresh = list ? describe(*api, *list) : DeviceMap{};
    if (list && isRegistered(fresh)) return;  // the new list is released, the registered one kept
    stopDevicesLocked();
    if (list) registerDevices(*api, std::move(list), std::move(fresh));
}

bool MultitouchManager::isRegistered(const DeviceMap& devices) const {
    std::lock_guard guard(lock_);
    return deviceList_ != nullptr && devices == devicesByRef_;
}

}  // namespace clickvane
