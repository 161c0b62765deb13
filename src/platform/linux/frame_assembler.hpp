#pragma once

// Turns the event stream of one evdev multitouch node into frames: at every SYN_REPORT, one
// MTTouch record per active slot plus the frame's other events (buttons, motion, wheel, MSC) in
// the order they came. Pure: no file descriptors, no clocks, no allocation once warmed up.

#include <linux/input.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "multitouch_bridge/mt_touch.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

struct AxisRange {
    int32_t minimum = 0;
    int32_t maximum = 0;

    bool operator==(const AxisRange&) const = default;
};

/// What the assembler needs to know of a node's multitouch axes.
struct TouchAxes {
    AxisRange x;
    AxisRange y;
    std::optional<AxisRange> touchMajor;
    std::optional<AxisRange> touchMinor;
    std::optional<AxisRange> orientation;
    std::optional<AxisRange> pressure;
    SurfaceSize surface;  // millimetres the x and y ranges span
};

/// One SYN_REPORT's worth of a node. Valid until the assembler takes its next event.
struct EvdevFrame {
    double timestamp = 0;  // seconds, the SYN_REPORT's time
    int32_t frame = 0;     // counts the node's frames
    std::span<const MTTouch> touches;
    std::span<const input_event> events;  // everything but ABS and SYN, in arrival order
    input_event report{};                 // the SYN_REPORT itself
};

class FrameAssembler {
  public:
    /// Slots beyond this many are ignored (a Magic Mouse has 16).
    static constexpr int32_t maxSlots = 32;

    explicit FrameAssembler(const TouchAxes& axes);

    /// Takes the next event; returns the frame a SYN_REPORT completes, else null.
    ///
    /// SYN_DROPPED throws away the partial frame; the events that follow it (the resynchronizing
    /// state the reader replays) update the slots, and the next frame reports velocities of 0,
    /// since the interval it would span is unknown.
    const EvdevFrame* push(const input_event& event);

  private:
    struct Slot {
        int32_t trackingID = -1;  // as the events so far say
        int32_t shownID = -1;     // as the last frame reported it
        int32_t x = 0;
        int32_t y = 0;
        int32_t touchMajor = 0;
        int32_t touchMinor = 0;
        int32_t orientation = 0;
        int32_t pressure = 0;
        MTTouch last{};  // the record the last frame reported
    };

    void setSlotValue(uint16_t code, int32_t value);
    const EvdevFrame* finishFrame(const input_event& report);
    MTTouch touchOf(const Slot& slot, double timestamp, double interval) const;

    TouchAxes axes_;
    double unitsPerMillimetre_;
    std::array<Slot, maxSlots> slots_{};
    int32_t currentSlot_ = 0;
    bool resynchronized_ = true;  // no previous frame to take velocities from
    double lastTimestamp_ = 0;
    int32_t frameNumber_ = 0;

    // Two records per slot at most: the end of one touch and the start of the next.
    std::array<MTTouch, 2 * maxSlots> touches_{};
    std::vector<input_event> events_;
    bool pendingClear_ = false;  // events_ still holds the frame handed out last
    EvdevFrame frame_;
};

/// Seconds of an event's time stamp.
constexpr double eventSeconds(const input_event& event) {
    return static_cast<double>(event.input_event_sec) +
           static_cast<double>(event.input_event_usec) * 1e-6;
}

/// Nanoseconds of an event's time stamp.
constexpr uint64_t eventNanoseconds(const input_event& event) {
    return static_cast<uint64_t>(event.input_event_sec) * 1'000'000'000ULL +
           static_cast<uint64_t>(event.input_event_usec) * 1'000ULL;
}

}  // namespace clickvane
