/*
 * Checks a text against the JSON grammar in a single forward pass and rewrites needlessly escaped
 * object keys. Both entry points run the same Scanner and differ in the callback: checkSyntax only
 * notes that an escaped key exists, while withPlainKeys collects the key positions and splices in
 * the decoded names. The decoding helpers do no checks of their own on escape digits; they rely on
 * the scan having passed first. A fault in the grammar throws DecodeError with the byte offset
 * where the scan stood.
 */
#include "touch_engine/json/validator.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "touch_engine/json/json.hpp"

namespace clickvane::json {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no hex digit, which the scanner uses to reject a malformed
// escape.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// A key string as the scanner met it: the text between its quotes.
struct KeySpan {
    size_t begin;
    size_t end;
};

/// One pass over a text by the JSON grammar, iterative so that nesting costs
/// no call stack. `onEscapedKey` sees every key that holds an escape.
template <typename OnEscapedKey>
class Scanner {
  public:
    Scanner(std::string_view text, OnEscapedKey onEscapedKey)
        : text_(text), onEscapedKey_(onEscapedKey) {}

    // Each turn of the outer loop reads one value, preceded by its key inside an object. The inner
    // loop then consumes closing brackets until a comma calls for another value or the text ends
    // at depth 0. For `[[1],2]`, after the 1 it closes the inner array, meets the comma and goes
    // round again for the 2.
    void run() {
        std::array<char, kMaxDepth> open{};  // '{' or '[' per level
        size_t depth = 0;
        bool expectKey = false;
        for (;;) {
            if (expectKey) {
                skipSpace();
                if (peek() != '"') fail("expected a key");
                ++pos_;
                string(true);
                skipSpace();
                expect(':');
            }
            // A value.
            skipSpace();
            const char c = peek();
            bool closedAtOnce = false;
            if (c == '{' || c == '[') {
                // Tested before looking inside, so a container at level 257 is refused even when
                // empty.
                if (depth == kMaxDepth) fail("nested too deeply");
                ++pos_;
                skipSpace();
                // An empty container is recognized only here, right after its opening bracket.
                // That is why a trailing comma fails: `[1,]` goes on to look for a value and
                // `{"a":1,}` for a key.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++pos_;
                    closedAtOnce = true;
                } else {
                    open[depth++] = c;
                    expectKey = c == '{';
                    continue;
                }
            }
            if (!closedAtOnce) scalar(c);
            // After a value: a separator, the end of containers, or the end.
            for (;;) {
                skipSpace();
                if (depth == 0) {
                    // Only white space may follow the outermost value, so two values in a row are
                    // refused.
                    if (pos_ != text_.size()) fail("trailing content");
                    return;
                }
                const char top = open[depth - 1];
                if (peek() == ',') {
                    ++pos_;
                    expectKey = top == '{';
                    break;
                }
                // The innermost open bracket decides which closer fits, so `[1}` fails here.
                if (peek() != (top == '{' ? '}' : ']'))
                    fail("expected ',' or the end of a container");
                ++pos_;
                --depth;
            }
        }
    }

  private:
    [[noreturn]] void fail(const char* problem) const {
        throw DecodeError("invalid JSON: " + std::string(problem) + " at offset " +
                          std::to_string(pos_));
    }

    /// The byte at the position; NUL past the end, which no rule accepts.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void expect(char c) {
        if (peek() != c) fail(c == ':' ? "expected ':'" : "unexpected character");
        ++pos_;
    }

    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    void scalar(char c) {
        if (c == '"') {
            ++pos_;
            string(false);
        } else if (c == '-' || isDigit(c)) {
            number();
        } else if (!literal("true") && !literal("false") && !literal("null")) {
            fail("expected a value");
        }
    }

    // Leaves the position alone on a mismatch, so the next word can be tried. What follows the
    // word isn't checked here: in `truex` the x fails in the step after the value.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    void number() {
        if (peek() == '-') ++pos_;
        // A leading zero ends the integer part, so in `01` the 1 is left over and is refused by
        // the step after the value.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            fail("malformed number");
        }
        if (peek() == '.') {
            ++pos_;
            if (!digits()) fail("malformed number");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) fail("malformed number");
        }
    }

    bool digits() {
        const size_t start = pos_;
        while (isDigit(peek()))
            ++pos_;
        return pos_ != start;
    }

    /// From just after the opening quote to just after the closing one.
    void string(bool isKey) {
        const size_t begin = pos_;
        bool escaped = false;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
            // negative and count as control characters.
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') break;
            if (c < 0x20) fail("control character in a string");
            if (c != '\\') continue;
            escaped = true;
            const char e = peek();
            // The escaped character is consumed along with its backslash, so an escaped quote
            // doesn't end the string and the second of two backslashes doesn't start a new escape.
            ++pos_;
            if (e == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (hexValue(peek()) < 0) fail("malformed \\u escape");
                    ++pos_;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                fail("unknown escape");
            }
        }
        // The position is past the closing quote by now, so one less makes the span end just
        // before it.
        if (isKey && escaped) onEscapedKey_(KeySpan{begin, pos_ - 1});
    }

    std::string_view text_;
    OnEscapedKey onEscapedKey_;
    size_t pos_ = 0;
};

template <typename OnEscapedKey>
void scan(std::string_view text, OnEscapedKey onEscapedKey) {
    Scanner<OnEscapedKey>(text, onEscapedKey).run();
}

// Needs four hex digits from `at` on, which the scan has already verified. For 0069 the value goes
// 0, 0, 6, then 6 * 16 + 9 = 105, the letter i.
uint32_t hex4(std::string_view text, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value * 16 + static_cast<uint32_t>(hexValue(text[at + i]));
    return value;
}

// Picks one to four bytes by the size of the code point. U+00E9 takes two: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// The key's characters when every one of them can be written without an
/// escape; none otherwise (a quote, a backslash, a control character or a
/// lone surrogate), as such a key keeps its escapes.
std::optional<std::string> plainKey(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        const char c = raw[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = raw[i++];
        if (e == '/') {
            out += '/';
            continue;
        }
        if (e != 'u') return std::nullopt;  // a quote, a backslash or a control character
        uint32_t code = hex4(raw, i);
        i += 4;
        // A low surrogate met first has no high one before it, so it stands for no character.
        if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (raw.substr(i, 2) != "\\u") return std::nullopt;
            const uint32_t low = hex4(raw, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        if (code < 0x20 || code == '"' || code == '\\') return std::nullopt;
        appendUtf8(out, code);
    }
    return out;
}

}  // namespace

Syntax checkSyntax(std::string_view text) {
    Syntax syntax;
    scan(text, [&](KeySpan) { syntax.escapedKeys = true; });
    return syntax;
}

std::string withPlainKeys(std::string_view text) {
    std::vector<KeySpan> keys;
    scan(text, [&](KeySpan key) { keys.push_back(key); });
    std::string out;
    // Enough for the result: a six-character escape shrinks to at most three bytes and a
    // twelve-character pair to four.
    out.reserve(text.size());
    size_t copied = 0;
    for (const KeySpan& key : keys) {
        const auto plain = plainKey(text.substr(key.begin, key.end - key.begin));
        // `copied` stays put, so this key goes out verbatim with the next stretch copied.
        if (!plain) continue;
        out.append(text.substr(copied, key.begin - copied)).append(*plain);
        copied = key.end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace clickvane::json
