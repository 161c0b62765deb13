#include "platform/linux/input_devices.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>

#include "multitouch_bridge/multitouch_manager.hpp"
#include "platform/linux/evdev_multitouch.hpp"

namespace clickvane {
namespace {

TEST(InputDevicesTest, ReadsCapabilityBitmapsWordByWord) {
    // The Magic Mouse's ABS bitmap: slot, contact axes, orientation, position, tracking id.
    const std::string magicMouse = "273800000000000";
    EXPECT_TRUE(InputDevices::hasCapability(magicMouse, ABS_MT_POSITION_X));
    EXPECT_TRUE(InputDevices::hasCapability(magicMouse, ABS_MT_SLOT));
    EXPECT_FALSE(InputDevices::hasCapability(magicMouse, ABS_X));
    EXPECT_FALSE(InputDevices::hasCapability(magicMouse, ABS_MT_PRESSURE));
    EXPECT_FALSE(InputDevices::hasCapability("3", ABS_MT_POSITION_X));
    EXPECT_FALSE(InputDevices::hasCapability("", 0));
    EXPECT_FALSE(InputDevices::hasCapability("zz", 0));
    EXPECT_TRUE(InputDevices::hasCapability("1 0 0\n", 2 * sizeof(long) * 8));
}

InputDeviceInfo nodeWith(std::string phys, std::string absCapabilities) {
    InputDeviceInfo info;
    info.phys = std::move(phys);
    info.absCapabilities = std::move(absCapabilities);
    return info;
}

TEST(InputDevicesTest, TouchNodesAreMultitouchAndNotOurOwn) {
    EXPECT_TRUE(InputDevices::isTouchNode(nodeWith("00:1a:7d:da:71:13", "273800000000000")));
    EXPECT_FALSE(
        InputDevices::isTouchNode(nodeWith("clickvane/00:1a:7d:da:71:13", "273800000000000")));
    EXPECT_FALSE(InputDevices::isTouchNode(nodeWith("00:1a:7d:da:71:13", "0")));
}

TEST(InputDevicesTest, KnowsEveryMagicMouseAndNothingElse) {
    struct Row {
        uint16_t vendor;
        uint16_t product;
        std::optional<int32_t> family;
    };
    const Row rows[] = {
        {0x05AC, 0x030D, 112},           // the first generation
        {0x004C, 0x0269, 113},           // the second, over Bluetooth
        {0x05AC, 0x0269, 113},           // and over USB
        {0x004C, 0x0323, 113},           // the USB-C model, over Bluetooth
        {0x05AC, 0x0323, 113},           // and over USB
        {0x004C, 0x030D, std::nullopt},  // the first generation only ever has Apple's USB id
        {0x05AC, 0x030E, std::nullopt},  // Magic Trackpads, bound by the same driver
        {0x004C, 0x0265, std::nullopt}, {0x05AC, 0x0324, std::nullopt},
        {0x046D, 0x0323, std::nullopt},  // another maker's product numbers mean nothing here
    };
    for (const Row& row : rows) {
        EXPECT_EQ(InputDevices::magicMouseFamily(row.vendor, row.product), row.family)
            << row.vendor << ":" << row.product;
    }
    EXPECT_TRUE(InputDevices::isBuiltInBus(BUS_I2C));
    EXPECT_FALSE(InputDevices::isBuiltInBus(BUS_BLUETOOTH));
}

TEST(InputDevicesTest, DeviceIdFollowsTheDeviceNotItsNode) {
    InputDeviceInfo first;
    first.syspath = "/sys/a/event5";
    first.devnode = "/dev/input/event5";
    first.name = "Magic Mouse 2";
    first.phys = "host";
    first.uniq = "d0:a6:37:00:00:01";
    first.bus = BUS_BLUETOOTH;
    first.vendor = 0x004C;
    first.product = 0x0269;
    InputDeviceInfo reconnected = first;
    reconnected.syspath = "/sys/b/event9";
    reconnected.devnode = "/dev/input/event9";
    InputDeviceInfo other = first;
    other.uniq = "d0:a6:37:00:00:02";
    EXPECT_EQ(InputDevices::deviceID(first), InputDevices::deviceID(reconnected));
    EXPECT_NE(InputDevices::deviceID(first), InputDevices::deviceID(other));
    EXPECT_NE(InputDevices::deviceID(first), 0u);
    // Without an address, where it is plugged in tells devices apart.
    first.uniq.clear();
    other.uniq.clear();
    other.phys = "usb-0000:00:14.0-2/input0";
    EXPECT_NE(InputDevices::deviceID(first), InputDevices::deviceID(other));
}

TEST(EvdevMultitouchTest, IsTheSharedManagersDefaultAndListsWhatCanBeRead) {
    // Linked in, the evdev functions back the shared manager without configuring it.
    const MTAPI api = evdevMultitouchBackend().loadAPI();
    EXPECT_EQ(api.createList, evdevMTAPI().createList);
    auto& manager = MultitouchManager::shared();
    // Bound to the system path of the original framework instead, this would throw.
    EXPECT_NO_THROW(manager.start([](MultitouchDevice, TouchFrame) {}, nullptr));
    // Without input devices here, nothing is listed, and nothing fails.
    for (const auto& device : manager.devices())
        EXPECT_NE(device.deviceID, 0u);
    manager.stop();
}

}  // namespace
}  // namespace clickvane
