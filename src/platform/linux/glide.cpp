/*
 * Turns the movement of a scroll gesture into momentum records that shrink exponentially after the
 * lift. Movement samples collect in a ring buffer; at the lift, a speed and a frame interval are
 * taken from it and a glide is built from the two. The caller then polls deadline() and due(), and
 * each due() advances the glide by one step and stamps the record with its scheduled time, not the
 * time of the call. An end record is made only after a begin record.
 */
#include "platform/linux/glide.hpp"

#include <algorithm>
#include <cmath>

#include "platform/linux/tap_translator.hpp"

namespace clickvane {

namespace {

constexpr double shortestFrameInterval = 0.004;
constexpr double longestFrameInterval = 0.020;

/// A momentum record of the glide moving `step`, in the units the tap's scroll records use.
InputEvent momentumRecord(int64_t phase, WheelVector step, uint64_t timestamp, Point location) {
    InputEvent record;
    record.type = EventType::scrollWheel;
    record.location = location;
    record.timestamp = timestamp;
    record.setIntegerField(IntegerField::continuous, 1);
    record.setIntegerField(IntegerField::momentumPhase, phase);
    // Each axis is written twice, as fractional lines and as rounded points. With 120 units to a
    // notch, a step of 60 is 0.5 lines.
    const auto axis = [&](double units, DoubleField fixedPoint, IntegerField point) {
        const double lines = units / TapTranslator::hiResPerNotch;
        record.setDoubleField(fixedPoint, lines);
        record.setIntegerField(point, std::llround(lines * TapTranslator::pointsPerLine));
    };
    axis(step.vertical, DoubleField::fixedPointDeltaAxis1, IntegerField::pointDeltaAxis1);
    axis(step.horizontal, DoubleField::fixedPointDeltaAxis2, IntegerField::pointDeltaAxis2);
    return record;
}

}  // namespace

std::optional<Glide> Glide::afterLift(WheelVector velocity, double frameInterval) {
    const double speed = std::hypot(velocity.vertical, velocity.horizontal);
    // The negated comparisons also reject NaN, which a plain `<` would let through.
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
    // Steps are differences of the distance from the lift, so their sum follows the curve without
    // piling up error. At 1000 units/s and 10 ms frames, the first is about 9.9 units.
    const WheelVector from = travelled(velocity_, double(steps_) * frameInterval_);
    const WheelVector to = travelled(velocity_, double(steps_ + 1) * frameInterval_);
    const WheelVector step{to.vertical - from.vertical, to.horizontal - from.horizontal};
    // Both axes shrink by the same factor, so no later step could reach one unit again.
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
        // Testing for a later stamp first keeps the unsigned subtraction from wrapping. Stopping
        // at the first misfit relies on stamps that never decrease.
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
    // The oldest frame's movement came before its stamp, so it is normally left out: 12 units each
    // at 10, 20 and 30 ms with a lift at 30 ms give 24 / 0.02 = 1200 units/s. If all stamps equal
    // the lift's, the full window avoids dividing by zero.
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
    std::array<uint64_t, capacity> gaps{};
    for (size_t age = 0; age + 1 < kept; ++age)
        gaps[age] = newest(age).timestamp - newest(age + 1).timestamp;
    // There are kept - 1 gaps; an even number takes the upper middle one. Gaps of 11, 22 and 11 ms
    // give 11.
    const auto median = gaps.begin() + ptrdiff_t((kept - 1) / 2);
    std::nth_element(gaps.begin(), median, gaps.begin() + ptrdiff_t(kept - 1));
    return std::clamp(double(*median) * 1e-9, shortestFrameInterval, longestFrameInterval);
}

void Glider::lifted(uint64_t timestamp) {
    // Both measurements must come before the reset, which empties the samples. A glide still
    // running is replaced without an end record, so stop() belongs before this.
    glide_ = Glide::afterLift(lift_.at(timestamp), lift_.frameInterval(timestamp));
    lift_.reset();
    liftTimestamp_ = timestamp;
    frames_ = 0;
}

std::optional<InputEvent> Glider::stop(uint64_t timestamp, Point location) {
    const bool begun = glide_ && frames_ > 0;
    glide_.reset();
    if (!begun) return std::nullopt;
    return momentumRecord(MomentumPhase::ended, {}, timestamp, location);
}

std::optional<uint64_t> Glider::deadline() const {
    if (!glide_) return std::nullopt;
    // Counted from the lift rather than from the last record, so a late call does not delay later
    // ones.
    const double seconds = double(frames_ + 1) * glide_->frameInterval();
    return liftTimestamp_ + uint64_t(std::llround(seconds * 1e9));
}

std::optional<InputEvent> Glider::due(uint64_t now, Point location) {
    const std::optional<uint64_t> when = deadline();
    if (!when || now < *when) return std::nullopt;
    const std::optional<WheelVector> step = glide_->next();
    if (!step) return stop(*when, location);
    const int64_t phase = frames_ == 0 ? MomentumPhase::began : MomentumPhase::continued;
    ++frames_;
    return momentumRecord(phase, *step, *when, location);
}

}  // namespace clickvane
