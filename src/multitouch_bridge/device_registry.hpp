#pragma once

// The system's registry of devices, seen as services that carry named properties.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clickvane {

class DeviceRegistry {
  public:
    /// A property value of a kind that is neither text nor an integer.
    struct OtherValue {
        bool operator==(const OtherValue&) const = default;
    };
    using Value = std::variant<std::string, int64_t, OtherValue>;

    class Service {
      public:
        virtual ~Service() = default;
        /// The property called exactly `name`; none when the service does not have it.
        virtual std::optional<Value> property(const std::string& name) const = 0;
    };

    virtual ~DeviceRegistry() = default;

    /// Every service of the class `className`, in the registry's order; none when the query fails.
    virtual std::optional<std::vector<std::unique_ptr<Service>>> services(
        const std::string& className) const = 0;
};

}  // namespace clickvane
