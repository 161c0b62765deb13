#include "platform/linux/evdev_tap.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/linux/evdev_node.hpp"
#include "platform/linux/tap_translator.hpp"
#include "platform/linux/uinput_device.hpp"
#include "support/clock.hpp"

namespace clickvane {

namespace {

bool canOpen(const char* path, int mode) {
    const int fd = ::open(path, mode | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<InputDeviceInfo> magicMice() {
    std::vector<InputDeviceInfo> mice = InputDevices::touchNodes();
    std::erase_if(mice, [](const InputDeviceInfo& device) {
        return !InputDevices::magicMouseFamily(device.vendor, device.product);
    });
    return mice;
}

/// A pointer that keeps the real mouse's identity, so the desktop's settings for it still apply,
/// and says in its physical path that it is ours.
UinputDevice::Blueprint virtualMouseOf(const EvdevNode::Description& real) {
    UinputDevice::Blueprint blueprint{
        .name = real.device.name,
        .phys = std::string(ownPhysPrefix) + real.device.phys,
        .bus = real.device.bus,
        .vendor = real.device.vendor,
        .product = real.device.product,
        .version = real.device.version,
        .properties = real.properties,
        .codes = {{EV_MSC, MSC_SCAN}},
    };
    for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA})
        blueprint.codes.emplace_back(EV_KEY, button);
    for (unsigned axis : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
        blueprint.codes.emplace_back(EV_REL, axis);
    return blueprint;
}

struct UdevMonitorDeleter {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
using UdevMonitor = std::unique_ptr<udev_monitor, UdevMonitorDeleter>;

/// A udev monitor for input devices; null when udev cannot be watched.
UdevMonitor watchInputDevices() {
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    UdevMonitor monitor(udev_monitor_new_from_netlink(context, "udev"));
    udev_unref(context);
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0)
        return nullptr;
    return monitor;
}

class EvdevTap final : public Tap, private NodeSink {
  public:
    EvdevTap(uint64_t mask, bool listenOnly, TapBackend::Callback callback, UdevMonitor monitor,
             int wakeFd)
        : mask_(mask),
          listenOnly_(listenOnly),
          callback_(std::move(callback)),
          monitor_(std::move(monitor)),
          wakeFd_(wakeFd) {}

    ~EvdevTap() override {
        for (auto& [node, device] : devices_)
            release(device);
        ::close(wakeFd_);
    }

    /// Takes on every Magic Mouse present; false when an active tap cannot make its virtual
    /// mouse.
    bool addPresentMice() {
        for (const InputDeviceInfo& mouse : magicMice()) {
            if (!add(mouse) && !listenOnly_) return false;
        }
        return true;
    }

    void run() override {
        std::vector<Batch> batches;
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (stopRequested_) return;
                std::swap(batches, queue_);
            }
            for (Batch& batch : batches)
                handle(batch);
            batches.clear();
            followEnabled();
            endQuietScrolls();
            wait();
        }
    }

    void stopLoop() override {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
        wake();
    }

    void setEnabled(bool enabled) override {
        std::vector<std::shared_ptr<EvdevNode>> nodes;
        {
            std::lock_guard guard(lock_);
            enabled_ = enabled;
            nodes = nodes_;
            wake();  // the loop releases what the virtual mice hold when disabled
        }
        if (listenOnly_) return;
        for (const auto& node : nodes)
            node->requestGrab(enabled);
    }

    bool isEnabled() const override {
        std::lock_guard guard(lock_);
        return enabled_;
    }

  private:
    enum class BatchKind { frame, grabFailed, lost };

    struct Batch {
        BatchKind kind = BatchKind::frame;
        EvdevNode* node = nullptr;
        std::vector<input_event> events;
        std::vector<MTTouch> touches;
        uint64_t timestamp = 0;
        bool grabbed = false;
    };

    /// The tap thread's own state for one mouse.
    struct Device {
        std::shared_ptr<EvdevNode> node;
        std::unique_ptr<UinputDevice> virtualMouse;  // none for a listen-only tap
        TapTranslator translator;
    };

    // NodeSink: on the readers' threads.
    void onFrame(EvdevNode& node, const EvdevFrame& frame, bool grabbed) override {
        // A frame without events matters only when a finger lifts: that may end a scroll.
        if (frame.events.empty() && std::ranges::none_of(frame.touches, isLift)) return;
        push(Batch{.kind = BatchKind::frame,
                   .node = &node,
                   .events = {frame.events.begin(), frame.events.end()},
                   .touches = {frame.touches.begin(), frame.touches.end()},
                   .timestamp = eventNanoseconds(frame.report),
                   .grabbed = grabbed});
    }

    static bool isLift(const MTTouch& touch) {
        return touch.state == rawValue(TouchPhase::breakTouch);
    }
    void onGrabFailed(EvdevNode& node) override { push(notice(BatchKind::grabFailed, node)); }
    void onLost(EvdevNode& node) override { push(notice(BatchKind::lost, node)); }

    static Batch notice(BatchKind kind, EvdevNode& node) {
        Batch batch;
        batch.kind = kind;
        batch.node = &node;
        return batch;
    }

    void push(Batch batch) {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(batch));
        wake();
    }

    void wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

    bool add(const InputDeviceInfo& mouse) {
        std::shared_ptr<EvdevNode> node = NodeDirectory::node(mouse);
        if (!node || devices_.contains(node.get())) return node != nullptr;
        const TapTranslator::HiResAxes hiRes{
            .vertical = InputDevices::hasCapability(mouse.relCapabilities, REL_WHEEL_HI_RES),
            .horizontal = InputDevices::hasCapability(mouse.relCapabilities, REL_HWHEEL_HI_RES)};
        Device device{.node = node, .virtualMouse = nullptr, .translator = TapTranslator(hiRes)};
        if (!listenOnly_) {
            device.virtualMouse = UinputDevice::create(virtualMouseOf(node->description()));
            if (!device.virtualMouse) return false;
        }
        bool enabled = false;
        {
            std::lock_guard guard(lock_);
            nodes_.push_back(node);
            enabled = enabled_;
        }
        devices_.emplace(node.get(), std::move(device));
        node->attachTap(this);
        if (!listenOnly_) node->requestGrab(enabled);
        return true;
    }

    void remove(EvdevNode* node) {
        const auto found = devices_.find(node);
        if (found == devices_.end()) return;
        release(found->second);
        devices_.erase(found);
        std::lock_guard guard(lock_);
        std::erase_if(nodes_, [node](const auto& held) { return held.get() == node; });
    }

    /// Lets the mouse go: no more frames, no grab, nothing held down by its virtual mouse.
    void release(Device& device) {
        device.node->detachTap(this);
        if (!listenOnly_) device.node->requestGrab(false);
        releaseButtons(device);
    }

    void releaseButtons(Device& device) {
        std::vector<input_event> releases;
        device.translator.releaseHeld(releases);
        if (device.virtualMouse && !releases.empty()) device.virtualMouse->write(releases);
    }

    /// A lost mouse or grab switches the tap off; the application's watchdog switches it on
    /// again, which grabs whatever mice are present then.
    void disable() {
        setEnabled(false);
        followEnabled();
    }

    void handle(Batch& batch) {
        const auto found = devices_.find(batch.node);
        if (found == devices_.end()) return;
        switch (batch.kind) {
            case BatchKind::lost:
                remove(batch.node);
                disable();
                return;
            case BatchKind::grabFailed:
                disable();
                return;
            case BatchKind::frame:
                deliver(found->second, batch);
                return;
        }
    }

    void deliver(Device& device, const Batch& batch) {
        TapTranslator& translator = device.translator;
        translator.decode(batch.events, batch.touches, batch.timestamp);
        const auto& entries = translator.entries();
        const bool enabled = isEnabled();
        if (listenOnly_) {
            for (const auto& entry : entries) {
                if (enabled && entry.record && wants(entry.record->type)) callback_(*entry.record);
            }
            return;
        }
        // A frame that reached everyone else is only followed: there is nothing to deliver.
        if (!batch.grabbed) return;
        output_.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::optional<InputEvent>& record = entries[i].record;
            const bool asked = enabled && record && wants(record->type);
            translator.encode(i, batch.events, asked ? callback_(*record) : record, output_);
        }
        if (!output_.empty()) device.virtualMouse->write(output_);
    }

    bool wants(EventType type) const { return (mask_ & eventMaskBit(type)) != 0; }

    void followEnabled() {
        const bool enabled = isEnabled();
        if (enabled == wasEnabled_) return;
        wasEnabled_ = enabled;
        if (enabled) return;
        for (auto& [node, device] : devices_)
            releaseButtons(device);
    }

    void endQuietScrolls() {
        const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
        for (auto& [node, device] : devices_) {
            const auto deadline = device.translator.scrollDeadline();
            if (!deadline || *deadline > now) continue;
            const InputEvent end = device.translator.endScroll(now);
            // The end carries no movement: whatever the answer, nothing is written.
            if (isEnabled() && wants(end.type)) callback_(end);
        }
    }

    void wait() {
        int timeout = -1;
        const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
        for (const auto& [node, device] : devices_) {
            if (const auto deadline = device.translator.scrollDeadline()) {
                const uint64_t due = *deadline > now ? *deadline - now : 0;
                const int milliseconds = int((due + 999'999) / 1'000'000);
                timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
            }
        }
        std::array<pollfd, 2> fds{pollfd{wakeFd_, POLLIN, 0},
                                  pollfd{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeout) <= 0) return;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        if ((fds[1].revents & POLLIN) != 0) takeArrivedMouse();
    }

    /// A Magic Mouse plugged in while the tap runs is taken on like the ones present at start.
    void takeArrivedMouse() {
        udev_device* device = udev_monitor_receive_device(monitor_.get());
        if (device == nullptr) return;
        const char* action = udev_device_get_action(device);
        const auto info = InputDevices::describe(device);
        udev_device_unref(device);
        if (action == nullptr || std::string_view(action) != "add" || !info ||
            !InputDevices::isTouchNode(*info) ||
            !InputDevices::magicMouseFamily(info->vendor, info->product))
            return;
        if (!add(*info)) disable();
    }

    const uint64_t mask_;
    const bool listenOnly_;
    const TapBackend::Callback callback_;
    const UdevMonitor monitor_;
    const int wakeFd_;

    mutable std::mutex lock_;
    bool enabled_ = false;
    bool stopRequested_ = false;
    std::vector<Batch> queue_;
    std::vector<std::shared_ptr<EvdevNode>> nodes_;  // for setEnabled from other threads

    // The tap thread's (and, before run and after it, the creator's).
    std::map<EvdevNode*, Device> devices_;
    bool wasEnabled_ = false;
    std::vector<input_event> output_;
};

}  // namespace

bool EvdevTapBackend::isTrusted(bool prompt) {
    bool trusted = canOpen(uinputPath, O_WRONLY);
    for (const InputDeviceInfo& mouse : magicMice())
        trusted = trusted && canOpen(mouse.devnode.c_str(), O_RDONLY);
    if (!trusted && prompt && askForAccess_) askForAccess_();
    return trusted;
}

std::unique_ptr<Tap> EvdevTapBackend::createTap(uint64_t mask, bool listenOnly, Callback callback) {
    if (!listenOnly && !canOpen(uinputPath, O_WRONLY)) return nullptr;
    UdevMonitor monitor = watchInputDevices();
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!monitor || wakeFd < 0) {
        if (wakeFd >= 0) ::close(wakeFd);
        return nullptr;
    }
    auto tap = std::make_unique<EvdevTap>(mask, listenOnly, std::move(callback), std::move(monitor),
                                          wakeFd);
    if (!tap->addPresentMice()) return nullptr;
    return tap;
}

std::vector<std::filesystem::path> EvdevTapBackend::busyDevices() {
    std::vector<std::filesystem::path> busy;
    for (const auto& node : NodeDirectory::touchNodes()) {
        if (node->isHeldElsewhere()) busy.emplace_back(node->description().device.devnode);
    }
    return busy;
}

}  // namespace clickvane
