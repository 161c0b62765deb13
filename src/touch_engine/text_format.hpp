#pragma once

// printf-style formatting for the system's report and log texts, whose
// number formats ("%.2f", "%+.2f", "%.0f%%") are part of the text.

#include <cstdint>
#include <string>

namespace clickvane {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

/// 100 × count ÷ total with `decimals` decimals and a percent sign, or "n/a"
/// when there is no total.
std::string percentText(int64_t count, int64_t total, int decimals);

}  // namespace clickvane
