/*
 * Builds a kernel input device from a blueprint and feeds it events. The libevdev description
 * lives only while the device is being made; from then on the uinput descriptor carries the
 * events, and the destructor removes the device before closing it. Each write sends one complete
 * frame, with the closing report added here.
 */
#include "platform/linux/uinput_device.hpp"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace clickvane {

std::unique_ptr<UinputDevice> UinputDevice::create(const Blueprint& blueprint) {
    libevdev* description = libevdev_new();
    if (description == nullptr) return nullptr;
    libevdev_set_name(description, blueprint.name.c_str());
    libevdev_set_phys(description, blueprint.phys.c_str());
    libevdev_set_id_bustype(description, blueprint.bus);
    libevdev_set_id_vendor(description, blueprint.vendor);
    libevdev_set_id_product(description, blueprint.product);
    libevdev_set_id_version(description, blueprint.version);
    for (unsigned property : blueprint.properties)
        libevdev_enable_property(description, property);
    for (const auto& [type, code] : blueprint.codes)
        libevdev_enable_event_code(description, type, code, nullptr);
    libevdev_uinput* device = nullptr;
    const int fd = ::open(uinputPath, O_WRONLY | O_CLOEXEC);
    // libevdev never hands the physical path to uinput: set it on the descriptor first.
    if (fd >= 0 && !blueprint.phys.empty()) ::ioctl(fd, UI_SET_PHYS, blueprint.phys.c_str());
    // A failed open becomes a negative errno, the form libevdev reports too, so one check covers
    // both. It is taken before libevdev_free, which could change errno.
    const int status =
        fd < 0 ? -errno : libevdev_uinput_create_from_device(description, fd, &device);
    libevdev_free(description);
    if (status != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<UinputDevice>(new UinputDevice(device));
}

UinputDevice::~UinputDevice() {
    // The descriptor was ours, so libevdev leaves it open.
    const int fd = libevdev_uinput_get_fd(device_);
    // Destroying frees device_, so the descriptor is fetched before; it is closed after, because
    // libevdev still needs it to remove the device.
    libevdev_uinput_destroy(device_);
    ::close(fd);
}

bool UinputDevice::write(std::span<const input_event> events) {
    buffer_.assign(events.begin(), events.end());
    input_event report{};
    report.type = EV_SYN;
    report.code = SYN_REPORT;
    buffer_.push_back(report);
    const auto* bytes = reinterpret_cast<const char*>(buffer_.data());
    size_t remaining = buffer_.size() * sizeof(input_event);
    const int fd = libevdev_uinput_get_fd(device_);
    while (remaining > 0) {
        const ssize_t written = ::write(fd, bytes, remaining);
        // A signal that came before anything was written is no failure.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // A short write goes on where it stopped: of 48 bytes with 24 written, the last 24 follow.
        bytes += written;
        remaining -= size_t(written);
    }
    return true;
}

}  // namespace clickvane
