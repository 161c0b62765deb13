#include "platform/linux/evdev_tap.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/evdev_node.hpp"
#include "platform/linux/tap_mouse.hpp"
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

/// The wheel axes a mouse reports in high resolution as well as in notches.
TapTranslator::HiResAxes hiResAxesOf(const InputDeviceInfo& device) {
    return {.vertical = InputDevices::hasCapability(device.relCapabilities, REL_WHEEL_HI_RES),
            .horizontal = InputDevices::hasCapability(device.relCapabilities, REL_HWHEEL_HI_RES)};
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

class TapCore;

/// One Magic Mouse under the tap. Its node's reader hands it every frame and deadline, and it does
/// the mouse's whole share of the tap right there: decode, ask, encode, write.
class MouseSink final : public NodeSink {
  public:
    MouseSink(TapCore& tap, std::shared_ptr<EvdevNode> node,
              std::unique_ptr<UinputDevice> virtualMouse);

    EvdevNode& node() const { return *node_; }
    /// Lets go of whatever the virtual mouse holds down; once the reader no longer calls.
    void releaseHeld() { write(mouse_.releaseHeld()); }

  private:
    void onFrame(EvdevNode& node, const EvdevFrame& frame, bool grabbed) override;
    void onGrabFailed(EvdevNode& node) override;
    void onLost(EvdevNode& node) override;
    std::optional<uint64_t> deadline() override;
    void onDeadline(EvdevNode& node, uint64_t now) override;

    void write(std::span<const input_event> events) {
        if (virtualMouse_ && !events.empty()) virtualMouse_->write(events);
    }

    TapCore& tap_;
    const std::shared_ptr<EvdevNode> node_;
    const std::unique_ptr<UinputDevice> virtualMouse_;  // none for a listen-only tap
    TapMouse mouse_;
};

/// Everything a tap's readers and its own thread share. The readers do the per-frame work; the
/// tap's thread follows what is not per frame: mice plugged in, mice lost, grabs refused.
class TapCore {
  public:
    TapCore(uint64_t mask, bool listenOnly, TapBackend::Callback callback,
            TapBackend::Delivered delivered, UdevMonitor monitor, int wakeFd)
        : mask_(mask),
          listenOnly_(listenOnly),
          callback_(std::move(callback)),
          delivered_(std::move(delivered)),
          monitor_(std::move(monitor)),
          wakeFd_(wakeFd) {}

    ~TapCore() {
        close();
        ::close(wakeFd_);
    }

    /// Takes on every Magic Mouse present; one that cannot be taken now is tried again later.
    void addPresentMice() {
        for (const InputDeviceInfo& mouse : magicMice())
            addOrRetry(mouse);
    }

    void run() {
        std::vector<Notice> notices;
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (stopRequested_) return;
                std::swap(notices, notices_);
            }
            for (const Notice& notice : notices)
                handle(notice);
            notices.clear();
            retryDue();
            wait();
        }
    }

    void stopLoop() {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
        wake();
    }

    void setEnabled(bool enabled) {
        std::lock_guard guard(lock_);
        enabled_.store(enabled);
        if (listenOnly_) return;
        // The readers let go of what their virtual mice hold once they see the tap off.
        for (const auto& node : nodes_)
            node->requestGrab(enabled);
    }

    bool isEnabled() const { return enabled_.load(); }
    bool isClosed() const { return closed_.load(); }
    bool isListenOnly() const { return listenOnly_; }

    /// Runs one mouse's work, which writes what it asked about, with the tap's callbacks to
    /// itself; nothing once the tap is closed.
    template <typename Work>
    void serialized(Work&& work) {
        std::lock_guard guard(callbackLock_);
        if (closed_.load()) return;
        callingThread_.store(std::this_thread::get_id());
        work(enabled_.load());
        if (delivered_ && !closed_.load()) delivered_();
        callingThread_.store(std::thread::id{});
    }

    /// The callback's answer to `record`, or the record itself when the tap does not ask. Only
    /// inside `serialized`.
    std::optional<InputEvent> ask(const InputEvent& record) {
        if (closed_.load() || !enabled_.load() || (mask_ & eventMaskBit(record.type)) == 0)
            return record;
        return callback_(record);
    }

    /// From a reader: something for the tap's thread.
    void notify(EvdevNode& node, bool lost) {
        std::lock_guard guard(lock_);
        notices_.push_back({&node, lost});
        wake();
    }

    /// Whether this thread is inside one of the tap's callbacks.
    bool isCallingBack() const { return callingThread_.load() == std::this_thread::get_id(); }

    /// From inside a callback: no more callbacks, nothing more written.
    void closeFromCallback() { closed_.store(true); }

    /// No more callbacks, then every mouse let go: no reader, no grab, nothing held down by a
    /// virtual mouse. Waits for a callback under way, so not from inside one.
    void close() {
        {
            std::lock_guard guard(callbackLock_);
            closed_.store(true);
        }
        for (auto& [node, mouse] : mice_)
            release(*mouse);
        mice_.clear();
        std::lock_guard guard(lock_);
        nodes_.clear();
    }

  private:
    struct Notice {
        EvdevNode* node = nullptr;
        bool lost = false;  // else a grab was refused
    };

    /// How often a mouse held by another program, or one that could not be taken on, is tried
    /// again: the mouse is taken within about a second of becoming free.
    static constexpr uint64_t retryNanoseconds = 1'000'000'000;

    void wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

    /// Takes on `mouse`, or remembers it to try again (its node could not be opened yet, or its
    /// virtual mouse could not be made).
    void addOrRetry(const InputDeviceInfo& mouse) {
        if (add(mouse)) {
            std::erase(untaken_, mouse);
        } else if (std::ranges::find(untaken_, mouse) == untaken_.end()) {
            untaken_.push_back(mouse);
        }
    }

    bool add(const InputDeviceInfo& info) {
        std::shared_ptr<EvdevNode> node = NodeDirectory::node(info);
        if (!node || mice_.contains(node.get())) return node != nullptr;
        std::unique_ptr<UinputDevice> virtualMouse;
        if (!listenOnly_) {
            virtualMouse = UinputDevice::create(virtualMouseOf(node->description()));
            if (!virtualMouse) return false;
        }
        auto mouse = std::make_unique<MouseSink>(*this, node, std::move(virtualMouse));
        node->attachTap(mouse.get());
        mice_.emplace(node.get(), std::move(mouse));
        std::lock_guard guard(lock_);
        nodes_.push_back(node);
        if (!listenOnly_) node->requestGrab(enabled_.load());
        return true;
    }

    void release(MouseSink& mouse) {
        mouse.node().detachTap(&mouse);
        if (!listenOnly_) mouse.node().requestGrab(false);
        mouse.releaseHeld();
    }

    void handle(const Notice& notice) {
        const auto found = mice_.find(notice.node);
        if (found == mice_.end()) return;
        if (!notice.lost) {
            // Another program holds it: a state, tried again until it is free.
            heldElsewhere_.insert(notice.node);
            return;
        }
        // Only this mouse is gone; the tap goes on with the others.
        heldElsewhere_.erase(notice.node);
        release(*found->second);
        mice_.erase(found);
        std::lock_guard guard(lock_);
        std::erase_if(nodes_, [&](const auto& held) { return held.get() == notice.node; });
    }

    /// Tries again the mice held elsewhere and those not taken on yet, once per retry period.
    void retryDue() {
        const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
        if (now < nextRetry_) return;
        nextRetry_ = now + retryNanoseconds;
        for (const InputDeviceInfo& mouse : std::vector(untaken_))
            addOrRetry(mouse);
        if (listenOnly_ || !isEnabled()) return;
        // A refusal says so again.
        for (EvdevNode* node : std::exchange(heldElsewhere_, {}))
            node->requestGrab(true);
    }

    void wait() {
        int timeout = -1;
        if (!untaken_.empty() || !heldElsewhere_.empty()) {
            const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
            timeout = nextRetry_ > now ? int((nextRetry_ - now + 999'999) / 1'000'000) : 0;
        }
        std::array<pollfd, 2> fds{pollfd{wakeFd_, POLLIN, 0},
                                  pollfd{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeout) <= 0) return;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        if ((fds[1].revents & POLLIN) != 0) followUdev();
    }

    /// A Magic Mouse plugged in while the tap runs is taken on like the ones present at start,
    /// and so is one whose node changed (access to it granted) that the tap has not taken yet.
    void followUdev() {
        udev_device* device = udev_monitor_receive_device(monitor_.get());
        if (device == nullptr) return;
        const std::string_view what =
            udev_device_get_action(device) != nullptr ? udev_device_get_action(device) : "";
        const char* syspath = udev_device_get_syspath(device);
        if (what == "remove" && syspath != nullptr) {
            // A mouse gone before it could be taken is not tried again.
            std::erase_if(untaken_,
                          [syspath](const auto& mouse) { return mouse.syspath == syspath; });
        }
        const auto info = InputDevices::describe(device);
        udev_device_unref(device);
        if ((what != "add" && what != "change") || !info || !InputDevices::isTouchNode(*info) ||
            !InputDevices::magicMouseFamily(info->vendor, info->product))
            return;
        addOrRetry(*info);
    }

    const uint64_t mask_;
    const bool listenOnly_;
    const TapBackend::Callback callback_;
    const TapBackend::Delivered delivered_;
    const UdevMonitor monitor_;
    const int wakeFd_;

    std::atomic<bool> enabled_{false};
    std::atomic<bool> closed_{false};  // set under callbackLock_
    std::mutex callbackLock_;          // one mouse's work at a time, callbacks included
    std::atomic<std::thread::id> callingThread_{};

    mutable std::mutex lock_;  // never held across a callback
    bool stopRequested_ = false;
    std::vector<Notice> notices_;
    std::vector<std::shared_ptr<EvdevNode>> nodes_;  // for setEnabled from other threads

    // The tap thread's (and, before run and after it, the creator's).
    std::map<EvdevNode*, std::unique_ptr<MouseSink>> mice_;
    std::set<EvdevNode*> heldElsewhere_;    // taken on, but another program holds the grab
    std::vector<InputDeviceInfo> untaken_;  // mice to try again
    uint64_t nextRetry_ = 0;
};

MouseSink::MouseSink(TapCore& tap, std::shared_ptr<EvdevNode> node,
                     std::unique_ptr<UinputDevice> virtualMouse)
    : tap_(tap),
      node_(std::move(node)),
      virtualMouse_(std::move(virtualMouse)),
      mouse_(
          !tap.isListenOnly(), [&tap](const InputEvent& record) { return tap.ask(record); },
          hiResAxesOf(node_->description().device)) {}

bool landsOrLifts(const MTTouch& touch) {
    return touch.state == rawValue(TouchPhase::makeTouch) ||
           touch.state == rawValue(TouchPhase::breakTouch);
}

void MouseSink::onFrame(EvdevNode&, const EvdevFrame& frame, bool grabbed) {
    // A frame without events matters only when a finger lands, which stops a glide, or lifts,
    // which may end a scroll.
    if (frame.events.empty() && std::ranges::none_of(frame.touches, landsOrLifts)) return;
    tap_.serialized([&](bool enabled) {
        const auto out = mouse_.frame(frame.events, frame.touches, eventNanoseconds(frame.report),
                                      grabbed, enabled);
        // A tap closed by its own callback writes nothing more.
        if (!tap_.isClosed()) write(out);
    });
}

void MouseSink::onGrabFailed(EvdevNode& node) {
    tap_.notify(node, false);
}

void MouseSink::onLost(EvdevNode& node) {
    // No glide outlives its mouse.
    tap_.serialized([&](bool) { mouse_.unplugged(clockNanoseconds(CLOCK_MONOTONIC)); });
    tap_.notify(node, true);
}

std::optional<uint64_t> MouseSink::deadline() {
    if (tap_.isClosed()) return std::nullopt;
    return mouse_.deadline(tap_.isEnabled());
}

void MouseSink::onDeadline(EvdevNode&, uint64_t now) {
    tap_.serialized([&](bool enabled) {
        const auto out = mouse_.onDeadline(now, enabled);
        if (!tap_.isClosed()) write(out);
    });
}

class EvdevTap final : public Tap {
  public:
    explicit EvdevTap(std::unique_ptr<TapCore> core) : core_(std::move(core)) {}

    ~EvdevTap() override {
        if (!core_->isCallingBack()) return;  // the core's destructor lets the mice go
        // Let go from inside its own callback, on a mouse's reader, which cannot wait for
        // itself: no callback from now on, and the mice are let go on a thread of its own once
        // this callback is over.
        core_->closeFromCallback();
        std::thread([core = std::move(core_)] {}).detach();
    }

    void run() override { core_->run(); }
    void stopLoop() override { core_->stopLoop(); }
    void setEnabled(bool enabled) override { core_->setEnabled(enabled); }
    bool isEnabled() const override { return core_->isEnabled(); }

  private:
    std::unique_ptr<TapCore> core_;
};

}  // namespace

bool EvdevTapBackend::isTrusted(bool prompt) {
    bool trusted = canOpen(uinputPath, O_WRONLY);
    for (const InputDeviceInfo& mouse : magicMice())
        trusted = trusted && canOpen(mouse.devnode.c_str(), O_RDONLY);
    if (!trusted && prompt && askForAccess_) askForAccess_();
    return trusted;
}

std::unique_ptr<Tap> EvdevTapBackend::createTap(uint64_t mask, bool listenOnly, Callback callback,
                                                Delivered delivered) {
    if (!listenOnly && !canOpen(uinputPath, O_WRONLY)) return nullptr;
    UdevMonitor monitor = watchInputDevices();
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!monitor || wakeFd < 0) {
        if (wakeFd >= 0) ::close(wakeFd);
        return nullptr;
    }
    auto core = std::make_unique<TapCore>(mask, listenOnly, std::move(callback),
                                          std::move(delivered), std::move(monitor), wakeFd);
    core->addPresentMice();
    return std::make_unique<EvdevTap>(std::move(core));
}

std::vector<std::filesystem::path> EvdevTapBackend::busyDevices() {
    std::vector<std::filesystem::path> busy;
    // Only a node the tap opened can have been refused to it.
    for (const auto& node : NodeDirectory::openNodes()) {
        if (node->isHeldElsewhere() && !node->isLost())
            busy.emplace_back(node->description().device.devnode);
    }
    return busy;
}

}  // namespace clickvane
