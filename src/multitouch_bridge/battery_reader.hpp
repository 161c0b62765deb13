#pragma once

// Finds the Magic Mouse among the registry's Bluetooth input devices and reads its battery.

#include <cstdint>
#include <optional>
#include <string>

#include "multitouch_bridge/device_registry.hpp"

namespace clickvane {

struct MouseBattery {
    int64_t percent = 0;
    int64_t statusFlags = 0;             // 0 when the device does not report them
    std::optional<std::string> address;  // the Bluetooth address, when reported

    bool operator==(const MouseBattery&) const = default;
};

namespace BatteryReader {

/// The battery of the first service, in registry order, that is a mouse made by Apple and reports
/// an integer charge; none if the query fails or no service qualifies.
std::optional<MouseBattery> read(const DeviceRegistry& registry);

}  // namespace BatteryReader

}  // namespace clickvane
