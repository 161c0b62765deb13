#pragma once

// One mouse's share of an event tap: follows the buttons, motion and wheel of the mouse's frames,
// asks the tap about each record and says what the mouse's virtual mouse must write. After a flick
// it lets the wheel glide on, one momentum record per frame, until it runs out or anything touches
// the mouse. The caller reads the node, keeps the tap's callbacks one at a time and writes; once
// its buffers have grown, a frame allocates nothing.

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/input_event.hpp"
#include "platform/linux/glide.hpp"
#include "platform/linux/tap_translator.hpp"

namespace clickvane {

class TapMouse {
  public:
    /// The tap's answer to one record: what to deliver in its place; none drops it. A tap that is
    /// not asking answers with the record itself.
    using Ask = std::function<std::optional<InputEvent>(const InputEvent&)>;

    /// `forwards`: the mouse's events are re-emitted through a virtual mouse (an active tap);
    /// else the tap only listens and nothing is ever written. `hiRes`: the wheel axes the mouse
    /// also reports in high resolution.
    TapMouse(bool forwards, Ask ask, TapTranslator::HiResAxes hiRes = {})
        : forwards_(forwards), ask_(std::move(ask)), translator_(hiRes) {}

    /// What to write for one frame's events (everything but touches and SYN_REPORT) and touches,
    /// stamped `timestamp` nanoseconds. `grabbed`: the frame reached nobody else; a frame that
    /// reached everyone is only followed. While the tap is off, nothing stays held down. A finger
    /// landing, a button pressed or a new scroll ends the glide before the frame is asked about.
    std::span<const input_event> frame(std::span<const input_event> events,
                                       std::span<const MTTouch> touches, uint64_t timestamp,
                                       bool grabbed, bool enabled);

    /// When `onDeadline` is due, in nanoseconds: at once when the tap was switched off, else
    /// when the glide's next step is due or the scroll gesture under way ends unless the wheel
    /// moves again, whichever comes first.
    std::optional<uint64_t> deadline(bool enabled) const;
    /// Lets go of what a switched-off tap holds down (its glide too), ends a quiet scroll gesture
    /// and takes the glide's step that is due; returns what to write.
    std::span<const input_event> onDeadline(uint64_t now, bool enabled);

    /// The mouse is gone: its glide ends. The end moves nothing, so there is nothing to write.
    void unplugged(uint64_t now);

    /// Releases of every button the virtual mouse holds.
    std::span<const input_event> releaseHeld();

  private:
    void follow(bool enabled, uint64_t now);
    /// Ends the glide under way, if one is.
    void stopGlide(uint64_t timestamp);
    /// Asks the tap about one of the glide's records and appends what its answer moves; a
    /// record the tap drops ends the glide.
    void writeMomentum(const InputEvent& record);

    const bool forwards_;
    const Ask ask_;
    TapTranslator translator_;
    Glider glider_;
    bool wasEnabled_ = false;
    std::vector<input_event> output_;
};

}  // namespace clickvane
