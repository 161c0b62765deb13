/*
 * Judges a scroll event by a chain of tests in which the first match wins, and returns the action
 * for the caller to apply. Momentum events branch off before the button and fingers are looked at;
 * other events pass the suppression tests before speed and acceleration count.
 */
#include "touch_engine/scroll_filter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clickvane {

namespace {

using Tracks = std::vector<const ContactTracker::Track*>;

/// The filter is a plain value evaluated for every scroll event; a buffer per
/// thread spares each evaluation an allocation without giving the value state.
Tracks& downTracksBuffer() {
    // Each call on a thread returns this same vector, so two uses must not overlap.
    thread_local Tracks buffer;
    return buffer;
}

// With no finger down this is false, so the drift test then drops the scroll.
bool someFingerMoved(const Tracks& tracks, const SurfaceSize& surface, double threshold) {
    return std::any_of(tracks.begin(), tracks.end(), [&](const ContactTracker::Track* track) {
        return track->travelFromAnchor(surface) >= threshold;
    });
}

}  // namespace

bool ScrollFilter::Config::isIdentity() const {
    return !suppressWhileButtonDown && !suppressRestingDrift && !suppressDuringSwipes &&
           speed == 1 && acceleration == 1 && momentum == 1;
}

ScrollFilter::Action ScrollFilter::evaluate(const ContactTracker& tracker, double t,
                                            bool isMomentum, bool buttonDown,
                                            bool scrollAlreadyAllowed) const {
    if (isMomentum) return evaluateMomentum();
    if (config.suppressWhileButtonDown && buttonDown) return Drop{"button down"};

    Tracks& tracks = downTracksBuffer();
    tracker.downTracks(t, tracks);

    if (config.suppressDuringSwipes) {
        // Resting fingers don't count: three down with one resting makes 2 active, which meets the
        // default minimum. Unlike the drift test, this one also stops a scroll already allowed.
        const auto active =
            std::count_if(tracks.begin(), tracks.end(),
                          [](const ContactTracker::Track* track) { return !track->isResting; });
        if (active >= config.swipeMinFingers) {
            return Drop{std::to_string(active) + " active fingers"};
        }
    }
    if (config.suppressRestingDrift && !scrollAlreadyAllowed &&
        !someFingerMoved(tracks, tracker.surface, config.startThreshold)) {
        return Drop{"resting drift"};
    }
    return speedAction();
}

ScrollFilter::Action ScrollFilter::evaluateMomentum() const {
    if (!(config.momentum > 0)) return Drop{"inertia disabled"};  // NaN switches it off too
    if (config.momentum == 1) return Pass{};
    // Exponent 1 keeps acceleration out of momentum deltas.
    return Scale{config.momentum, 1.0};
}

ScrollFilter::Action ScrollFilter::speedAction() const {
    if (config.speed == 1 && config.acceleration == 1) return Pass{};
    return Scale{config.speed, config.acceleration};
}

double ScrollFilter::scaled(double value, double factor, double exponent) {
    // Returns early because `pow` would turn 0 into 1 for exponent 0, or into infinity for a
    // negative one.
    if (value == 0) return 0;
    double magnitude = std::abs(value);
    // The power is taken of the magnitude, since a negative base with a fractional exponent gives
    // NaN. For -4, factor 0.5 and exponent 1.5: 4^1.5 = 8, the sign returns, and the result is -4.
    if (exponent != 1) magnitude = std::pow(magnitude, exponent);
    return factor * (value < 0 ? -magnitude : magnitude);
}

}  // namespace clickvane
