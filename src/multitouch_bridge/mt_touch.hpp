#pragma once

// The multitouch framework's per-contact record, laid out exactly as the framework writes it, and
// its conversion to the engine's Contact.

#include <cstddef>
#include <cstdint>

#include "touch_engine/touch_frame.hpp"

namespace clickvane {

struct MTPoint {
    float x;
    float y;
};

struct MTVector {
    MTPoint position;
    MTPoint velocity;
};

/// One contact of one frame (96 bytes, 8-byte aligned, little-endian). Fields marked "not read" are
/// kept only to hold the layout.
struct MTTouch {
    int32_t frame;        // not read: the callback's own frame number is used
    double timestamp;     // not read: the callback's own timestamp is used
    int32_t pathIndex;    // contact identity over its life
    int32_t state;        // 0…7, the TouchPhase raw value
    int32_t fingerID;     // not read
    int32_t handID;       // not read
    MTVector normalized;  // position 0…1 and velocity
    float zTotal;         // total contact signal
    int32_t reserved52;   // not read
    float angle;
    float majorAxis;
    float minorAxis;
    MTVector absolute;   // sensor units, not read
    int32_t reserved84;  // not read
    int32_t reserved88;  // not read
    float zDensity;      // not read
};

static_assert(sizeof(MTTouch) == 96 && alignof(MTTouch) == 8);
static_assert(offsetof(MTTouch, frame) == 0 && offsetof(MTTouch, timestamp) == 8);
static_assert(offsetof(MTTouch, pathIndex) == 16 && offsetof(MTTouch, state) == 20);
static_assert(offsetof(MTTouch, fingerID) == 24 && offsetof(MTTouch, handID) == 28);
static_assert(offsetof(MTTouch, normalized) == 32 &&
              offsetof(MTTouch, normalized.position.y) == 36);
static_assert(offsetof(MTTouch, normalized.velocity.x) == 40 &&
              offsetof(MTTouch, normalized.velocity.y) == 44);
static_assert(offsetof(MTTouch, zTotal) == 48 && offsetof(MTTouch, reserved52) == 52);
static_assert(offsetof(MTTouch, angle) == 56 && offsetof(MTTouch, majorAxis) == 60);
static_assert(offsetof(MTTouch, minorAxis) == 64 && offsetof(MTTouch, absolute) == 68);
static_assert(offsetof(MTTouch, reserved84) == 84 && offsetof(MTTouch, reserved88) == 88);
static_assert(offsetof(MTTouch, zDensity) == 92);

/// The contact this record describes, fields copied as they are; a state outside 0…7 is
/// notTracking.
constexpr Contact toContact(const MTTouch& touch) {
    return Contact{
        .id = touch.pathIndex,
        .phase = touchPhase(touch.state).value_or(TouchPhase::notTracking),
        .x = touch.normalized.position.x,
        .y = touch.normalized.position.y,
        .vx = touch.normalized.velocity.x,
        .vy = touch.normalized.velocity.y,
        .size = touch.zTotal,
        .majorAxis = touch.majorAxis,
        .minorAxis = touch.minorAxis,
        .angle = touch.angle,
    };
}

}  // namespace clickvane
