/*
 * Builds JSON text by appending to one string. A single flag, needsComma_, holds the punctuation
 * state: keys, values and opening brackets go through separate(), which writes a comma if one is
 * due, and each call leaves the flag right for the next. No nesting is tracked, so callers must
 * balance begin and end calls and follow each key with one value.
 */
#include "touch_engine/json/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace clickvane::json {

namespace {

template <typename Number>
void appendNumber(std::string& out, Number number) {
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(number)) {
            throw EncodeError("non-finite number has no JSON form");
        }
    }
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same number in
    // its own type, so a float 0.1 becomes 0.1 and not the longer digits of its double.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    (void)ec;  // 32 bytes hold every float, double and int64
    out.append(buffer, end);
}

bool needsEscape(char c) {
    // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed; they
    // are copied as they are.
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

void appendEscapedChar(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default: {
            const auto byte = static_cast<unsigned char>(c);
            const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

// Keys and most texts need no escaping at all: they are copied in runs
// rather than character by character, which matters on the recording path.
void appendEscaped(std::string& out, std::string_view text) {
    out.push_back('"');
    for (auto run = text.begin(); run != text.end();) {
        auto special = std::find_if(run, text.end(), needsEscape);
        out.append(run, special);
        if (special == text.end()) break;
        appendEscapedChar(out, *special);
        run = special + 1;
    }
    out.push_back('"');
}

}  // namespace

void Writer::separate() {
    if (needsComma_) out_.push_back(',');
    needsComma_ = true;
}

void Writer::beginObject() {
    separate();
    out_.push_back('{');
    needsComma_ = false;
}

void Writer::endObject() {
    out_.push_back('}');
    // One flag serves all depths because a container just closed is itself an element, so whatever
    // follows it in its parent needs a comma.
    needsComma_ = true;
}

void Writer::beginArray() {
    separate();
    out_.push_back('[');
    needsComma_ = false;
}

void Writer::endArray() {
    out_.push_back(']');
    needsComma_ = true;
}

void Writer::key(std::string_view name) {
    separate();
    appendEscaped(out_, name);
    out_.push_back(':');
    // The value comes straight after the colon, so its separate() must not write a comma.
    needsComma_ = false;
}

void Writer::value(float number) {
    separate();
    appendNumber(out_, number);
}

void Writer::value(double number) {
    separate();
    appendNumber(out_, number);
}

void Writer::value(int64_t number) {
    separate();
    appendNumber(out_, number);
}

void Writer::value(uint64_t number) {
    separate();
    appendNumber(out_, number);
}

void Writer::value(bool flag) {
    separate();
    raw(flag ? "true" : "false");
}

void Writer::value(std::string_view text) {
    separate();
    appendEscaped(out_, text);
}

// Resets the flag with the text; otherwise the next document would begin with a comma.
void Writer::clear() {
    out_.clear();
    needsComma_ = false;
}

}  // namespace clickvane::json
