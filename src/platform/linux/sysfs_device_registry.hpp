#pragma once

// The device registry over sysfs: one service per Magic Mouse event node, carrying its battery as
// the kernel's HID layer exports it (a power_supply entry of the mouse's HID device).

#include <filesystem>

#include "multitouch_bridge/device_registry.hpp"

namespace clickvane {

class SysfsDeviceRegistry final : public DeviceRegistry {
  public:
    /// Status flag bits, from the power supply's "status".
    static constexpr int64_t charging = 1;
    static constexpr int64_t full = 2;
    static constexpr int64_t discharging = 4;
    static constexpr int64_t notCharging = 8;

    explicit SysfsDeviceRegistry(std::filesystem::path sysfs = "/sys") : sysfs_(std::move(sysfs)) {}

    /// Every Magic Mouse event node, by node number, whatever the class asked for (sysfs has no
    /// classes of that kind). Properties: "Accessory Category" "Mouse"; "VendorID" 76 (Apple's
    /// vendor ids, either of them); "BatteryPercent" the charge, absent when no power supply
    /// reads a charge above 0; "BatteryStatusFlags" from its status, absent when unknown;
    /// "DeviceAddress" the mouse's address (uniq), absent when empty. None when the input class
    /// cannot be read.
    std::optional<std::vector<std::unique_ptr<Service>>> services(
        const std::string& className) const override;

  private:
    std::filesystem::path sysfs_;
};

}  // namespace clickvane
