/*
 * Finds input nodes through sysfs, reads their events and renders them as text for failure
 * messages. Reading goes through next, which drain, until and gone build on with different ideas
 * of when to stop. They share one descriptor and the gone_ flag, so an event consumed by one call
 * is not seen by a later one.
 */
#include "evdev_node.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace vmtest {
namespace {

// A file that cannot be opened gives an empty string, so a device that vanishes during the scan
// merely fails to match.
std::string readLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// Codes without a case here keep their number, as in KEY_30, and an unlisted type gives a form
// like EV17_0.
std::string codeName(uint16_t type, uint16_t code) {
    switch (type) {
        case EV_KEY:
            switch (code) {
                case BTN_LEFT:
                    return "BTN_LEFT";
                case BTN_RIGHT:
                    return "BTN_RIGHT";
                case BTN_MIDDLE:
                    return "BTN_MIDDLE";
            }
            return "KEY_" + std::to_string(code);
        case EV_REL:
            switch (code) {
                case REL_X:
                    return "REL_X";
                case REL_Y:
                    return "REL_Y";
                case REL_WHEEL:
                    return "REL_WHEEL";
                case REL_HWHEEL:
                    return "REL_HWHEEL";
                case REL_WHEEL_HI_RES:
                    return "REL_WHEEL_HI_RES";
                case REL_HWHEEL_HI_RES:
                    return "REL_HWHEEL_HI_RES";
            }
            return "REL_" + std::to_string(code);
        case EV_ABS:
            switch (code) {
                case ABS_MT_SLOT:
                    return "ABS_MT_SLOT";
                case ABS_MT_TRACKING_ID:
                    return "ABS_MT_TRACKING_ID";
                case ABS_MT_POSITION_X:
                    return "ABS_MT_POSITION_X";
                case ABS_MT_POSITION_Y:
                    return "ABS_MT_POSITION_Y";
                case ABS_MT_TOUCH_MAJOR:
                    return "ABS_MT_TOUCH_MAJOR";
                case ABS_MT_TOUCH_MINOR:
                    return "ABS_MT_TOUCH_MINOR";
                case ABS_MT_ORIENTATION:
                    return "ABS_MT_ORIENTATION";
            }
            return "ABS_" + std::to_string(code);
        case EV_MSC:
            return "MSC_" + std::to_string(code);
        case EV_SYN:
            return "SYN_" + std::to_string(code);
    }
    return "EV" + std::to_string(type) + "_" + std::to_string(code);
}

std::string describe(const Event& e) {
    return codeName(e.type, e.code) + "=" + std::to_string(e.value);
}

std::string describe(const std::vector<Event>& events) {
    // Lets a failed comparison read "got nothing" instead of ending in a blank.
    if (events.empty()) return "nothing";
    std::string out;
    for (const Event& e : events) {
        if (!out.empty()) out += ' ';
        out += describe(e);
    }
    return out;
}

std::optional<std::string> findNode(const NodeId& id, int timeoutMs) {
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The scan comes before the deadline test, so even a timeout of 0 looks once.
    do {
        std::error_code ec;
        // With an error code a directory that cannot be listed yields no entries instead of
        // throwing, and the next round tries again.
        for (const auto& entry : fs::directory_iterator("/sys/class/input", ec)) {
            const std::string node = entry.path().filename();
            if (node.rfind("event", 0) != 0) continue;
            if (readLine(entry.path() / "device/name") != id.name) continue;
            if (readLine(entry.path() / "device/phys") != id.phys) continue;
            const std::string path = "/dev/input/" + node;
            // The sysfs entry can appear before the device file exists or may be read by this
            // user, so a match counts only once the file is readable.
            if (::access(path.c_str(), R_OK) == 0) return path;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::vector<std::string> nodesHoldingButtons(const std::string& except) {
    std::vector<std::string> holding;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", ec)) {
        const std::string path = entry.path();
        if (path == except || entry.path().filename().string().rfind("event", 0) != 0) continue;
        try {
            // The temporary node is closed again at the end of this statement, before the next
            // path is opened.
            if (!EvdevNode(path).heldButtons().empty()) holding.push_back(path);
        } catch (const std::system_error&) {
            // Gone while we looked: it holds nothing.
        }
    }
    return holding;
}

EvdevNode::EvdevNode(const std::string& path) : path_(path) {
    // Non-blocking, so that next can try a read first and wait in poll only when nothing is
    // queued.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    // Event times use the wall clock by default, which can jump; the monotonic clock makes them
    // comparable with times taken from that clock elsewhere.
    int clock = CLOCK_MONOTONIC;
    ::ioctl(fd_, EVIOCSCLOCKID, &clock);
}

EvdevNode::~EvdevNode() {
    ::close(fd_);
}

// Returns one raw event, SYN_REPORT included. An empty result means either silence for timeoutMs
// or a vanished device, and only gone_ tells the two apart.
std::optional<Event> EvdevNode::next(int timeoutMs) {
    for (;;) {
        input_event raw{};
        const ssize_t n = ::read(fd_, &raw, sizeof raw);
        if (n == sizeof raw) {
            // Seconds and microseconds become nanoseconds: 2 s and 5 us give 2000005000.
            return Event{raw.type, raw.code, raw.value,
                         static_cast<uint64_t>(raw.input_event_sec) * 1'000'000'000u +
                             static_cast<uint64_t>(raw.input_event_usec) * 1000u};
        }
        if (n < 0 && errno == ENODEV) {
            gone_ = true;
            return std::nullopt;
        }
        // Reached when no event was queued; after a wake-up the loop goes back to the read.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        if (p.revents & (POLLERR | POLLHUP)) {
            gone_ = true;
            return std::nullopt;
        }
    }
}

std::vector<Event> EvdevNode::drain(int quietMs, int firstMs) {
    std::vector<Event> events;
    // The longer wait holds until the first kept event: drain(150, 3000) allows 3 s for it, then
    // stops after 150 ms of silence. SYN events are not kept but do restart the wait.
    while (auto e = next(events.empty() ? std::max(quietMs, firstMs) : quietMs)) {
        if (e->type != EV_SYN) events.push_back(*e);
    }
    return events;
}

std::optional<Event> EvdevNode::until(const std::function<bool(const Event&)>& wanted,
                                      int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short waits bring the loop back to its deadline every 10 ms or sooner, whether the node
        // is silent or busy with unwanted events.
        auto e = next(10);
        if (e && wanted(*e)) return e;
        // A vanished device sends nothing more, so waiting out the deadline would be pointless.
        if (!e && gone_) break;
    }
    return std::nullopt;
}

bool EvdevNode::gone() {
    // With no waiting, this ends when the queue is empty or the device has gone; the events it
    // passes are discarded.
    while (next(0)) {
    }
    return gone_;
}

bool EvdevNode::grab() {
    // Fails while another open handle holds the grab. A grab obtained here lasts until the
    // descriptor is closed.
    return ::ioctl(fd_, EVIOCGRAB, 1) == 0;
}

std::vector<int> EvdevNode::heldButtons() {
    // One bit per key code, rounded up to whole words: KEY_MAX is 767, so 64-bit words need 767 /
    // 64 + 1 = 12.
    unsigned long bits[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    std::vector<int> held;
    // A failed query looks the same as no button held.
    if (::ioctl(fd_, EVIOCGKEY(sizeof bits), bits) < 0) return held;
    for (int code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
        // With 64-bit words BTN_LEFT, code 272, is bit 16 of word 4.
        if (bits[code / (8 * sizeof(unsigned long))] &
            (1ul << (code % (8 * sizeof(unsigned long))))) {
            held.push_back(code);
        }
    }
    return held;
}

}  // namespace vmtest
