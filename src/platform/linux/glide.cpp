#include "platform/linux/glide.hpp"

#include <algorithm>
#include <cmath>

namespace clickvane {

namespace {

constexpr double shortestFrameInterval = 0.004;
constexpr double longestFrameInterval = 0.020;

}  // namespace

std::optional<Glide> Glide::afterLift(WheelVector velocity, double frameInterval) {
    const double speed = std::hypot(velocity.vertical, velocity.horizontal);
    if (!(speed >= minimumLiftSpeed) || !(frameInterval > 0)) return std::nullopt;
    return Glide(velocity, frameInterval);
}

WheelVector Glide::travelled(WheelVector velocity, double seconds) {
    // The integral of v·e^(−t/τ) from the lift: v·τ·(1 − e^(−t/τ)).
    const double share = -std::expm1(-seconds / timeConstant) * timeConstant;
    return {velocity.vertical * share, velocity.horizontal * share};
}

std::optional<WheelVector> Glide::next() {
    if (ended_) return std::nullopt;
    const WheelVector from = travelled(velocity_, double(steps_) * frameInterval_);
    const WheelVector to = travelled(velocity_, double(steps_ + 1) * frameInterval_);
    const WheelVector step{to.vertical - from.vertical, to.horizontal - from.horizontal};
    if (std::fabs(step.vertical) < 1 && std::fabs(step.horizontal) < 1) {
        ended_ = true;
        return std::nullopt;
    }
    ++steps_;
    return step;
}

void LiftVelocity::add(uint64_t timestamp, WheelVector movement) {
    samples_[next_] = {timestamp, movement};
    next_ = (next_ + 1) % capacity;
    count_ = std::min(count_ + 1, capacity);
}

size_t LiftVelocity::inWindow(uint64_t liftTimestamp) const {
    size_t kept = 0;
    while (kept < count_) {
        const uint64_t timestamp = newest(kept).timestamp;
        // A frame stamped after the lift is not the lift's; one older than the window is history.
        if (timestamp > liftTimestamp || liftTimestamp - timestamp >= windowNanoseconds) break;
        ++kept;
    }
    return kept;
}

WheelVector LiftVelocity::at(uint64_t liftTimestamp) const {
    const size_t kept = inWindow(liftTimestamp);
    if (kept == 0) return {};
    const Sample& oldest = newest(kept - 1);
    const bool lone = kept == 1 || oldest.timestamp == liftTimestamp;
    WheelVector sum = lone ? oldest.movement : WheelVector{};
    for (size_t age = 0; age + 1 < kept; ++age) {
        sum.vertical += newest(age).movement.vertical;
        sum.horizontal += newest(age).movement.horizontal;
    }
    const double seconds =
        double(lone ? windowNanoseconds : liftTimestamp - oldest.timestamp) * 1e-9;
    return {sum.vertical / seconds, sum.horizontal / seconds};
}

double LiftVelocity::frameInterval(uint64_t liftTimestamp) const {
    const size_t kept = inWindow(liftTimestamp);
    if (kept < 2) return defaultFrameInterval;
    uint64_t shortest = windowNanoseconds;
    for (size_t age = 0; age + 1 < kept; ++age)
        shortest = std::min(shortest, newest(age).timestamp - newest(age + 1).timestamp);
    return std::clamp(double(shortest) * 1e-9, shortestFrameInterval, longestFrameInterval);
}

}  // namespace clickvane
