#pragma once

// Building evdev event sequences by hand, as the Magic Mouse driver sends them.

#include <linux/input.h>

#include <cstdint>
#include <vector>

namespace clickvane::testing {

inline input_event event(uint16_t type, uint16_t code, int32_t value, uint64_t microseconds = 0) {
    input_event e{};
    e.input_event_sec = static_cast<decltype(e.input_event_sec)>(microseconds / 1'000'000);
    e.input_event_usec = static_cast<decltype(e.input_event_usec)>(microseconds % 1'000'000);
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

inline input_event abs(uint16_t code, int32_t value) {
    return event(EV_ABS, code, value);
}
inline input_event rel(uint16_t code, int32_t value) {
    return event(EV_REL, code, value);
}
inline input_event key(uint16_t code, int32_t value) {
    return event(EV_KEY, code, value);
}
inline input_event report(uint64_t microseconds) {
    return event(EV_SYN, SYN_REPORT, 0, microseconds);
}

/// Type, code and value, the parts a reader of the node sees.
struct Written {
    uint16_t type;
    uint16_t code;
    int32_t value;

    bool operator==(const Written&) const = default;
};

inline std::vector<Written> written(const std::vector<input_event>& events) {
    std::vector<Written> out;
    for (const auto& e : events)
        out.push_back({e.type, e.code, e.value});
    return out;
}

}  // namespace clickvane::testing
