#pragma once

// Translates the button, motion and wheel events of one mouse's frames into the tap's event records
// and the tap's answers back into evdev events. Pure: the caller reads the node, calls the tap's
// callback and writes to the virtual mouse.

#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/input_event.hpp"
#include "multitouch_bridge/mt_touch.hpp"

namespace clickvane {

class TapTranslator {
  public:
    /// A scroll gesture that has no finger to follow ends after this much quiet. Slow scrolling
    /// leaves gaps of several tenths of a second between the wheel's steps.
    static constexpr uint64_t scrollQuietNanoseconds = 1'000'000'000;
    /// High-resolution wheel units in one notch (one line).
    static constexpr int32_t hiResPerNotch = 120;
    /// Points one line of scrolling moves.
    static constexpr double pointsPerLine = 10;

    /// The wheel axes a node also reports in high resolution (REL_WHEEL_HI_RES,
    /// REL_HWHEEL_HI_RES). On such an axis the notches count from another starting point than the
    /// high-resolution steps, so the movement comes from the high-resolution stream alone.
    struct HiResAxes {
        bool vertical = false;
        bool horizontal = false;
    };

    TapTranslator() = default;
    explicit TapTranslator(HiResAxes hiRes) : hiRes_(hiRes) {}

    /// One record of a frame, or a run of events that pass through as they are.
    struct Entry {
        std::optional<InputEvent> record;  // none: the events are not the tap's business
    };

    /// Splits one frame's events (everything but touches and SYN_REPORT, in arrival order) into
    /// entries, in the frame's order: a press or release of any mouse button each, the frame's
    /// motion as one drag while a button is held, the frame's wheel events as one scroll,
    /// everything else as pass-through. A scroll gesture begins with the first wheel event of a
    /// touch and follows the finger that moved; the frame in which that finger lifts (or, without a
    /// finger to follow, the first frame after the quiet time) starts with the gesture's end.
    /// `touches` are the frame's (every finger down, and the ones that just lifted); `timestamp` is
    /// the frame's, in nanoseconds.
    void decode(std::span<const input_event> events, std::span<const MTTouch> touches,
                uint64_t timestamp);
    const std::vector<Entry>& entries() const { return entries_; }

    /// What the last decoded frame did to the scroll gesture.
    struct FrameScroll {
        bool lifted = false;  // the gesture under way ended because its finger lifted
        bool began = false;   // the frame's wheel events began a gesture
        bool moved = false;   // the frame has wheel events
        // Their movement in high-resolution units, as the mouse sent it.
        int64_t vertical = 0;
        int64_t horizontal = 0;
    };
    const FrameScroll& frameScroll() const { return frameScroll_; }

    /// Appends what to write for entry `index` of the last decoded frame, given the tap's
    /// `answer` to its record: nothing when it is dropped, the original events when it is
    /// unchanged (or is a drag: motion is motion whichever button it drags) or when the entry has
    /// no record, else the answer encoded afresh. Once a scroll gesture's movement was changed,
    /// the rest of the gesture is encoded afresh too, its notches following the high-resolution
    /// steps written, so that readers of either stream scroll the same distance.
    void encode(size_t index, std::span<const input_event> events,
                const std::optional<InputEvent>& answer, std::vector<input_event>& out);

    /// Appends a scroll record's movement as high-resolution steps and the whole notches they
    /// add up to over the gesture, so that readers of either stream scroll the same distance.
    void encodeScroll(const InputEvent& answer, std::vector<input_event>& out);

    /// When the scroll gesture under way ends unless the wheel moves again; none while it
    /// follows a finger, whose lift ends it.
    std::optional<uint64_t> scrollDeadline() const;
    /// The record that ends the scroll gesture under way (and ends it).
    InputEvent endScroll(uint64_t timestamp);

    /// Appends releases of every button the written events hold down.
    void releaseHeld(std::vector<input_event>& out);

    /// Motion so far, as the location every record carries.
    Point location() const { return location_; }

  private:
    static constexpr uint16_t noEntry = 0xFFFF;

    InputEvent record(EventType type, uint64_t timestamp) const;
    void addEntry(std::optional<InputEvent> record, size_t event);
    void decodeButton(const input_event& event, size_t index, uint64_t timestamp);
    void decodeScroll(std::span<const input_event> events, std::span<const MTTouch> touches,
                      uint64_t timestamp);
    /// The scroll gesture under way is over by the time of this frame.
    bool scrollOver(std::span<const MTTouch> touches, uint64_t timestamp) const;
    void encodeButton(const InputEvent& answer, std::vector<input_event>& out);
    void writeOriginals(size_t index, std::span<const input_event> events,
                        std::vector<input_event>& out);
    void write(const input_event& event, std::vector<input_event>& out);

    HiResAxes hiRes_;
    Point location_;
    bool leftHeld_ = false;                // as the mouse reports it
    bool rightHeld_ = false;               // as the mouse reports it
    uint32_t writtenHeld_ = 0;             // bit (code − BTN_MOUSE) for each button written down
    std::optional<uint64_t> lastScroll_;   // the scroll gesture under way, by its latest event
    std::optional<int32_t> scrollFinger_;  // the touch whose lift ends it
    bool rewritingWheel_ = false;          // the gesture's wheel is being encoded afresh
    int32_t wheelRemainder_[2] = {0, 0};   // high-resolution units written, not yet a whole notch

    std::vector<Entry> entries_;
    FrameScroll frameScroll_;
    std::vector<uint16_t> entryOf_;  // per event of the frame
};

}  // namespace clickvane
