#pragma once

// The value types in which the whole system speaks about touches.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace clickvane {

/// Per-contact state, numbered as the multitouch sensor reports it.
enum class TouchPhase : int32_t {
    notTracking = 0,
    startInRange = 1,
    hoverInRange = 2,
    makeTouch = 3,
    touching = 4,
    breakTouch = 5,
    lingerInRange = 6,
    outOfRange = 7,
};

constexpr int32_t rawValue(TouchPhase phase) {
    return static_cast<int32_t>(phase);
}

/// The phase with this raw value; none outside 0…7.
constexpr std::optional<TouchPhase> touchPhase(int32_t raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<TouchPhase>(raw);
}

/// True while the finger is pressed onto the surface.
constexpr bool isDown(TouchPhase phase) {
    return phase == TouchPhase::makeTouch || phase == TouchPhase::touching;
}

enum class Side { left, right };

constexpr Side opposite(Side side) {
    return side == Side::left ? Side::right : Side::left;
}

constexpr std::string_view rawValue(Side side) {
    return side == Side::left ? "left" : "right";
}

/// The side named exactly "left" or "right"; none for any other text.
constexpr std::optional<Side> side(std::string_view raw) {
    if (raw == "left") return Side::left;
    if (raw == "right") return Side::right;
    return std::nullopt;
}

/// Physical size of a touch sensor, in millimetres.
struct SurfaceSize {
    double width = 0;   // across the surface (x)
    double height = 0;  // along the surface (y)

    /// Used when no device has told its own size.
    static constexpr SurfaceSize magicMouse() { return {51.52, 90.56}; }

    bool operator==(const SurfaceSize&) const = default;
};

/// One contact in one frame. Positions are normalized to 0…1.
struct Contact {
    int32_t id = 0;  // stays the same for one finger from its first frame to its last
    TouchPhase phase = TouchPhase::notTracking;
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
    float size = 0;  // total contact signal; grows as the finger flattens under pressure
    float majorAxis = 0;
    float minorAxis = 0;
    float angle = 0;

    float area() const { return majorAxis * minorAxis; }

    bool operator==(const Contact&) const = default;
};

/// One report of one touch device.
struct TouchFrame {
    double timestamp = 0;  // seconds on the sensor's clock
    int32_t frame = 0;
    std::vector<Contact> contacts;

    bool operator==(const TouchFrame&) const = default;
};

}  // namespace clickvane

template <>
struct std::hash<clickvane::SurfaceSize> {
    size_t operator()(const clickvane::SurfaceSize& s) const noexcept {
        size_t h = std::hash<double>{}(s.width);
        return h ^ (std::hash<double>{}(s.height) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
