#pragma once

// One mouse's share of an event tap: follows the buttons, motion and wheel of the mouse's frames,
// asks the tap about each record and says what the mouse's virtual mouse must write. The caller
// reads the node, keeps the tap's callbacks one at a time and writes; once its buffers have grown,
// a frame allocates nothing.

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/input_event.hpp"
#include "platform/linux/tap_translator.hpp"

namespace clickvane {

class TapMouse {
  public:
    /// The tap's answer to one record: what to deliver in its place; none drops it. A tap that is
    /// not asking answers with the record itself.
    using Ask = std::function<std::optional<InputEvent>(const InputEvent&)>;

    /// `forwards`: the mouse's events are re-emitted through a virtual mouse (an active tap);
    /// else the tap only listens and nothing is ever written.
    TapMouse(bool forwards, Ask ask) : forwards_(forwards), ask_(std::move(ask)) {}

    /// What to write for one frame's events (everything but touches and SYN_REPORT), stamped
    /// `timestamp` nanoseconds. `grabbed`: the frame reached nobody else; a frame that reached
    /// everyone is only followed. While the tap is off, nothing stays held down.
    std::span<const input_event> frame(std::span<const input_event> events, uint64_t timestamp,
                                       bool grabbed, bool enabled);

    /// When `onDeadline` is due, in nanoseconds: at once when the tap was switched off, else
    /// when the scroll gesture under way ends unless the wheel moves again.
    std::optional<uint64_t> deadline(bool enabled) const;
    /// Lets go of what a switched-off tap holds down and ends a quiet scroll gesture; returns
    /// what to write.
    std::span<const input_event> onDeadline(uint64_t now, bool enabled);

    /// Releases of every button the virtual mouse holds.
    std::span<const input_event> releaseHeld();

  private:
    void follow(bool enabled);

    const bool forwards_;
    const Ask ask_;
    TapTranslator translator_;
    bool wasEnabled_ = false;
    std::vector<input_event> output_;
};

}  // namespace clickvane
