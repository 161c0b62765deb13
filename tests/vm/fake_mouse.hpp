#pragma once

// A mouse made with uhid: the kernel binds its real driver to it (hid-magicmouse for the two Magic
// Mouse generations, hid-generic for the plain devices), so what comes out of its event node is
// exactly what the driver makes of the reports written here.

#include <linux/uhid.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "evdev_node.hpp"

namespace vmtest {

enum class Kind { magicMouse1, magicMouse2, genericMouse, genericKeyboard };

std::string kindName(Kind kind);
/// The evdev name the kernel gives the device's input node.
std::string evdevName(Kind kind);
/// The fake's input node.
NodeId nodeId(Kind kind);

/// One finger on the shell, in the driver's position units (x right, y towards the palm).
struct Touch {
    enum class State { starts, touching, lifted };
    int id = 0;
    int x = 0;
    int y = 0;
    State state = State::touching;
    bool firm = true;  // size the driver counts as a touch that presses
};

/// One report of the mouse: the switch, the mouse's own left/right guess and its fingers.
struct MouseReport {
    bool left = false;
    bool right = false;
    int dx = 0;
    int dy = 0;
    std::vector<Touch> touches;
};

class FakeMouse {
  public:
    /// Creates the device; waits until the driver has bound it (for a Magic Mouse, switched to
    /// multitouch mode) and takes reports.
    /// `uniq` is the mouse's address; `batteryPercent` gives it a battery the host can query.
    FakeMouse(Kind kind, std::string uniq, std::optional<int> batteryPercent = std::nullopt);
    ~FakeMouse();

    FakeMouse(const FakeMouse&) = delete;
    FakeMouse& operator=(const FakeMouse&) = delete;

    Kind kind() const { return kind_; }

    /// Writes one report; returns the monotonic time of the write, in nanoseconds.
    uint64_t send(const MouseReport& report);
    /// A raw report, as is.
    void sendRaw(const std::vector<uint8_t>& bytes);
    /// Unplugs the device (its nodes disappear); `plug` creates it again.
    void unplug();
    void plug();

    /// The multitouch switch request the driver sent during probe, if any.
    std::vector<uint8_t> modeSwitch() const;

  private:
    void create();
    /// Waits for the kernel's "bind" event of this fake's HID device on `uevents`.
    bool waitForBind(int uevents, int timeoutMs) const;
    void answerKernel();
    void write(const void* event, size_t size);
    void answer(const uhid_event& reply);
    std::vector<uint8_t> encode(const MouseReport& report);

    const Kind kind_;
    const std::string uniq_;
    const std::optional<int> batteryPercent_;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<uint8_t> modeSwitch_;
    uint32_t timestamp_ = 0;
};

}  // namespace vmtest
