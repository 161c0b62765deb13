#pragma once

// Strict JSON syntax check. The On-Demand reader trusts the document's shape
// at some points (malformed input reaches undefined behaviour there), so every
// text is checked here before it is navigated.

#include <cstddef>
#include <string>
#include <string_view>

namespace clickvane::json {

/// Deeper documents are refused: no record of ours nests beyond a few levels.
inline constexpr std::size_t kMaxDepth = 256;

/// What the check learned about a valid text.
struct Syntax {
    /// Some object key holds a backslash escape.
    bool escapedKeys = false;
};

/// Checks that `text` is exactly one JSON value with optional white space
/// around it: the grammar, string escapes and control characters, and the form
/// of every number (not its range: a reader decides whether a number fits
/// where it is read). UTF-8 is left to simdjson, which checks it before
/// anything is read. Throws `DecodeError` naming the offset of the fault.
Syntax checkSyntax(std::string_view text);

/// `text` (which passed `checkSyntax`) with every key whose escapes spell only
/// characters that need none written without escapes, so keys can be matched
/// on their raw text: `{"cl\u0069ck":1}` becomes `{"click":1}`. Other keys and
/// all values are copied unchanged. Never longer than `text`.
std::string withPlainKeys(std::string_view text);

}  // namespace clickvane::json
