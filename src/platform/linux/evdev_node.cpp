#include "platform/linux/evdev_node.hpp"
#include "support/clock.hpp"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <map>

namespace clickvane {

namespace {

std::optional<AxisRange> rangeOf(libevdev* device, unsigned code) {
    const input_absinfo* info = libevdev_get_abs_info(device, code);
    if (info == nullptr) return std::nullopt;
    return AxisRange{info->minimum, info->maximum};
}

/// Millimetres an axis spans by its resolution (units per millimetre); 0 when it has none.
double millimetres(libevdev* device, unsigned code) {
    const input_absinfo* info = libevdev_get_abs_info(device, code);
    if (info == nullptr || info->resolution <= 0) return 0;
    return double(info->maximum - info->minimum) / info->resolution;
}

std::vector<unsigned> propertiesOf(libevdev* evdev) {
    std::vector<unsigned> properties;
    for (unsigned property = 0; property <= INPUT_PROP_MAX; ++property) {
        if (libevdev_has_property(evdev, property) != 0) properties.push_back(property);
    }
    return properties;
}

EvdevNode::Description describe(const InputDeviceInfo& device, libevdev* evdev) {
    const auto family = InputDevices::magicMouseFamily(device.vendor, device.product);
    // The Magic Mouse's resolutions describe a surface turned sideways; its real size is known.
    const SurfaceSize surface = family ? SurfaceSize::magicMouse()
                                       : SurfaceSize{millimetres(evdev, ABS_MT_POSITION_X),
                                                     millimetres(evdev, ABS_MT_POSITION_Y)};
    return EvdevNode::Description{
        .device = device,
        .axes =
            TouchAxes{
                .x = rangeOf(evdev, ABS_MT_POSITION_X).value_or(AxisRange{}),
                .y = rangeOf(evdev, ABS_MT_POSITION_Y).value_or(AxisRange{}),
                .touchMajor = rangeOf(evdev, ABS_MT_TOUCH_MAJOR),
                .touchMinor = rangeOf(evdev, ABS_MT_TOUCH_MINOR),
                .orientation = rangeOf(evdev, ABS_MT_ORIENTATION),
                .pressure = rangeOf(evdev, ABS_MT_PRESSURE),
                .surface = surface,
            },
        .familyID = family.value_or(0),
        .isBuiltIn = InputDevices::isBuiltInBus(device.bus),
        .deviceID = InputDevices::deviceID(device),
        .properties = propertiesOf(evdev),
    };
}

input_event absEvent(uint16_t code, int32_t value) {
    input_event event{};
    event.type = EV_ABS;
    event.code = code;
    event.value = value;
    return event;
}

}  // namespace

std::shared_ptr<EvdevNode> EvdevNode::open(const InputDeviceInfo& device) {
    const int fd = ::open(device.devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    libevdev* evdev = nullptr;
    if (libevdev_new_from_fd(fd, &evdev) < 0 ||
        !libevdev_has_event_code(evdev, EV_ABS, ABS_MT_POSITION_X)) {
        libevdev_free(evdev);
        ::close(fd);
        return nullptr;
    }
    // Event times on the clock the rest of the program measures with.
    libevdev_set_clock_id(evdev, CLOCK_MONOTONIC);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        libevdev_free(evdev);
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<EvdevNode>(new EvdevNode(describe(device, evdev), fd, evdev, wakeFd));
}

EvdevNode::EvdevNode(Description description, int fd, libevdev* device, int wakeFd)
    : description_(std::move(description)),
      fd_(fd),
      device_(device),
      wakeFd_(wakeFd),
      assembler_(description_.axes) {
    // Fingers already down when the node opened start with the first frame. Empty slots are
    // loaded too: the kernel drops a new touch's values that equal the slot's previous ones, so a
    // finger landing where the slot's last finger was sends no position at all.
    for (int slot = 0; slot < libevdev_get_num_slots(device_); ++slot) {
        assembler_.push(absEvent(ABS_MT_SLOT, slot));
        for (uint16_t code :
             {ABS_MT_TRACKING_ID, ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TOUCH_MAJOR,
              ABS_MT_TOUCH_MINOR, ABS_MT_ORIENTATION, ABS_MT_PRESSURE}) {
            assembler_.push(absEvent(code, libevdev_get_slot_value(device_, unsigned(slot), code)));
        }
    }
    assembler_.push(absEvent(ABS_MT_SLOT, std::max(libevdev_get_current_slot(device_), 0)));
}

EvdevNode::~EvdevNode() {
    {
        std::lock_guard guard(control_);
        framesStarted_ = false;
        tapAttached_ = false;
        updateReader();
    }
    libevdev_free(device_);
    ::close(fd_);  // also ends a grab
    ::close(wakeFd_);
}

bool EvdevNode::startFrames() {
    std::lock_guard guard(control_);
    framesStarted_ = true;
    framesActive_.store(true);
    updateReader();
    return !lost_.load();
}

void EvdevNode::stopFrames() {
    std::lock_guard guard(control_);
    framesStarted_ = false;
    framesActive_.store(false);
    updateReader();
}

void EvdevNode::attachTap(NodeSink* sink) {
    {
        std::lock_guard guard(sinkLock_);
        sink_ = sink;
    }
    std::lock_guard guard(control_);
    tapAttached_ = true;
    updateReader();
}

void EvdevNode::detachTap(NodeSink* sink) {
    {
        std::lock_guard guard(sinkLock_);
        if (sink_ != sink) return;
        sink_ = nullptr;
    }
    std::lock_guard guard(control_);
    tapAttached_ = false;
    updateReader();
}

void EvdevNode::requestGrab(bool grab) {
    grabWanted_.store(grab);
    wake();
}

void EvdevNode::updateReader() {
    const bool wanted = (framesStarted_ || tapAttached_) && !lost_.load();
    if (wanted && reader_.joinable()) return;
    if (reader_.joinable()) {
        // Stopping, or a reader that ended by itself on a lost node.
        stopping_.store(true);
        wake();
        reader_.join();
        stopping_.store(false);
    }
    if (wanted) reader_ = std::thread([this] { readLoop(); });
}

void EvdevNode::wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void EvdevNode::readLoop() {
    pthread_setname_np(pthread_self(), "Clickvane.input");
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
    bool readable = true;
    while (readable && !stopping_.load()) {
        applyGrabRequest();
        const std::optional<uint64_t> due = sinkDeadline();
        timespec timeout{};
        if (due) {
            const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
            const uint64_t left = *due > now ? *due - now : 0;
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
        }
        if (::ppoll(fds.data(), fds.size(), due ? &timeout : nullptr, nullptr) < 0) {
            readable = errno == EINTR;
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0)
            readable = readAvailable() && (fds[0].revents & (POLLHUP | POLLNVAL)) == 0;
        // After the frames that waited: a reader that woke late must not end what a frame
        // stamped in time still continues.
        if (readable) meetDeadline();
    }
    if (grabbed_) {
        libevdev_grab(device_, LIBEVDEV_UNGRAB);
        grabbed_ = false;
    }
    if (readable) return;
    // The device went away (ENODEV, a hang-up): end quietly and say so once.
    lost_.store(true);
    std::lock_guard guard(sinkLock_);
    if (sink_ != nullptr) sink_->onLost(*this);
}

std::optional<uint64_t> EvdevNode::sinkDeadline() {
    std::lock_guard guard(sinkLock_);
    return sink_ != nullptr ? sink_->deadline() : std::nullopt;
}

void EvdevNode::meetDeadline() {
    std::lock_guard guard(sinkLock_);
    if (sink_ == nullptr) return;
    const uint64_t now = clockNanoseconds(CLOCK_MONOTONIC);
    if (const auto due = sink_->deadline(); due && *due <= now) sink_->onDeadline(*this, now);
}

bool EvdevNode::readAvailable() {
    input_event event{};
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        const int status = libevdev_next_event(device_, flags, &event);
        if (status == LIBEVDEV_READ_STATUS_SUCCESS || status == LIBEVDEV_READ_STATUS_SYNC) {
            // SYN_DROPPED comes back as a sync status: the replayed state follows it.
            flags = status == LIBEVDEV_READ_STATUS_SYNC ? LIBEVDEV_READ_FLAG_SYNC
                                                        : LIBEVDEV_READ_FLAG_NORMAL;
            if (const EvdevFrame* frame = assembler_.push(event)) deliver(*frame);
        } else if (status == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
            flags = LIBEVDEV_READ_FLAG_NORMAL;  // resynchronized; back to the stream
        } else {
            return status == -EAGAIN || status == -EINTR;
        }
    }
}

void EvdevNode::deliver(const EvdevFrame& frame) {
    const size_t count = frame.touches.size();
    // One empty frame tells that the last finger left; further ones say nothing new.
    const bool worthTelling = count > 0 || lastTouchCount_ > 0;
    lastTouchCount_ = count;
    if (worthTelling && framesActive_.load()) {
        if (MTContactCallback callback = frameCallback_.load()) {
            callback(this, frame.touches.data(), static_cast<int32_t>(count), frame.timestamp,
                     frame.frame);
        }
    }
    {
        std::lock_guard guard(sinkLock_);
        if (sink_ != nullptr)
            sink_->onFrame(*this, frame, grabbed_ && eventNanoseconds(frame.report) > grabbedAt_);
    }
    applyGrabRequest();
}

void EvdevNode::applyGrabRequest() {
    const bool wanted = grabWanted_.load();
    if (wanted == grabbed_) return;
    if (!wanted) {
        libevdev_grab(device_, LIBEVDEV_UNGRAB);
        grabbed_ = false;
        return;
    }
    // Grabbing while a button is down would hide its release from everyone who saw the press.
    if (anyButtonHeld()) return;
    const int result = libevdev_grab(device_, LIBEVDEV_GRAB);
    heldElsewhere_.store(result == -EBUSY);
    if (result == 0) {
        grabbed_ = true;
        grabbedAt_ = clockNanoseconds(CLOCK_MONOTONIC);
        return;
    }
    grabWanted_.store(false);
    std::lock_guard guard(sinkLock_);
    if (sink_ != nullptr) sink_->onGrabFailed(*this);
}

bool EvdevNode::anyButtonHeld() const {
    std::array<unsigned long,
               (KEY_MAX + 1 + sizeof(long) * CHAR_BIT - 1) / (sizeof(long) * CHAR_BIT)>
        keys{};
    if (ioctl(fd_, EVIOCGKEY(sizeof keys), keys.data()) < 0) return true;  // unknown: wait
    constexpr unsigned wordBits = sizeof(long) * CHAR_BIT;
    for (unsigned code = BTN_MOUSE; code < BTN_JOYSTICK; ++code) {
        if (((keys[code / wordBits] >> (code % wordBits)) & 1) != 0) return true;
    }
    return false;
}

namespace NodeDirectory {

namespace {

struct Directory {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<EvdevNode>> nodes;  // by the event node's syspath
};

Directory& directory() {
    static auto* instance = new Directory;  // reader threads may outlive static destruction
    return *instance;
}

}  // namespace

std::shared_ptr<EvdevNode> node(const InputDeviceInfo& device) {
    Directory& d = directory();
    std::lock_guard guard(d.lock);
    std::erase_if(d.nodes, [](const auto& entry) { return entry.second.expired(); });
    if (auto known = d.nodes[device.syspath].lock(); known && !known->isLost()) return known;
    auto opened = EvdevNode::open(device);
    if (opened) d.nodes[device.syspath] = opened;
    return opened;
}

std::vector<std::shared_ptr<EvdevNode>> openNodes() {
    Directory& d = directory();
    std::lock_guard guard(d.lock);
    std::vector<std::shared_ptr<EvdevNode>> nodes;
    for (const auto& [syspath, node] : d.nodes) {
        if (auto open = node.lock()) nodes.push_back(std::move(open));
    }
    return nodes;
}

std::vector<std::shared_ptr<EvdevNode>> touchNodes() {
    std::vector<std::shared_ptr<EvdevNode>> nodes;
    for (const InputDeviceInfo& device : InputDevices::touchNodes()) {
        if (auto opened = node(device)) nodes.push_back(std::move(opened));
    }
    return nodes;
}

}  // namespace NodeDirectory

}  // namespace clickvane
