#pragma once

// Running latency counters of the event tap, and the measurement arithmetic behind them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clickvane {

/// Converts clock ticks to nanoseconds: ns = ticks × numer / denom. Our tick clock counts
/// nanoseconds, so it is 1/1 here; other tick sources state their own.
struct Timebase {
    uint32_t numer = 1;
    uint32_t denom = 1;

    double seconds(uint64_t ticks) const { return double(ticks) * numer / denom / 1e9; }

    bool operator==(const Timebase&) const = default;
};

struct TapHealthStats {
    /// What one measurement revealed.
    struct Finding {
        enum class Kind { slowHandler, slowUpstream };

        Kind kind = Kind::slowHandler;
        double seconds = 0;

        static Finding slowHandler(double seconds) { return {Kind::slowHandler, seconds}; }
        static Finding slowUpstream(double seconds) { return {Kind::slowUpstream, seconds}; }

        /// The log line's text for an event of `kind` ("left down", "right up", ...).
        std::string message(std::string_view kind) const;

        bool operator==(const Finding&) const = default;
    };

    /// Handling or upstream delays of at least this many seconds count as slow.
    static constexpr double slowThreshold = 0.1;

    int64_t clicks = 0;        // button events measured
    int64_t slowHandler = 0;   // events whose handling took at least slowThreshold
    int64_t slowUpstream = 0;  // events that reached the tap at least slowThreshold late
    int64_t timeouts = 0;      // times the tap was switched off for a slow callback
    double maxHandler = 0;     // seconds
    double maxUpstream = 0;    // seconds

    /// Counts one button event that took `handler` seconds to handle and reached the tap
    /// `upstream` seconds after the hardware event (none when unknown). Returns what was slow,
    /// a slow handler before a slow upstream.
    std::vector<Finding> record(double handler, std::optional<double> upstream);

    void recordTimeout() { ++timeouts; }

    /// The periodic summary line's text.
    std::string summary() const;

    /// Seconds between an event's own timestamp and the moment the tap saw it. Event timestamps
    /// come in ticks or in nanoseconds of the raw clock, so ticks are tried first; none when the
    /// event has no timestamp or it lies after both clocks.
    static std::optional<double> upstreamDelay(uint64_t eventTimestamp, uint64_t nowTicks,
                                               uint64_t nowNanos, Timebase timebase);

    bool operator==(const TapHealthStats&) const = default;
};

}  // namespace clickvane
