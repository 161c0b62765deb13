/*
 * Walks the registry's services in order and stops at the first that passes every check in
 * batteryOf. Properties are read through propertyOf, which treats a missing property and one of
 * the wrong type alike: either rules a service out, except for the status flags and address, which
 * are optional.
 */
#include "multitouch_bridge/battery_reader.hpp"

namespace clickvane::BatteryReader {

namespace {

constexpr int64_t appleVendorID = 76;

template <typename T>
std::optional<T> propertyOf(const DeviceRegistry::Service& service, const std::string& name) {
    const auto value = service.property(name);
    if (!value) return std::nullopt;
    // No conversion takes place: a charge stored as the text "80" yields none.
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}

std::optional<MouseBattery> batteryOf(const DeviceRegistry::Service& service) {
    // An empty optional compares unequal to any value, so a missing property is rejected here too.
    if (propertyOf<std::string>(service, "Accessory Category") != "Mouse") return std::nullopt;
    if (propertyOf<int64_t>(service, "VendorID") != appleVendorID) return std::nullopt;
    const auto percent = propertyOf<int64_t>(service, "BatteryPercent");
    if (!percent) return std::nullopt;
    return MouseBattery{
        .percent = *percent,
        .statusFlags = propertyOf<int64_t>(service, "BatteryStatusFlags").value_or(0),
        .address = propertyOf<std::string>(service, "DeviceAddress"),
    };
}

}  // namespace

std::optional<MouseBattery> read(const DeviceRegistry& registry) {
    const auto services = registry.services("AppleDeviceManagementHIDEventService");
    if (!services) return std::nullopt;
    for (const auto& service : *services) {
        if (auto battery = batteryOf(*service)) return battery;
    }
    return std::nullopt;
}

}  // namespace clickvane::BatteryReader
