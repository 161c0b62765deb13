/*
 * Finds multitouch event nodes through libudev and works out what their identity says about them.
 * A scan of the input subsystem yields device paths; each is opened, its properties are copied
 * into a plain InputDeviceInfo, and that copy decides whether the node is kept. Since the strings
 * are copied, the result outlives the udev objects. The capability, family, bus and id functions
 * work on such values alone and need no udev context.
 */
#include "platform/linux/input_devices.hpp"

#include <libudev.h>
#include <linux/input.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

namespace clickvane::InputDevices {

namespace {

constexpr uint16_t appleVendor = 0x05AC;
constexpr uint16_t appleBluetoothVendor = 0x004C;

// One deleter serves three handle types; overload resolution picks the matching unref call.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
template <typename T>
using UdevPointer = std::unique_ptr<T, UdevDeleter>;

// udev gives null for an attribute the device lacks, and a std::string must not be built from
// null.
std::string text(const char* value) {
    return value != nullptr ? value : "";
}

// The parse result is not checked: a missing or unreadable value leaves 0. "05ac" gives 0x05AC.
uint16_t hexAttribute(udev_device* device, const char* name) {
    const std::string value = text(udev_device_get_sysattr_value(device, name));
    unsigned parsed = 0;
    std::from_chars(value.data(), value.data() + value.size(), parsed, 16);
    return static_cast<uint16_t>(parsed);
}

}  // namespace

// With 64-bit longs, bit 144 of "30000 0 3" has index 2, the first word, and offset 16, which is
// set in 0x30000.
bool hasCapability(std::string_view bitmap, unsigned bit) {
    constexpr unsigned wordBits = sizeof(long) * CHAR_BIT;
    std::vector<std::string_view> words;
    for (size_t start = bitmap.find_first_not_of(" \n"); start != std::string_view::npos;) {
        // The last word has no separator after it, so npos is cut down to the bitmap's length.
        const size_t end = std::min(bitmap.find_first_of(" \n", start), bitmap.size());
        words.push_back(bitmap.substr(start, end - start));
        start = bitmap.find_first_not_of(" \n", end);
    }
    // The most significant word comes first.
    const size_t index = bit / wordBits;
    // A bit beyond the words listed counts as clear, as does any bit of an empty bitmap.
    if (index >= words.size()) return false;
    const std::string_view word = words[words.size() - 1 - index];
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    // The word must parse to its end, so a malformed one reads as clear rather than as its leading
    // digits.
    return error == std::errc() && end == word.data() + word.size() &&
           ((value >> (bit % wordBits)) & 1) != 0;
}

bool isTouchNode(const InputDeviceInfo& info) {
    return hasCapability(info.absCapabilities, ABS_MT_POSITION_X) &&
           !std::string_view(info.phys).starts_with(ownPhysPrefix);
}

std::optional<int32_t> magicMouseFamily(uint16_t vendor, uint16_t product) {
    if (vendor == appleVendor && product == 0x030D) return 112;
    // The USB-C model is driven exactly like the second generation.
    const bool secondGeneration = product == 0x0269 || product == 0x0323;
    // These products match under either vendor number, while 0x030D above matches under 0x05AC
    // only.
    if ((vendor == appleVendor || vendor == appleBluetoothVendor) && secondGeneration) return 113;
    return std::nullopt;
}

bool isBuiltInBus(uint16_t bus) {
    return bus == BUS_I8042 || bus == BUS_I2C || bus == BUS_SPI || bus == BUS_HOST;
}

uint64_t deviceID(const InputDeviceInfo& info) {
    // FNV-1a: stable across runs and builds, unlike std::hash.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::string_view part) {
        for (unsigned char c : part) {
            hash ^= c;
            hash *= 0x100000001b3ULL;
        }
        hash ^= 0xFF;  // keeps ("ab", "c") apart from ("a", "bc")
        hash *= 0x100000001b3ULL;
    };
    mix(std::to_string(info.vendor) + ":" + std::to_string(info.product));
    // With a `uniq`, the port and name stay out of the hash, so moving the device keeps its id.
    // Without one, `phys` tells two identical devices apart, and another port gives another id.
    if (!info.uniq.empty()) {
        mix(info.uniq);
    } else {
        mix(info.phys);
        mix(info.name);
    }
    // 0 is moved to 1 to keep the promise that no id is 0.
    return hash != 0 ? hash : 1;
}

std::optional<InputDeviceInfo> describe(udev_device* node) {
    const char* devnode = udev_device_get_devnode(node);
    const char* sysname = udev_device_get_sysname(node);
    // The input subsystem also holds nodes such as mouseN and the inputN parents; only eventN
    // passes.
    if (devnode == nullptr || sysname == nullptr || !std::string_view(sysname).starts_with("event"))
        return std::nullopt;
    // The parent is borrowed from `node`, which owns the reference, so it must not be unreferenced
    // here.
    udev_device* input = udev_device_get_parent_with_subsystem_devtype(node, "input", nullptr);
    if (input == nullptr) return std::nullopt;
    return InputDeviceInfo{
        .syspath = text(udev_device_get_syspath(node)),
        .devnode = devnode,
        .name = text(udev_device_get_sysattr_value(input, "name")),
        .phys = text(udev_device_get_sysattr_value(input, "phys")),
        .uniq = text(udev_device_get_sysattr_value(input, "uniq")),
        .bus = hexAttribute(input, "id/bustype"),
        .vendor = hexAttribute(input, "id/vendor"),
        .product = hexAttribute(input, "id/product"),
        .version = hexAttribute(input, "id/version"),
        .absCapabilities = text(udev_device_get_sysattr_value(input, "capabilities/abs")),
        .relCapabilities = text(udev_device_get_sysattr_value(input, "capabilities/rel")),
    };
}

std::vector<InputDeviceInfo> touchNodes() {
    std::vector<InputDeviceInfo> nodes;
    // The context is declared first and so released last, after the enumeration and the devices. A
    // failure to create either object gives an empty list, the same as no devices.
    UdevPointer<udev> context(udev_new());
    if (!context) return nodes;
    UdevPointer<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) return nodes;
    udev_enumerate_add_match_subsystem(enumerate.get(), "input");
    udev_enumerate_add_match_sysname(enumerate.get(), "event*");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevPointer<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // A device can be unplugged between the scan and this call; it is skipped.
        if (!device) continue;
        if (auto info = describe(device.get()); info && isTouchNode(*info))
            nodes.push_back(std::move(*info));
    }
    return nodes;
}

}  // namespace clickvane::InputDevices
