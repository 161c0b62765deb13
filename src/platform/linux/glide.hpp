#pragma once

// Momentum after a flick ("glide"). The Magic Mouse's driver scrolls only while a finger moves, so
// the tap lets the wheel run on by itself when the scrolling finger lifts while still moving: one
// step per frame of the mouse, shrinking exponentially from the finger's speed at the lift, until a
// step would be less than one high-resolution unit. Pure: the tap measures the lift, keeps the
// time and writes the steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/input_event.hpp"

namespace clickvane {

/// High-resolution wheel units (120 to a notch), or units per second, on both axes.
struct WheelVector {
    double vertical = 0;
    double horizontal = 0;

    bool operator==(const WheelVector&) const = default;
};

class Glide {
  public:
    /// Seconds in which the glide's speed falls to 1/e, so that it travels the lift speed times
    /// this in all. The scroll views of the system the mouse was made for slow down by a factor of
    /// 0.998 every millisecond, a time constant of 0.4995 s: with the same constant a flick here
    /// glides as far as it does there.
    static constexpr double timeConstant = 0.5;
    /// Lifts slower than this (units per second) do not glide. The driver's finest step is 12
    /// units, so in the 50 ms the speed is measured over a finger that is settling rather than
    /// flicking can still show one or two steps (240 to 480 units per second); 500 (about four
    /// notches a second, 23 mm/s of finger travel) is beyond that and well below a flick, which
    /// starts at several thousand.
    static constexpr double minimumLiftSpeed = 500;

    /// The glide after a lift at `velocity`, one step every `frameInterval` seconds; none when
    /// the finger lifted slower than `minimumLiftSpeed` or the interval is not positive.
    static std::optional<Glide> afterLift(WheelVector velocity, double frameInterval);

    /// How far a glide from `velocity` has travelled `seconds` after the lift.
    static WheelVector travelled(WheelVector velocity, double seconds);

    /// The step of the next frame; none from the first step under one unit on both axes on.
    std::optional<WheelVector> next();

    double frameInterval() const { return frameInterval_; }

  private:
    Glide(WheelVector velocity, double frameInterval)
        : velocity_(velocity), frameInterval_(frameInterval) {}

    WheelVector velocity_;
    double frameInterval_;
    int64_t steps_ = 0;  // taken so far
    bool ended_ = false;
};

/// The scrolling finger's speed just before it lifts, from the high-resolution movement of the
/// frames of the last `window`. Keeps a fixed number of frames, so it never allocates.
class LiftVelocity {
  public:
    static constexpr uint64_t windowNanoseconds = 50'000'000;
    /// Frames kept: 50 ms at up to 640 frames a second. Faster frames leave a shorter window,
    /// which measures the same speed.
    static constexpr size_t capacity = 32;
    /// The frame interval assumed when the frames do not show one.
    static constexpr double defaultFrameInterval = 1.0 / 90;

    /// One frame's high-resolution movement at `timestamp` (nanoseconds, never decreasing).
    void add(uint64_t timestamp, WheelVector movement);
    /// Forgets every frame: a new touch starts from rest.
    void reset() { count_ = 0; }

    /// Units per second at `liftTimestamp`, from the frames within the window that ends there:
    /// the movement after the oldest of them over the time since it. A lone frame's movement
    /// took an unknown time, at most since the finger landed: it counts over the whole window.
    WheelVector at(uint64_t liftTimestamp) const;
    /// Seconds between the mouse's frames: the median gap between the kept frames within the
    /// window, within 4 to 20 ms; `defaultFrameInterval` when fewer than two frames are in it.
    /// The median, as frames arrive in bursts now and then (a wireless link that retries, a busy
    /// machine), and a report without a wheel step leaves a double gap.
    double frameInterval(uint64_t liftTimestamp) const;

  private:
    struct Sample {
        uint64_t timestamp = 0;
        WheelVector movement;
    };

    /// The `age`-th newest sample (0 is the newest).
    const Sample& newest(size_t age) const {
        return samples_[(next_ + capacity - 1 - age) % capacity];
    }
    /// How many of the newest samples lie within the window ending at `liftTimestamp`.
    size_t inWindow(uint64_t liftTimestamp) const;

    std::array<Sample, capacity> samples_{};
    size_t next_ = 0;   // where the next sample goes
    size_t count_ = 0;  // samples kept, at most `capacity`
};

/// One mouse's glide as its tap runs it: it follows the scroll gesture's movement, starts a glide
/// when the gesture ends with its finger's lift, and makes the momentum records the tap asks about,
/// one per frame. Times are the mouse's, nanoseconds on the monotonic clock.
class Glider {
  public:
    /// A frame of the scroll gesture moved the wheel by `movement` (before any tweak).
    void scrolled(uint64_t timestamp, WheelVector movement) { lift_.add(timestamp, movement); }
    /// The scroll gesture ended at `timestamp` because its finger lifted: a glide starts if the
    /// finger was still moving.
    void lifted(uint64_t timestamp);
    /// A finger landed, a button was pressed, a new scroll began or the tap lets the mouse go: the
    /// glide under way ends at once. Returns the record that ends its momentum phase, if one began.
    std::optional<InputEvent> stop(uint64_t timestamp, Point location);

    bool active() const { return glide_.has_value(); }
    /// When the next record is due; none without a glide.
    std::optional<uint64_t> deadline() const;
    /// The record due at `now`: the glide's next step (the first begins the momentum phase) or,
    /// once it has run out, the one that ends it. None when nothing is due.
    std::optional<InputEvent> due(uint64_t now, Point location);

  private:
    LiftVelocity lift_;
    std::optional<Glide> glide_;
    uint64_t liftTimestamp_ = 0;
    uint64_t frames_ = 0;  // records made since the lift
};

}  // namespace clickvane
