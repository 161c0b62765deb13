// The event tap's scroll handling: it follows each continuous scroll gesture through its phases,
// lets the host's scroll filter drop, scale or pass its events, and keeps the phases applications
// see consistent when the start of a gesture was dropped.

#include <cmath>
#include <limits>
#include <variant>

#include "core/event_tap_controller.hpp"
#include "touch_engine/text_format.hpp"

namespace clickvane {

namespace {

namespace ScrollPhase {
constexpr int64_t began = 1;
constexpr int64_t changed = 2;
constexpr int64_t ended = 4;
constexpr int64_t cancelled = 8;
constexpr int64_t mayBegin = 128;
}  // namespace ScrollPhase

/// Rounds halves away from zero; what does not fit saturates, and NaN scrolls nothing.
int64_t roundedDelta(double value) {
    constexpr double limit = 0x1p63;  // exactly 2^63: one past int64's largest value
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded >= limit) return std::numeric_limits<int64_t>::max();
    if (rounded < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

void scaleAxis(InputEvent& event, DoubleField fixedPoint, IntegerField point, IntegerField line,
               double factor, double exponent) {
    event.setDoubleField(fixedPoint,
                         ScrollFilter::scaled(event.doubleField(fixedPoint), factor, exponent));
    event.setIntegerField(point, roundedDelta(ScrollFilter::scaled(
                                     double(event.integerField(point)), factor, exponent)));
    // Lines are whole steps of a wheel: acceleration never applies to them.
    event.setIntegerField(
        line, roundedDelta(ScrollFilter::scaled(double(event.integerField(line)), factor, 1)));
}

}  // namespace

void EventTapController::scale(InputEvent& event, double factor, double exponent) {
    scaleAxis(event, DoubleField::fixedPointDeltaAxis1, IntegerField::pointDeltaAxis1,
              IntegerField::lineDeltaAxis1, factor, exponent);
    scaleAxis(event, DoubleField::fixedPointDeltaAxis2, IntegerField::pointDeltaAxis2,
              IntegerField::lineDeltaAxis2, factor, exponent);
}

std::optional<InputEvent> EventTapController::handleScroll(InputEvent event) {
    const bool isMomentum = event.integerField(IntegerField::momentumPhase) != 0;
    {
        std::lock_guard guard(lock_);
        // Linux mice have no momentum of their own: every momentum event is the glide the
        // platform's tap makes up after a flick, and that is a scroll tweak like the others.
        if (!options_.modify || !options_.scroll)
            return isMomentum ? std::nullopt : std::optional(event);
    }
    if (event.integerField(IntegerField::momentumPhase) == MomentumPhase::began)
        glide_ = GlideState{.start = event.timestamp};
    std::optional<InputEvent> delivered = tweakScroll(event);
    if (isMomentum) followGlide(event, delivered);
    return delivered;
}

std::optional<InputEvent> EventTapController::tweakScroll(InputEvent event) {
    if (host_.scrollConfigIsIdentity()) return event;
    if (event.integerField(IntegerField::continuous) == 0) return event;  // a notched wheel

    const int64_t phase = event.integerField(IntegerField::scrollPhase);
    const bool isMomentum = event.integerField(IntegerField::momentumPhase) != 0;
    ScrollGestureState& gesture = scrollGesture_;

    if (!isMomentum && (phase == ScrollPhase::mayBegin || phase == ScrollPhase::began)) {
        // A may-begin that went through counts only for the began that directly follows it.
        gesture.passedMayBegin =
            phase == ScrollPhase::began && gesture.inGesture && gesture.passedMayBegin;
        gesture.fromMouse = host_.eventIsFromMouse();
        gesture.inGesture = true;
        gesture.allowed = false;
    }
    if (!gesture.fromMouse) return event;  // neither a trackpad's gesture nor its inertia

    if (isMomentum) {
        if (!gesture.allowed) return std::nullopt;  // inertia of a gesture that never scrolled
        return filterScroll(event, true);
    }
    switch (phase) {
        case ScrollPhase::ended:
        case ScrollPhase::cancelled:
            // Endings are never filtered: applications that saw the start must see an end.
            gesture.inGesture = false;
            if (gesture.allowed) return event;
            if (!gesture.passedMayBegin) return std::nullopt;
            event.setIntegerField(IntegerField::scrollPhase, ScrollPhase::cancelled);
            return event;
        case ScrollPhase::mayBegin:
            gesture.passedMayBegin = true;
            return event;
        default:
            return filterScroll(event, false);
    }
}

std::optional<InputEvent> EventTapController::filterScroll(InputEvent event, bool isMomentum) {
    ScrollGestureState& gesture = scrollGesture_;
    const ScrollFilter::Action action =
        host_.evaluateScroll(isMomentum, !heldButtons_.empty(), gesture.allowed);
    if (const auto* drop = std::get_if<ScrollFilter::Drop>(&action)) {
        if (isMomentum && !glide_.dropped) {
            glide_.dropped = true;
            host_.log(format("glide dropped: {}", drop->reason));
        }
        return std::nullopt;
    }

    if (!isMomentum && !gesture.allowed) {
        // The first event that gets through starts the gesture for applications.
        if (event.integerField(IntegerField::scrollPhase) == ScrollPhase::changed) {
            event.setIntegerField(IntegerField::scrollPhase, ScrollPhase::began);
        }
        gesture.allowed = true;
    }
    if (const auto* scale = std::get_if<ScrollFilter::Scale>(&action)) {
        EventTapController::scale(event, scale->factor, scale->pointExponent);
    }
    return event;
}

void EventTapController::followGlide(const InputEvent& event,
                                     const std::optional<InputEvent>& delivered) {
    if (delivered) {
        glide_.lines += std::hypot(delivered->doubleField(DoubleField::fixedPointDeltaAxis1),
                                   delivered->doubleField(DoubleField::fixedPointDeltaAxis2));
    }
    if (event.integerField(IntegerField::momentumPhase) != MomentumPhase::ended) return;
    if (glide_.start && glide_.lines > 0 && event.timestamp >= *glide_.start) {
        const double seconds = double(event.timestamp - *glide_.start) * 1e-9;
        host_.log(format("glide: {:.2f} s, {:.1f} lines", seconds, glide_.lines));
    }
    glide_ = GlideState{};
}

}  // namespace clickvane
