/*
 * Watches the fingers that are down and not resting, and reports a swipe once their common centre
 * has moved far enough along one axis. Every change of the finger set restarts the time and centre
 * that movement is measured from, and only later frames with the same set can fire. The fired flag
 * then silences the touch until a finger joins or the attempt is reset.
 */
#include "touch_engine/gesture_recognizer.hpp"

#include <algorithm>
#include <cmath>

namespace clickvane {

namespace {

/// Mean position of the tracks in mm; only called with at least one track.
GestureRecognizer::Point centroid(const std::vector<const ContactTracker::Track*>& tracks,
                                  const SurfaceSize& surface) {
    GestureRecognizer::Point sum;
    for (const ContactTracker::Track* track : tracks) {
        sum.x += static_cast<double>(track->latest.x) * surface.width;
        sum.y += static_cast<double>(track->latest.y) * surface.height;
    }
    const double n = static_cast<double>(tracks.size());
    return {sum.x / n, sum.y / n};
}

}  // namespace

std::string SwipeGesture::description() const {
    return std::to_string(fingers) + "-finger swipe " + std::string(rawValue(direction));
}

std::optional<SwipeGesture> GestureRecognizer::update(const ContactTracker& tracker, double t,
                                                      bool buttonDown) {
    tracker.downTracks(t, moving_);
    std::erase_if(moving_, [](const ContactTracker::Track* track) { return track->isResting; });
    ids_.clear();
    for (const ContactTracker::Track* track : moving_)
        ids_.push_back(track->id);
    // `downTracks` orders by x, which changes as fingers cross; both the comparison and
    // `std::includes` below need ascending ids.
    std::sort(ids_.begin(), ids_.end());

    if (buttonDown || ids_.empty()) {
        reset();
        return std::nullopt;
    }

    if (ids_ != candidateIDs_) {
        // Lifting fingers keeps a fired swipe quiet; a new finger starts afresh.
        const bool added =
            !std::includes(candidateIDs_.begin(), candidateIDs_.end(), ids_.begin(), ids_.end());
        // After a swipe by {1, 2, 3}, going to {1, 2} stays quiet, while {1, 2, 4} may fire again.
        if (added) fired_ = false;
        candidateIDs_.swap(ids_);
        startTime_ = t;
        startCentroid_ = centroid(moving_, tracker.surface);
        return std::nullopt;
    }

    const auto fingers = static_cast<int64_t>(ids_.size());
    if (fired_ || fingers < config.minFingers || fingers > config.maxFingers) return std::nullopt;
    // Too slow: the attempt stays dead until the finger set changes.
    if (t - startTime_ > config.maxDuration) return std::nullopt;

    auto direction = directionTo(centroid(moving_, tracker.surface));
    if (!direction) return std::nullopt;
    fired_ = true;
    return SwipeGesture{fingers, *direction};
}

std::optional<SwipeDirection> GestureRecognizer::directionTo(const Point& centre) const {
    const double dx = centre.x - startCentroid_.x;
    const double dy = centre.y - startCentroid_.y;
    const double ax = std::abs(dx);
    const double ay = std::abs(dy);
    // With the default limits, 20 mm right and 10 mm up is a right swipe, since 20 >= 12 and 20 >=
    // 10 * 1.8. At 20 and 15 mm neither axis dominates, so there is no direction yet and a later
    // frame may still give one.
    if (ax >= config.minDistance && ax >= ay * config.axisRatio) {
        return dx > 0 ? SwipeDirection::right : SwipeDirection::left;
    }
    if (ay >= config.minDistance && ay >= ax * config.axisRatio) {
        return dy > 0 ? SwipeDirection::up : SwipeDirection::down;
    }
    return std::nullopt;
}

void GestureRecognizer::reset() {
    candidateIDs_.clear();
    fired_ = false;
}

}  // namespace clickvane
