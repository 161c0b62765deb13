#pragma once

// The one way report and log texts are formatted. Patterns use {fmt}'s syntax; numbers with a
// precision ("{:.2f}", "{:+.2f}") are correctly rounded, exactly as printf rounds them, so the
// texts read the same as they always did, without printf's cost on the press path.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace clickvane {

template <typename... Args>
std::string format(fmt::format_string<Args...> pattern, Args&&... args) {
    return fmt::format(pattern, std::forward<Args>(args)...);
}

/// Appends to `out`, reusing the storage it already has. The text is made in a buffer on the
/// stack and appended whole: through a back inserter it would go in one character at a time.
template <typename... Args>
void formatTo(std::string& out, fmt::format_string<Args...> pattern, Args&&... args) {
    fmt::memory_buffer text;
    fmt::format_to(fmt::appender(text), pattern, std::forward<Args>(args)...);
    out.append(text.data(), text.size());
}

/// Appends `value` with `decimals` (0 to 64) decimals, rounded exactly as printf's "%.*f" rounds
/// it, or with `plusSign` as "%+.*f" (a sign before every value). For texts on the press path,
/// which are built piece by piece: a number this way costs half of what a formatted pattern does.
void appendFixed(std::string& out, double value, int decimals, bool plusSign = false);

/// 100 × count ÷ total with `decimals` decimals and a percent sign, or "n/a"
/// when there is no total.
std::string percentText(int64_t count, int64_t total, int decimals);

}  // namespace clickvane
