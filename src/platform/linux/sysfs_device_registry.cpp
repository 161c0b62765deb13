/*
 * Finds Magic Mouse event nodes in sysfs and turns each into a set of named properties. services
 * lists and orders the nodes, and serviceFor follows a node's links to its input device, filters
 * by vendor and product, then looks for a battery on the HID device above it. Everything is read
 * anew on each call, with nothing cached between calls. Missing battery data leaves properties
 * out, while an unreadable id drops the node.
 */
#include "platform/linux/sysfs_device_registry.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/linux/input_devices.hpp"

namespace clickvane {

namespace {

namespace fs = std::filesystem;

constexpr int64_t appleVendorID = 76;

class PropertyService final : public DeviceRegistry::Service {
  public:
    std::optional<DeviceRegistry::Value> property(const std::string& name) const override {
        const auto found = properties.find(name);
        if (found == properties.end()) return std::nullopt;
        return found->second;
    }

    // Public so that serviceFor can fill it before the service is handed out under its base type.
    std::map<std::string, DeviceRegistry::Value> properties;
};

/// The attribute's first line; none when it cannot be read.
std::optional<std::string> attribute(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) return std::nullopt;
    return line;
}

// The whole text must be a number: "85" gives 85, while "85%" and empty text give none. With base
// 16, "004c" gives 76, but a "0x" prefix would be refused.
std::optional<int64_t> integer(const std::optional<std::string>& text, int base = 10) {
    if (!text) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] =
        std::from_chars(text->data(), text->data() + text->size(), value, base);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Matches the exact words. A missing or unfamiliar status gives none, which leaves the property
// absent rather than reporting a wrong state.
std::optional<int64_t> statusFlags(const std::optional<std::string>& status) {
    if (status == "Charging") return SysfsDeviceRegistry::charging;
    if (status == "Full") return SysfsDeviceRegistry::full;
    if (status == "Discharging") return SysfsDeviceRegistry::discharging;
    if (status == "Not charging") return SysfsDeviceRegistry::notCharging;
    return std::nullopt;
}

// Keeps the supply beside its charge so that the status is later read from the same entry.
struct Battery {
    fs::path supply;
    int64_t percent;
};

/// The first hid-* power supply of the HID device with a charge above 0, with that charge. The
/// entry's name has changed between kernels, so only its prefix is relied on. Each read may ask
/// the mouse itself, and it may be gone by the next: the charge is read once.
std::optional<Battery> batteryOf(const fs::path& hidDevice) {
    std::error_code error;
    std::vector<fs::path> supplies;
    // With the error code passed in, a missing power_supply directory yields an empty range
    // instead of an exception, and the result is none.
    for (const auto& entry : fs::directory_iterator(hidDevice / "power_supply", error)) {
        if (entry.path().filename().string().starts_with("hid-")) supplies.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice among several supplies repeatable.
    std::ranges::sort(supplies);
    for (const fs::path& supply : supplies) {
        // An unreadable or malformed capacity becomes 0 and is skipped just like a real 0.
        const int64_t percent = integer(attribute(supply / "capacity")).value_or(0);
        if (percent > 0) return Battery{supply, percent};
    }
    return std::nullopt;
}

/// The number in "eventN", for the registry's order.
int64_t nodeNumber(const fs::path& node) {
    // Drops the 5 letters of "event", so the name must start with them, as services ensures.
    // Comparing numbers puts event2 before event12, which a text sort would not; a name without a
    // valid number sorts last.
    return integer(node.filename().string().substr(5)).value_or(INT64_MAX);
}

std::unique_ptr<DeviceRegistry::Service> serviceFor(const fs::path& node) {
    std::error_code error;
    // Resolves the links to the real input device directory. A node that has vanished by now fails
    // here and is skipped.
    const fs::path input = fs::canonical(node / "device", error);
    if (error) return nullptr;
    const auto vendor = integer(attribute(input / "id" / "vendor"), 16);
    const auto product = integer(attribute(input / "id" / "product"), 16);
    if (!vendor || !product ||
        !InputDevices::magicMouseFamily(uint16_t(*vendor), uint16_t(*product)))
        return nullptr;

    auto service = std::make_unique<PropertyService>();
    auto& properties = service->properties;
    properties["Accessory Category"] = std::string("Mouse");
    // The same value for every match, whichever vendor id the device itself reports.
    properties["VendorID"] = appleVendorID;
    if (const auto uniq = attribute(input / "uniq"); uniq && !uniq->empty())
        properties["DeviceAddress"] = *uniq;
    // From here on a failure costs only the battery: the mouse is still returned with the
    // properties set so far.
    const fs::path hidDevice = fs::canonical(input / "device", error);
    if (error) return service;
    if (const auto battery = batteryOf(hidDevice)) {
        properties["BatteryPercent"] = battery->percent;
        if (const auto flags = statusFlags(attribute(battery->supply / "status")))
            properties["BatteryStatusFlags"] = *flags;
    }
    return service;
}

}  // namespace

std::optional<std::vector<std::unique_ptr<DeviceRegistry::Service>>> SysfsDeviceRegistry::services(
    const std::string&) const {
    std::error_code error;
    std::vector<fs::path> nodes;
    for (const auto& entry : fs::directory_iterator(sysfs_ / "class" / "input", error)) {
        if (entry.path().filename().string().starts_with("event")) nodes.push_back(entry.path());
    }
    // None says the input directory could not be read; an empty list says it was read and held no
    // Magic Mouse.
    if (error) return std::nullopt;
    std::ranges::sort(nodes, {}, nodeNumber);
    std::vector<std::unique_ptr<Service>> services;
    for (const fs::path& node : nodes) {
        if (auto service = serviceFor(node)) services.push_back(std::move(service));
    }
    return services;
}

}  // namespace clickvane
