/*
 * Turns latency measurements into running counters and log text. The delay from upstreamDelay goes
 * into record, which updates totals and maxima and returns findings that message later words;
 * summary reads the same counters. Nothing here locks, so callers sharing an instance must
 * serialise access, as TapHealthLog does.
 */
#include "core/tap_health_stats.hpp"

#include <algorithm>

#include "touch_engine/text_format.hpp"

namespace clickvane {

namespace {

// Seconds as whole milliseconds, rounded the way printf rounds.
std::string milliseconds(double seconds) {
    // Rounding can hide which side of the threshold a value was on: 0.0996 s prints as "100" yet
    // is not counted as slow.
    return format("{:.0f}", seconds * 1000);
}

}  // namespace

std::string TapHealthStats::Finding::message(std::string_view kind) const {
    const std::string ms = milliseconds(seconds);
    // The parameter `kind` hides the member, hence `this->`.
    switch (this->kind) {
        case Kind::slowHandler:
            return "SLOW in Clickvane: " + std::string(kind) + " took " + ms + " ms";
        case Kind::slowUpstream:
            return "LATE before Clickvane: " + std::string(kind) + " arrived " + ms +
                   " ms after the hardware event";
    }
    return {};
}

std::vector<TapHealthStats::Finding> TapHealthStats::record(double handler,
                                                            std::optional<double> upstream) {
    std::vector<Finding> findings;
    ++clicks;
    maxHandler = std::max(maxHandler, handler);
    if (handler >= slowThreshold) {
        ++slowHandler;
        findings.push_back(Finding::slowHandler(handler));
    }
    // An unknown delay still counts the click and its handler time, but leaves the upstream
    // maximum alone.
    if (!upstream) return findings;
    maxUpstream = std::max(maxUpstream, *upstream);
    if (*upstream >= slowThreshold) {
        ++slowUpstream;
        findings.push_back(Finding::slowUpstream(*upstream));
    }
    return findings;
}

std::string TapHealthStats::summary() const {
    return "summary: " + std::to_string(clicks) + " clicks, max handler " +
           milliseconds(maxHandler) + " ms (" + std::to_string(slowHandler) +
           " slow), max upstream " + milliseconds(maxUpstream) + " ms (" +
           std::to_string(slowUpstream) + " slow), " + std::to_string(timeouts) + " tap timeouts";
}

std::optional<double> TapHealthStats::upstreamDelay(uint64_t eventTimestamp, uint64_t nowTicks,
                                                    uint64_t nowNanos, Timebase timebase) {
    if (eventTimestamp == 0) return std::nullopt;
    // Each comparison guards an unsigned subtraction that would otherwise wrap. With an event at
    // 5,000,000,000, ticks at 4,000,000,000 and raw nanoseconds at 5,120,000,000, the second
    // branch gives 0.12 s.
    if (nowTicks >= eventTimestamp) return timebase.seconds(nowTicks - eventTimestamp);
    if (nowNanos >= eventTimestamp) return double(nowNanos - eventTimestamp) / 1e9;
    return std::nullopt;
}

}  // namespace clickvane
