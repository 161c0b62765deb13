#pragma once

// The identity of one multitouch device, as the framework describes it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "touch_engine/touch_frame.hpp"

namespace clickvane {

struct MultitouchDevice {
    uint64_t deviceID = 0;  // 0 when the framework does not report one
    int32_t familyID = 0;   // 0 when the framework does not report one
    bool isBuiltIn = false;
    SurfaceSize surface;  // sensor size in millimetres

    /// The families the Magic Mouse generations report.
    static constexpr std::array<int32_t, 2> magicMouseFamilies{112, 113};

    /// A Magic Mouse family, or else an external sensor much taller than it is wide.
    constexpr bool isMagicMouse() const {
        if (std::ranges::find(magicMouseFamilies, familyID) != magicMouseFamilies.end())
            return true;
        return !isBuiltIn && surface.width * 1.4 < surface.height;
    }

    constexpr std::string_view kind() const {
        if (isMagicMouse()) return "Magic Mouse";
        return isBuiltIn ? "Built-in trackpad" : "Trackpad";
    }

    bool operator==(const MultitouchDevice&) const = default;
};

}  // namespace clickvane

template <>
struct std::hash<clickvane::MultitouchDevice> {
    size_t operator()(const clickvane::MultitouchDevice& d) const noexcept {
        size_t h = std::hash<uint64_t>{}(d.deviceID);
        for (size_t part : {std::hash<int32_t>{}(d.familyID), std::hash<bool>{}(d.isBuiltIn),
                            std::hash<clickvane::SurfaceSize>{}(d.surface)}) {
            h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};
