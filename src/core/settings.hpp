#pragma once

// The user's settings: one plain value, copied and compared as a whole. The
// nested engine configurations keep their own defaults; nothing here
// overrides them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/gesture_action.hpp"
#include "touch_engine/click_classifier.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/gesture_recognizer.hpp"
#include "touch_engine/scroll_filter.hpp"

namespace clickvane {

/// What a click becomes when the classifier cannot tell the pressing finger's side.
enum class AmbiguousFallback { keepSystem, left, right };

/// Every case, in the order the settings screen lists them.
inline constexpr std::array<AmbiguousFallback, 3> allAmbiguousFallbacks{
    AmbiguousFallback::keepSystem, AmbiguousFallback::left, AmbiguousFallback::right};

constexpr std::string_view rawValue(AmbiguousFallback fallback) {
    switch (fallback) {
        case AmbiguousFallback::keepSystem:
            return "keepSystem";
        case AmbiguousFallback::left:
            return "left";
        case AmbiguousFallback::right:
            return "right";
    }
    return {};
}

/// The case named exactly (case-sensitive); none for any other text.
constexpr std::optional<AmbiguousFallback> ambiguousFallback(std::string_view raw) {
    for (AmbiguousFallback fallback : allAmbiguousFallbacks) {
        if (rawValue(fallback) == raw) return fallback;
    }
    return std::nullopt;
}

struct Settings {
    struct Click {
        bool enabled = true;
        AmbiguousFallback fallback = AmbiguousFallback::keepSystem;
        bool swapButtons =
            false;  // primary button on the right; sides are exchanged after deciding
        ClickClassifier::Config classifier;
        ContactTracker::Config tracker;

        bool operator==(const Click&) const = default;
    };

    struct Scroll {
        bool enabled = false;
        ScrollFilter::Config filter;

        bool operator==(const Scroll&) const = default;
    };

    struct Gestures {
        bool enabled = false;
        GestureRecognizer::Config recognizer;
        /// Keyed by the swipe's text ("3-finger swipe left"); a swipe with no entry does nothing.
        GestureActionMap actions = defaultGestureActions();

        bool operator==(const Gestures&) const = default;
    };

    struct Battery {
        bool showInMenuBar = true;
        int64_t lowThreshold = 15;      // percent; at or below it warns
        int64_t criticalThreshold = 5;  // percent; strictly below it warns

        bool operator==(const Battery&) const = default;
    };

    bool enabled = true;  // master switch
    Click click;
    Scroll scroll;
    Gestures gestures;
    Battery battery;

    bool operator==(const Settings&) const = default;
};

}  // namespace clickvane
