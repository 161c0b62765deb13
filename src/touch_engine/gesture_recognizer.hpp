#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "touch_engine/contact_tracker.hpp"

namespace clickvane {

/// Up is towards increasing contact y, right towards increasing x.
enum class SwipeDirection { left, right, up, down };

/// Every direction, in the order the settings screen lists them.
inline constexpr std::array<SwipeDirection, 4> allSwipeDirections{
    SwipeDirection::left, SwipeDirection::right, SwipeDirection::up, SwipeDirection::down};

constexpr std::string_view rawValue(SwipeDirection direction) {
    switch (direction) {
        case SwipeDirection::left:
            return "left";
        case SwipeDirection::right:
            return "right";
        case SwipeDirection::up:
            return "up";
        case SwipeDirection::down:
            return "down";
    }
    return {};
}

/// The direction named exactly (case-sensitive); none for any other text.
constexpr std::optional<SwipeDirection> swipeDirection(std::string_view raw) {
    for (SwipeDirection direction : allSwipeDirections) {
        if (rawValue(direction) == raw) return direction;
    }
    return std::nullopt;
}

/// A recognised swipe.
struct SwipeGesture {
    int64_t fingers = 0;
    SwipeDirection direction = SwipeDirection::left;

    /// "3-finger swipe left": the key users bind actions to, so it must never change.
    std::string description() const;

    bool operator==(const SwipeGesture&) const = default;
};

/// Reports a swipe when a group of moving fingers travels far and fast enough
/// in one clear direction; at most one per touch. Resting fingers are ignored.
class GestureRecognizer {
  public:
    struct Config {
        int64_t minFingers = 2;
        int64_t maxFingers = 3;     // below minFingers, nothing is ever recognised
        double minDistance = 12.0;  // mm the fingers' centre travels along the axis
        double maxDuration = 0.6;   // s after the finger set formed
        double axisRatio = 1.8;     // travel along the axis over travel across it

        bool operator==(const Config&) const = default;
    };

    /// A position on the surface in millimetres.
    struct Point {
        double x = 0;
        double y = 0;

        bool operator==(const Point&) const = default;
    };

    GestureRecognizer() : GestureRecognizer(Config{}) {}
    explicit GestureRecognizer(Config config) : config(config) {}

    /// Replaceable at any time; takes effect with the next `update`.
    Config config;

    /// Called once per frame, after `tracker` has taken the frame of time `t`.
    std::optional<SwipeGesture> update(const ContactTracker& tracker, double t, bool buttonDown);
    /// Forgets the current attempt; the start time and centre are kept.
    void reset();

    /// The moving fingers of the current attempt, ascending.
    const std::vector<int32_t>& candidateIDs() const { return candidateIDs_; }
    double startTime() const { return startTime_; }
    Point startCentroid() const { return startCentroid_; }
    bool fired() const { return fired_; }

  private:
    /// The clear direction from the start centre to `centre`, if it went far enough.
    std::optional<SwipeDirection> directionTo(const Point& centre) const;

    std::vector<int32_t> candidateIDs_;
    double startTime_ = 0;
    Point startCentroid_;
    bool fired_ = false;

    // Reused every frame so steady-state updates do not allocate.
    std::vector<const ContactTracker::Track*> moving_;
    std::vector<int32_t> ids_;
};

}  // namespace clickvane

template <>
struct std::hash<clickvane::SwipeGesture> {
    size_t operator()(const clickvane::SwipeGesture& g) const noexcept {
        size_t h = std::hash<int64_t>{}(g.fingers);
        return h ^ (std::hash<int>{}(static_cast<int>(g.direction)) + 0x9e3779b97f4a7c15ULL +
                    (h << 6) + (h >> 2));
    }
};
