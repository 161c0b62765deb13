#include "platform/linux/frame_assembler.hpp"

#include <algorithm>
#include <numbers>

namespace clickvane {

namespace {

constexpr size_t expectedEventsPerFrame = 64;

float span(AxisRange range) {
    return static_cast<float>(std::max(range.maximum - range.minimum, 1));
}

float normalized(int32_t value, AxisRange range) {
    return std::clamp(static_cast<float>(value - range.minimum) / span(range), 0.0f, 1.0f);
}

/// Units per millimetre of the position axes, averaged over both: the contact axes are in
/// position units without saying along which axis.
double unitsPerMillimetre(const TouchAxes& axes) {
    const double across = axes.surface.width > 0 ? span(axes.x) / axes.surface.width : 1;
    const double along = axes.surface.height > 0 ? span(axes.y) / axes.surface.height : 1;
    return (across + along) / 2;
}

}  // namespace

FrameAssembler::FrameAssembler(const TouchAxes& axes)
    : axes_(axes), unitsPerMillimetre_(unitsPerMillimetre(axes)) {
    events_.reserve(expectedEventsPerFrame);
}

const EvdevFrame* FrameAssembler::push(const input_event& event) {
    if (pendingClear_) {
        events_.clear();
        pendingClear_ = false;
    }
    switch (event.type) {
        case EV_SYN:
            if (event.code == SYN_REPORT) return finishFrame(event);
            if (event.code == SYN_DROPPED) {
                events_.clear();
                resynchronized_ = true;
            }
            return nullptr;
        case EV_ABS:
            setSlotValue(event.code, event.value);
            return nullptr;
        default:
            events_.push_back(event);
            return nullptr;
    }
}

void FrameAssembler::setSlotValue(uint16_t code, int32_t value) {
    if (code == ABS_MT_SLOT) {
        currentSlot_ = value >= 0 && value < maxSlots ? value : -1;
        return;
    }
    if (currentSlot_ < 0) return;
    Slot& slot = slots_[static_cast<size_t>(currentSlot_)];
    switch (code) {
        case ABS_MT_TRACKING_ID:
            slot.trackingID = value < 0 ? -1 : value;
            return;
        case ABS_MT_POSITION_X:
            slot.x = value;
            return;
        case ABS_MT_POSITION_Y:
            slot.y = value;
            return;
        case ABS_MT_TOUCH_MAJOR:
            slot.touchMajor = value;
            return;
        case ABS_MT_TOUCH_MINOR:
            slot.touchMinor = value;
            return;
        case ABS_MT_ORIENTATION:
            slot.orientation = value;
            return;
        case ABS_MT_PRESSURE:
            slot.pressure = value;
            return;
        default:
            return;  // single-touch axes and anything else the node may send
    }
}

const EvdevFrame* FrameAssembler::finishFrame(const input_event& report) {
    const double timestamp = eventSeconds(report);
    const double interval = resynchronized_ ? 0 : timestamp - lastTimestamp_;
    size_t count = 0;
    for (Slot& slot : slots_) {
        if (slot.shownID >= 0 && slot.trackingID != slot.shownID) {
            // The finger left (or the slot was handed to a new one): one last record where it
            // was last seen.
            MTTouch& ending = touches_[count++];
            ending = slot.last;
            ending.state = rawValue(TouchPhase::breakTouch);
            ending.timestamp = timestamp;
            ending.normalized.velocity = {0, 0};
            slot.shownID = -1;
        }
        if (slot.trackingID < 0) continue;
        slot.last = touchOf(slot, timestamp, interval);
        slot.shownID = slot.trackingID;
        touches_[count++] = slot.last;
    }
    for (size_t i = 0; i < count; ++i)
        touches_[i].frame = frameNumber_;

    frame_.timestamp = timestamp;
    frame_.frame = frameNumber_;
    frame_.touches = std::span<const MTTouch>(touches_.data(), count);
    frame_.events = events_;
    frame_.report = report;
    // Cleared at the next push, so the span stays valid for the caller until then.
    pendingClear_ = true;
    lastTimestamp_ = timestamp;
    resynchronized_ = false;
    ++frameNumber_;
    return &frame_;
}

MTTouch FrameAssembler::touchOf(const Slot& slot, double timestamp, double interval) const {
    const bool isNew = slot.shownID != slot.trackingID;
    MTTouch touch{};
    touch.timestamp = timestamp;
    touch.pathIndex = slot.trackingID;
    touch.state = rawValue(isNew ? TouchPhase::makeTouch : TouchPhase::touching);
    // x grows to the right; y is 1 at the front of the mouse (the top of a trackpad), where the
    // node's y is smallest.
    touch.normalized.position = {normalized(slot.x, axes_.x), 1 - normalized(slot.y, axes_.y)};
    if (!isNew && interval > 0) {
        const auto rate = [interval](float now, float before) {
            return static_cast<float>((now - before) / interval);
        };
        touch.normalized.velocity = {
            rate(touch.normalized.position.x, slot.last.normalized.position.x),
            rate(touch.normalized.position.y, slot.last.normalized.position.y)};
    }
    if (axes_.touchMajor) {
        touch.majorAxis = static_cast<float>(slot.touchMajor / unitsPerMillimetre_);
        const int32_t minor = axes_.touchMinor ? slot.touchMinor : slot.touchMajor;
        touch.minorAxis = static_cast<float>(minor / unitsPerMillimetre_);
        // The contact's area in square centimetres: a fingertip resting lightly gives about
        // 0.5, and it grows as the finger flattens under pressure.
        touch.zTotal = touch.majorAxis * touch.minorAxis / 100;
    } else if (axes_.pressure) {
        touch.zTotal = normalized(slot.pressure, *axes_.pressure);
    }
    if (axes_.orientation && axes_.orientation->maximum > 0) {
        // Radians from the x axis: π/2 for an ellipse along y, the node's 0; its maximum is a
        // quarter turn clockwise.
        const float quarterTurns =
            static_cast<float>(slot.orientation) / static_cast<float>(axes_.orientation->maximum);
        touch.angle = std::numbers::pi_v<float> / 2 * (1 - quarterTurns);
    } else {
        touch.angle = std::numbers::pi_v<float> / 2;
    }
    return touch;
}

}  // namespace clickvane
