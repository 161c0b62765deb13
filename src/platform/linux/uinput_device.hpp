#pragma once

// A virtual input device made through /dev/uinput.

#include <linux/input.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct libevdev_uinput;

namespace clickvane {

class UinputDevice {
  public:
    struct Blueprint {
        std::string name;
        std::string phys;
        uint16_t bus = BUS_VIRTUAL;
        uint16_t vendor = 0;
        uint16_t product = 0;
        uint16_t version = 0;
        std::vector<unsigned> properties;                  // INPUT_PROP_*
        std::vector<std::pair<unsigned, unsigned>> codes;  // (type, code) it can send
    };

    /// Null when /dev/uinput cannot be opened for writing or refuses the device.
    static std::unique_ptr<UinputDevice> create(const Blueprint& blueprint);
    ~UinputDevice();

    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    /// Writes the events followed by a SYN_REPORT, in one go; false when the device is gone.
    bool write(std::span<const input_event> events);

  private:
    explicit UinputDevice(libevdev_uinput* device) : device_(device) {}

    libevdev_uinput* device_;
    std::vector<input_event> buffer_;
};

/// The path of the uinput device.
inline constexpr const char* uinputPath = "/dev/uinput";

}  // namespace clickvane
