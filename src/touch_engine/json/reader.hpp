#pragma once

// Strict reading helpers over simdjson On-Demand. Only JSON code includes this
// header: simdjson is large and slow to compile.

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "touch_engine/json/json.hpp"
#include "touch_engine/json/plain_number.hpp"

namespace clickvane::json {

using Value = simdjson::ondemand::value;
using Object = simdjson::ondemand::object;
using Array = simdjson::ondemand::array;

struct Node {
    Value value;
};

/// `field` past a member it did not find next in order (`error`).
Value fieldNotNext(Object& object, std::string_view key, simdjson::error_code error);

/// Required member of an object; throws when it is missing. Keys are looked up
/// from the current position onwards, in one pass when they are read in the
/// order they were written, but any order works. Keys are matched on their raw
/// text, which `checked` made equal to their meaning for every plain key.
/// Inline, so that each lookup compares with a constant key.
[[gnu::always_inline]] inline Value field(Object& object, std::string_view key) {
    Value value;
    const auto error = object.find_field(key).get(value);
    if (error) [[unlikely]]
        return fieldNotNext(object, key, error);
    return value;
}
/// Optional member; absent when missing (a null value counts as present).
std::optional<Value> optionalField(Object& object, std::string_view key);
/// Optional member; absent when missing or null.
std::optional<Value> presentField(Object& object, std::string_view key);

/// Throws `DecodeError` saying "what: problem".
[[noreturn]] void fail(std::string_view what, std::string_view problem);

// Inline like `field` and the number readers below: a recording holds
// millions of values, and a call for each costs more than reading them.

[[gnu::always_inline]] inline Object asObject(Value value, std::string_view what) {
    Object object;
    if (value.get_object().get(object)) [[unlikely]]
        fail(what, "expected an object");
    return object;
}

[[gnu::always_inline]] inline Array asArray(Value value, std::string_view what) {
    Array array;
    if (value.get_array().get(array)) [[unlikely]]
        fail(what, "expected an array");
    return array;
}

/// The long way for a number's token: any JSON form, read from its own text,
/// and the errors worded. A number beyond the type's range fails; one too
/// small for it takes the nearest value, a zero of its sign.
float floatFromToken(std::string_view token, std::string_view what);
double doubleFromToken(std::string_view token, std::string_view what);
int64_t int64FromToken(std::string_view token, std::string_view what);
uint64_t uint64FromToken(std::string_view token, std::string_view what);

// Numbers in the plain form take the quick road, inline; other forms ("3e1",
// "30.0" for an integer, more digits than fit), the rare float next to a tie
// that the quick road cannot tell, and values that are no numbers take the
// long way.

/// The number `value` holds: `quick` of its plain form when it tells one, else
/// `slow` of its token.
template <auto quick, auto slow>
[[gnu::always_inline]] inline auto readNumber(Value value, std::string_view what) {
    const std::string_view token = value.raw_json_token();
    if (auto number = plain::read(token)) {
        if (auto result = quick(*number)) return *result;
    }
    return slow(token, what);
}

/// 32-bit floats are read from the number's own text so they come back bit for
/// bit (narrowing a parsed double can be off by one ulp, and loses -0).
[[gnu::always_inline]] inline float asFloat(Value value, std::string_view what) {
    return readNumber<plain::toFloat, floatFromToken>(value, what);
}

[[gnu::always_inline]] inline double asDouble(Value value, std::string_view what) {
    return readNumber<plain::toDouble, doubleFromToken>(value, what);
}

/// Integers accept any number that is whole and in range, in any form ("30",
/// "30.0", "3e1").
[[gnu::always_inline]] inline int64_t asInt64(Value value, std::string_view what) {
    return readNumber<plain::toInt64, int64FromToken>(value, what);
}

[[gnu::always_inline]] inline int32_t asInt32(Value value, std::string_view what) {
    const int64_t number = asInt64(value, what);
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) [[unlikely]] {
        fail(what, "integer out of 32-bit range");
    }
    return static_cast<int32_t>(number);
}

uint64_t asUInt64(Value value, std::string_view what);
bool asBool(Value value, std::string_view what);
std::string_view asString(Value value, std::string_view what);

/// Throws the error, if any, as invalid JSON.
void check(simdjson::error_code error);

/// `text` without a leading UTF-8 byte-order mark, which some editors write.
std::string_view withoutByteOrderMark(std::string_view text);

/// The text On-Demand may navigate: `text` once it passed the syntax check,
/// or, when some key in it is escaped, a copy in `copy` with those keys
/// written plainly, so every key can be matched on its raw text. Throws
/// `DecodeError` for a text that is not exactly one JSON value.
simdjson::padded_string_view checked(simdjson::padded_string_view text,
                                     simdjson::padded_string& copy);

/// Parses `text` (padded as simdjson needs), whose root must be an object or
/// an array, hands the root value to `decode` and returns what it returns;
/// fails unless the text holds exactly that one value. The parser is reused
/// so that parsing many texts does not allocate.
template <typename Decode>
auto decodeDocument(simdjson::ondemand::parser& parser, simdjson::padded_string_view text,
                    Decode&& decode) {
    simdjson::padded_string copy;
    simdjson::ondemand::document document;
    check(parser.iterate(checked(text, copy)).get(document));
    Value root;
    check(document.get_value().get(root));
    return decode(root);
}

/// A text holding a single value of any kind, scalars included: On-Demand
/// only hands out scalar roots through its own getters, so the text is read
/// as the one element of an array.
template <typename T>
T fromJson(std::string_view text) {
    text = withoutByteOrderMark(text);
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append("[").append(text).append("]");
    simdjson::ondemand::parser parser;
    simdjson::padded_string padded(wrapped);
    return decodeDocument(parser, padded, [](Value root) {
        Array array = asArray(root, "document");
        auto element = array.begin();
        if (element == array.end()) throw DecodeError("invalid JSON: empty document");
        Value value;
        check((*element).get(value));
        T result = read<T>(Node{value});
        if (++element != array.end()) throw DecodeError("invalid JSON: trailing content");
        return result;
    });
}

/// Replaces `target` with `readValue(member, key)` when the member is present
/// and not null; leaves it alone otherwise.
template <typename T, typename Read>
void readIfPresent(Object& object, std::string_view key, T& target, Read readValue) {
    if (auto value = presentField(object, key)) target = readValue(*value, key);
}

/// Reads a member with `read<T>`.
template <typename T>
T readField(Object& object, std::string_view key) {
    return read<T>(Node{field(object, key)});
}

}  // namespace clickvane::json
