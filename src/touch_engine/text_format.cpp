/*
 * Turns numbers into report text: single values go through std::to_chars and a stack buffer,
 * percentages through the shared format helper.
 */
#include "touch_engine/text_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace clickvane {

void appendFixed(std::string& out, double value, int decimals, bool plusSign) {
    // Tests the sign bit, so -0.0 gets no plus; to_chars writes its minus.
    if (plusSign && !std::signbit(value)) out += '+';
    // Room for every digit of the largest double and a generous fraction.
    char text[std::numeric_limits<double>::max_exponent10 + 2 + 64];
    decimals = std::clamp(decimals, 0, 64);
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, written.ptr);
}

std::string percentText(int64_t count, int64_t total, int decimals) {
    if (total == 0) return "n/a";
    // With 1 of 4 and one decimal this gives "25.0%".
    return format("{:.{}f}%", 100.0 * static_cast<double>(count) / static_cast<double>(total),
                  decimals);
}

}  // namespace clickvane
