#pragma once

// The plain mouse event record the event tap works on. Types and field
// identifiers keep the numbers the click and scroll logic was written
// against, so the logic reads the same whichever platform layer delivers the
// events. The record is copied on the click path: it never allocates.

#include <array>
#include <cstddef>
#include <cstdint>

namespace clickvane {

enum class EventType : uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    scrollWheel = 22,
    otherMouseDown = 25,  // the middle button and the side buttons, by button number
    otherMouseUp = 26,
    // Delivered through the tap without being asked for in its mask.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

constexpr uint32_t rawValue(EventType type) {
    return static_cast<uint32_t>(type);
}

/// The mask bit of one event type; types beyond the mask's width have none.
constexpr uint64_t eventMaskBit(EventType type) {
    return rawValue(type) < 64 ? uint64_t{1} << rawValue(type) : 0;
}

/// The button and scroll events the tap asks for. The other buttons' presses and releases are
/// only followed, so that a held middle button counts as a held button.
inline constexpr uint64_t eventTapMask =
    eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp) |
    eventMaskBit(EventType::leftMouseDragged) | eventMaskBit(EventType::rightMouseDown) |
    eventMaskBit(EventType::rightMouseUp) | eventMaskBit(EventType::rightMouseDragged) |
    eventMaskBit(EventType::scrollWheel) | eventMaskBit(EventType::otherMouseDown) |
    eventMaskBit(EventType::otherMouseUp);
static_assert(eventTapMask == 0x64000DE);

constexpr bool inEventTapMask(EventType type) {
    return (eventTapMask & eventMaskBit(type)) != 0;
}

/// Integer-valued event fields, by their platform numbers.
enum class IntegerField : uint8_t {
    clickState = 1,
    buttonNumber = 3,  // 0 left, 1 right, 2 middle, then the side buttons
    lineDeltaAxis1 = 11,
    lineDeltaAxis2 = 12,
    continuous = 88,  // 0 for a notched wheel
    pointDeltaAxis1 = 96,
    pointDeltaAxis2 = 97,
    scrollPhase = 99,
    momentumPhase = 123,
};

/// Values of the momentum-phase field; 0 marks an ordinary scroll event.
namespace MomentumPhase {
inline constexpr int64_t began = 1;
inline constexpr int64_t continued = 2;
inline constexpr int64_t ended = 3;
}  // namespace MomentumPhase

/// Fixed-point scroll deltas, read and written as 64-bit floats.
enum class DoubleField : uint8_t {
    fixedPointDeltaAxis1 = 93,
    fixedPointDeltaAxis2 = 94,
};

/// A position in global screen coordinates.
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct InputEvent {
    EventType type = EventType::leftMouseDown;
    Point location;
    uint64_t timestamp = 0;  // hardware moment, nanoseconds on the monotonic clock

    int64_t integerField(IntegerField field) const { return integers_[slot(field)]; }
    void setIntegerField(IntegerField field, int64_t value) { integers_[slot(field)] = value; }
    double doubleField(DoubleField field) const { return doubles_[slot(field)]; }
    void setDoubleField(DoubleField field, double value) { doubles_[slot(field)] = value; }

    bool operator==(const InputEvent&) const = default;

  private:
    static constexpr size_t slot(IntegerField field) {
        switch (field) {
            case IntegerField::clickState:
                return 0;
            case IntegerField::buttonNumber:
                return 1;
            case IntegerField::lineDeltaAxis1:
                return 2;
            case IntegerField::lineDeltaAxis2:
                return 3;
            case IntegerField::continuous:
                return 4;
            case IntegerField::pointDeltaAxis1:
                return 5;
            case IntegerField::pointDeltaAxis2:
                return 6;
            case IntegerField::scrollPhase:
                return 7;
            case IntegerField::momentumPhase:
                return 8;
        }
        return 0;
    }
    static constexpr size_t slot(DoubleField field) {
        return field == DoubleField::fixedPointDeltaAxis1 ? 0 : 1;
    }

    std::array<int64_t, 9> integers_{};
    std::array<double, 2> doubles_{};
};

}  // namespace clickvane
