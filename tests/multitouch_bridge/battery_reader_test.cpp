/*
 * Checks which registry services the battery reader accepts as a mouse and what it takes from
 * them. Each case hands FakeRegistry a list of property maps, or a failed query, and compares the
 * reader's result with the expected battery. magicMouse builds a map that qualifies, and the cases
 * alter one or two properties of it, so a different result can be traced to that change.
 */
#include "multitouch_bridge/battery_reader.hpp"

#include <gtest/gtest.h>

#include <map>

namespace clickvane {
namespace {

using Properties = std::map<std::string, DeviceRegistry::Value>;

class FakeRegistry : public DeviceRegistry {
  public:
    // nullopt makes the query itself fail, which is distinct from an empty list, where the query
    // works and finds nothing.
    explicit FakeRegistry(std::optional<std::vector<Properties>> services)
        : services_(std::move(services)) {}

    std::optional<std::vector<std::unique_ptr<Service>>> services(
        const std::string& className) const override {
        if (!services_) return std::nullopt;
        std::vector<std::unique_ptr<Service>> found;
        // Only this class name yields the services, so a reader asking for another would find no
        // mouse and fail the cases that expect one.
        if (className != "AppleDeviceManagementHIDEventService") return found;
        for (const Properties& properties : *services_)
            found.push_back(std::make_unique<FakeService>(properties));
        return found;
    }

  private:
    struct FakeService : Service {
        // In the initialiser the inner name is the parameter, which is moved into the member of
        // the same name. Each service thus owns its properties and does not depend on the
        // registry's lifetime.
        explicit FakeService(Properties properties) : properties(std::move(properties)) {}
        // The value is handed over whatever its type, so the cases with a wrong type reach the
        // reader unchanged.
        std::optional<Value> property(const std::string& name) const override {
            const auto found = properties.find(name);
            if (found == properties.end()) return std::nullopt;
            return found->second;
        }
        Properties properties;
    };

    std::optional<std::vector<Properties>> services_;
};

// A Magic Mouse reporting everything, changed by `changes`; a null value removes the property.
Properties magicMouse(
    int64_t percent,
    const std::map<std::string, std::optional<DeviceRegistry::Value>>& changes = {}) {
    Properties properties{
        {"Accessory Category", std::string("Mouse")},
        {"VendorID", int64_t{76}},
        {"BatteryPercent", percent},
        {"BatteryStatusFlags", int64_t{3}},
        {"DeviceAddress", std::string("aa-bb-cc-dd-ee-ff")},
    };
    for (const auto& [name, value] : changes) {
        if (value) {
            properties[name] = *value;
        } else {
            // Erasing the entry makes property() return nullopt, as for a property the device
            // never reported.
            properties.erase(name);
        }
    }
    return properties;
}

TEST(BatteryReader, FindsTheFirstQualifyingService) {
    const MouseBattery full{.percent = 80, .statusFlags = 3, .address = "aa-bb-cc-dd-ee-ff"};
    const DeviceRegistry::OtherValue other;
    struct Case {
        const char* name;
        std::optional<std::vector<Properties>> services;
        std::optional<MouseBattery> expected;
    };
    // Category, vendor and percent must each be present with the right type, or the service is
    // passed over: text "80" is skipped and the search goes on to the mouse at 55. Flags and
    // address are optional and fall back to 0 and nullopt. With mice at 80 and 20 the result is
    // 80, so order decides and not the lower charge.
    const Case cases[] = {
        {"query fails", std::nullopt, std::nullopt},
        {"no services", std::vector<Properties>{}, std::nullopt},
        {"a Magic Mouse", std::vector{magicMouse(80)}, full},
        {"a keyboard",
         std::vector{magicMouse(80, {{"Accessory Category", std::string("Keyboard")}})},
         std::nullopt},
        {"category in lower case",
         std::vector{magicMouse(80, {{"Accessory Category", std::string("mouse")}})}, std::nullopt},
        {"category not text", std::vector{magicMouse(80, {{"Accessory Category", int64_t{1}}})},
         std::nullopt},
        {"no category", std::vector{magicMouse(80, {{"Accessory Category", std::nullopt}})},
         std::nullopt},
        {"another maker", std::vector{magicMouse(80, {{"VendorID", int64_t{1133}}})}, std::nullopt},
        {"vendor as text", std::vector{magicMouse(80, {{"VendorID", std::string("76")}})},
         std::nullopt},
        {"no percent", std::vector{magicMouse(80, {{"BatteryPercent", std::nullopt}})},
         std::nullopt},
        {"percent as text, then a good one",
         std::vector{magicMouse(80, {{"BatteryPercent", std::string("80")}}), magicMouse(55)},
         MouseBattery{.percent = 55, .statusFlags = 3, .address = "aa-bb-cc-dd-ee-ff"}},
        {"no flags, no address",
         std::vector{magicMouse(
             80, {{"BatteryStatusFlags", std::nullopt}, {"DeviceAddress", std::nullopt}})},
         MouseBattery{.percent = 80, .statusFlags = 0, .address = std::nullopt}},
        {"flags and address of other kinds",
         std::vector{
             magicMouse(80, {{"BatteryStatusFlags", std::string("3")}, {"DeviceAddress", other}})},
         MouseBattery{.percent = 80, .statusFlags = 0, .address = std::nullopt}},
        {"two mice, the first wins", std::vector{magicMouse(80), magicMouse(20)}, full},
    };
    for (const Case& c : cases) {
        // The case name is printed on a mismatch, and the remaining cases still run.
        EXPECT_EQ(BatteryReader::read(FakeRegistry(c.services)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace clickvane
