#pragma once

// Multitouch event nodes coming and going, as udev announces them.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "multitouch_bridge/hotplug_monitor.hpp"
#include "platform/linux/input_devices.hpp"

struct udev_monitor;

namespace clickvane {

class UdevHotplugMonitor final : public HotplugMonitor {
  public:
    UdevHotplugMonitor() = default;
    ~UdevHotplugMonitor() override;

    UdevHotplugMonitor(const UdevHotplugMonitor&) = delete;
    UdevHotplugMonitor& operator=(const UdevHotplugMonitor&) = delete;

    /// Listens on udev's own announcements (sent once the node exists with its permissions),
    /// on a thread of its own. A second start restarts with the new `onChange`.
    bool start(std::function<void()> onChange) override;
    /// Waits for a running `onChange` to return; not to be called from `onChange`.
    void stop() override;

    /// Whether udev's `action` on the node at `syspath` (described as `node`, none when it is
    /// gone or no event node) calls for enumerating again, given the touch nodes `known` so far,
    /// which it updates. "change" counts for a Magic Mouse: it is how new access rights to the
    /// node are announced.
    static bool concerns(std::string_view action, std::string_view syspath,
                         const std::optional<InputDeviceInfo>& node, std::set<std::string>& known);

  private:
    void run(udev_monitor* monitor, std::function<void()> onChange);
    bool concerns(udev_monitor* monitor);

    std::mutex lock_;  // start and stop
    std::thread thread_;
    int wakeFd_ = -1;
    std::set<std::string> known_;  // the monitor thread's: syspaths of touch nodes present
};

}  // namespace clickvane
