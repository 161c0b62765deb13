#include "platform/linux/udev_hotplug_monitor.hpp"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/linux/input_devices.hpp"

namespace clickvane {

UdevHotplugMonitor::~UdevHotplugMonitor() {
    stop();
}

bool UdevHotplugMonitor::start(std::function<void()> onChange) {
    stop();
    std::lock_guard guard(lock_);
    udev* context = udev_new();
    if (context == nullptr) return false;
    // "udev", not "kernel": by the time udev speaks, the node exists and has its permissions.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    udev_unref(context);  // the monitor keeps its own reference
    if (monitor == nullptr) return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0 || wakeFd_ < 0) {
        udev_monitor_unref(monitor);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    known_.clear();
    for (const InputDeviceInfo& node : InputDevices::touchNodes())
        known_.insert(node.syspath);
    thread_ = std::thread([this, monitor, onChange = std::move(onChange)] {
        run(monitor, onChange);
        udev_monitor_unref(monitor);
    });
    return true;
}

void UdevHotplugMonitor::stop() {
    std::lock_guard guard(lock_);
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void UdevHotplugMonitor::run(udev_monitor* monitor, std::function<void()> onChange) {
    pthread_setname_np(pthread_self(), "Clickvane.udev");
    std::array<pollfd, 2> fds{pollfd{udev_monitor_get_fd(monitor), POLLIN, 0},
                              pollfd{wakeFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        if ((fds[0].revents & POLLIN) != 0 && concerns(monitor)) onChange();
    }
}

bool UdevHotplugMonitor::concerns(udev_monitor* monitor) {
    udev_device* device = udev_monitor_receive_device(monitor);
    if (device == nullptr) return false;
    const char* action = udev_device_get_action(device);
    const char* syspath = udev_device_get_syspath(device);
    const bool changed =
        concerns(action != nullptr ? action : "", syspath != nullptr ? syspath : "",
                 InputDevices::describe(device), known_);
    udev_device_unref(device);
    return changed;
}

bool UdevHotplugMonitor::concerns(std::string_view action, std::string_view syspath,
                                  const std::optional<InputDeviceInfo>& node,
                                  std::set<std::string>& known) {
    // Only touch nodes, so that our own virtual devices coming and going stay unseen.
    const bool touchNode = node && InputDevices::isTouchNode(*node);
    if (action == "add") return touchNode && known.insert(node->syspath).second;
    if (action == "remove") {
        // A removed node's capabilities are gone; what it was is remembered.
        return known.erase(std::string(syspath)) > 0;
    }
    if (action == "change") {
        // Granting input access ends with a "change" of the mouse: a node that could not be
        // opened before may open now.
        if (!touchNode || !InputDevices::magicMouseFamily(node->vendor, node->product))
            return false;
        known.insert(node->syspath);
        return true;
    }
    return false;
}

}  // namespace clickvane
