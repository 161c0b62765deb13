/*
 * Puts a plain mouse at 80 percent beside a Magic Mouse at 57 and checks that the single reading
 * taken through sysfs carries the second one's charge and address. Both fakes stay plugged in
 * until the function returns.
 */
#include "battery_check.hpp"

#include "check.hpp"
#include "multitouch_bridge/battery_reader.hpp"
#include "platform/linux/sysfs_device_registry.hpp"

namespace vmtest {

bool checkBattery(Kind kind) {
    Check check("10", kindName(kind));
    // The kind's digit completes the address: generation 2 gives 03:02, distinct from the plain
    // mouse's 03:10.
    const std::string address = "aa:bb:cc:00:03:0" + kindName(kind);
    FakeMouse plain(Kind::genericMouse, "aa:bb:cc:00:03:10", 80);
    FakeMouse magic(kind, address, 57);
    if (!check.expect("the Magic Mouse's input node", findNode(nodeId(kind)).has_value()))
        return check.report();

    const auto battery = clickvane::BatteryReader::read(clickvane::SysfsDeviceRegistry());
    if (check.expect("a battery reading", battery.has_value())) {
        check.expect("the charge: expected 57, got " + std::to_string(battery->percent),
                     battery->percent == 57);
        check.expect(
            "the address: expected " + address + ", got " + battery->address.value_or("none"),
            battery->address == address);
    }
    return check.report();
}

}  // namespace vmtest
