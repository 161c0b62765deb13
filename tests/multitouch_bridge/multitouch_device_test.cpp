/*
 * Checks how a MultitouchDevice derives its kind and when two devices are equal. The family number
 * decides first; failing that, being built in and the proportions of the surface do. Both tests
 * work on plain values, without a framework or manager.
 */
#include "multitouch_bridge/multitouch_device.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace clickvane {
namespace {

TEST(MultitouchDevice, ClassifiesByFamilyThenByShape) {
    struct Case {
        int32_t familyID;
        bool isBuiltIn;
        SurfaceSize surface;
        std::string_view kind;
    };
    // By shape, a mouse must be more than 1.4 times as tall as wide: 90 / 50 = 1.8 passes, 70 / 50
    // = 1.4 does not.
    const Case cases[] = {
        {112, true, {100, 60}, "Magic Mouse"},  // the family wins whatever the shape
        {113, false, {100, 60}, "Magic Mouse"},
        {0, false, {50, 90}, "Magic Mouse"},  // tall and narrow, external
        {0, true, {50, 90}, "Built-in trackpad"},
        {0, false, {50, 70}, "Trackpad"},  // exactly 1.4 times as tall is not enough
        {0, false, {160, 115}, "Trackpad"},
        {0, false, {0, 0}, "Trackpad"},  // no size reported
    };
    for (const Case& c : cases) {
        const MultitouchDevice device{
            .deviceID = 1, .familyID = c.familyID, .isBuiltIn = c.isBuiltIn, .surface = c.surface};
        EXPECT_EQ(device.kind(), c.kind) << c.familyID << " " << c.isBuiltIn << " "
                                         << c.surface.width << "x" << c.surface.height;
        EXPECT_EQ(device.isMagicMouse(), c.kind == "Magic Mouse");
    }
}

TEST(MultitouchDevice, EqualOnlyWhenEveryFieldIs) {
    const MultitouchDevice device{
        .deviceID = 9, .familyID = 112, .isBuiltIn = false, .surface = {51.52, 90.56}};
    EXPECT_EQ(std::hash<MultitouchDevice>{}(device),
              std::hash<MultitouchDevice>{}(MultitouchDevice(device)));
    // Each function alters one field of a fresh copy, so a comparison that left out that field
    // would find the two still equal.
    const std::function<void(MultitouchDevice&)> changes[] = {
        [](MultitouchDevice& d) { d.deviceID = 10; },
        [](MultitouchDevice& d) { d.familyID = 113; },
        [](MultitouchDevice& d) { d.isBuiltIn = true; },
        [](MultitouchDevice& d) { d.surface.height = 90; },
    };
    for (const auto& change : changes) {
        MultitouchDevice other = device;
        change(other);
        EXPECT_NE(other, device);
    }
}

}  // namespace
}  // namespace clickvane
