#pragma once

// The one way report and log texts are formatted. Patterns use {fmt}'s syntax; numbers with a
// precision ("{:.2f}", "{:+.2f}") are correctly rounded, exactly as printf rounds them, so the
// texts read the same as they always did, without printf's cost on the press path.

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

namespace clickvane {

template <typename... Args>
std::string format(fmt::format_string<Args...> pattern, Args&&... args) {
    return fmt::format(pattern, std::forward<Args>(args)...);
}

/// Appends to `out`, reusing the storage it already has.
template <typename... Args>
void formatTo(std::string& out, fmt::format_string<Args...> pattern, Args&&... args) {
    fmt::format_to(std::back_inserter(out), pattern, std::forward<Args>(args)...);
}

/// 100 × count ÷ total with `decimals` decimals and a percent sign, or "n/a"
/// when there is no total.
std::string percentText(int64_t count, int64_t total, int decimals);

}  // namespace clickvane
