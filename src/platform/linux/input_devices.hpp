#pragma once

// Finding the multitouch event nodes with libudev, and what their identity says about them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "touch_engine/touch_frame.hpp"

struct udev_device;

namespace clickvane {

/// An event node and the input device it belongs to, as udev describes them.
struct InputDeviceInfo {
    std::string syspath;  // of the event node; a device plugged in again gets a new one
    std::string devnode;  // "/dev/input/eventN"
    std::string name;
    std::string phys;
    std::string uniq;
    uint16_t bus = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    std::string absCapabilities;  // the input device's "capabilities/abs" bitmap
    std::string relCapabilities;  // and its "capabilities/rel"

    bool operator==(const InputDeviceInfo&) const = default;
};

/// Our own virtual devices say so in their physical path.
inline constexpr std::string_view ownPhysPrefix = "clickvane/";

namespace InputDevices {

/// Whether bit `bit` is set in a sysfs capability bitmap ("30000 0 3": hexadecimal words,
/// the most significant first, each as wide as a long).
bool hasCapability(std::string_view bitmap, unsigned bit);

/// A multitouch node this program did not make.
bool isTouchNode(const InputDeviceInfo& info);

/// 112 for the first Magic Mouse, 113 for the second and the USB-C model; none for anything else.
std::optional<int32_t> magicMouseFamily(uint16_t vendor, uint16_t product);

/// Connected inside the computer rather than plugged in.
bool isBuiltInBus(uint16_t bus);

/// Stays the same for one device across reconnections: from its own address when it has one,
/// else from where it is plugged in. Never 0.
uint64_t deviceID(const InputDeviceInfo& info);

/// What udev knows of `node`, an event node of the input subsystem; none for any other device.
std::optional<InputDeviceInfo> describe(udev_device* node);

/// Every multitouch event node present now that this program did not make, in udev's order.
std::vector<InputDeviceInfo> touchNodes();

}  // namespace InputDevices

}  // namespace clickvane
