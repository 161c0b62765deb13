#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "touch_engine/contact_tracker.hpp"

namespace clickvane {

/// Decides, for one scroll event, whether to drop it, scale it or let it through,
/// from what the mouse's fingers are doing at that moment. Holds no state between
/// calls: the memory of a scroll gesture stays with the caller.
class ScrollFilter {
  public:
    struct Config {
        bool suppressWhileButtonDown = false;
        bool suppressRestingDrift = false;  // drop a scroll's start until some finger really moved
        double startThreshold = 2.0;        // mm a finger must move from where it rested
        bool suppressDuringSwipes = false;
        int64_t swipeMinFingers = 2;  // active fingers from which scrolls are dropped
        double speed = 1.0;           // factor for ordinary deltas
        double acceleration = 1.0;    // exponent on the size of ordinary deltas, before speed
        double momentum = 1.0;        // factor for momentum deltas; 0 or less turns inertia off

        /// Every event would pass unchanged, so callers may skip the filter.
        bool isIdentity() const;

        bool operator==(const Config&) const = default;
    };

    /// Discard the event.
    struct Drop {
        std::string reason;
        bool operator==(const Drop&) const = default;
    };
    /// Multiply the event's deltas as `scaled` does.
    struct Scale {
        double factor = 1;
        double pointExponent = 1;
        bool operator==(const Scale&) const = default;
    };
    /// Leave the event unchanged.
    struct Pass {
        bool operator==(const Pass&) const = default;
    };
    using Action = std::variant<Pass, Drop, Scale>;

    ScrollFilter() : ScrollFilter(Config{}) {}
    explicit ScrollFilter(Config config) : config(config) {}

    /// Takes effect with the next `evaluate`.
    Config config;

    /// `tracker` is the mouse's, `t` the present time on its clock;
    /// `scrollAlreadyAllowed`: an earlier event of this scroll passed the drift test.
    Action evaluate(const ContactTracker& tracker, double t, bool isMomentum, bool buttonDown,
                    bool scrollAlreadyAllowed) const;

    /// sign(value) × factor × |value|^exponent; 0 stays 0.
    static double scaled(double value, double factor, double exponent);

  private:
    Action evaluateMomentum() const;
    /// Speed and acceleration, once no suppression applied.
    Action speedAction() const;
};

}  // namespace clickvane
