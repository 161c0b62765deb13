/*
 * Runs one sequence of device events through UdevHotplugMonitor::concerns and checks the answer to
 * each. The steps share one set of known syspaths, so an answer depends on the steps before it and
 * the order of the rows is part of the test.
 */
#include "platform/linux/udev_hotplug_monitor.hpp"

#include <gtest/gtest.h>

namespace clickvane {
namespace {

// The default phys is that of an ordinary device. The node named ours has the same vendor and
// product as the mouse, so only its syspath and phys set it apart.
InputDeviceInfo touchNode(std::string syspath, uint16_t vendor, uint16_t product,
                          std::string phys = "00:1a:7d:da:71:13") {
    InputDeviceInfo info;
    info.syspath = std::move(syspath);
    info.phys = std::move(phys);
    info.vendor = vendor;
    info.product = product;
    info.absCapabilities = "273800000000000";
    return info;
}

TEST(UdevHotplugMonitorTest, EnumeratesAgainForTouchNodesComingGoingAndMiceChanging) {
    const InputDeviceInfo mouse = touchNode("/sys/event5", 0x004C, 0x0269);
    const InputDeviceInfo trackpad = touchNode("/sys/event6", 0x05AC, 0x0265);
    const InputDeviceInfo ours = touchNode("/sys/event7", 0x004C, 0x0269, "clickvane/mouse");
    struct Step {
        const char* action;
        std::string syspath;
        // Empty in the remove steps, where the answer has to come from the syspath and the known
        // set.
        std::optional<InputDeviceInfo> node;
        bool concerns;
    };
    const Step steps[] = {
        {"add", mouse.syspath, mouse, true},
        {"add", mouse.syspath, mouse, false},    // known already
        {"add", ours.syspath, ours, false},      // our own virtual device
        {"change", mouse.syspath, mouse, true},  // the access to it changed
        {"change", trackpad.syspath, trackpad, false},
        {"change", ours.syspath, ours, false},
        {"bind", mouse.syspath, mouse, false},
        {"remove", mouse.syspath, std::nullopt, true},
        {"remove", mouse.syspath, std::nullopt, false},
        {"change", mouse.syspath, mouse, true},  // a mouse present at start, first seen changing
        {"remove", mouse.syspath, std::nullopt, true},
    };
    // Must outlive the loop: with a fresh set per step, the second add would look just like the
    // first, yet the two expect different answers.
    std::set<std::string> known;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.action) + " " + step.syspath);
        EXPECT_EQ(UdevHotplugMonitor::concerns(step.action, step.syspath, step.node, known),
                  step.concerns);
    }
}

}  // namespace
}  // namespace clickvane
