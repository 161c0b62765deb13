#pragma once

// Strict reading helpers over simdjson On-Demand. Only JSON code includes this
// header: simdjson is large and slow to compile.

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "touch_engine/json/json.hpp"

namespace clickvane::json {

using Value = simdjson::ondemand::value;
using Object = simdjson::ondemand::object;
using Array = simdjson::ondemand::array;

/// Required member of an object; throws when it is missing. Keys are looked up
/// from the current position onwards, so reading them in the order they were
/// written is fastest, but any order works.
Value field(Object& object, std::string_view key);
/// Optional member; absent when missing (a null value counts as present).
std::optional<Value> optionalField(Object& object, std::string_view key);

Object asObject(Value value, std::string_view what);
Array asArray(Value value, std::string_view what);
/// 32-bit floats are read from the number's own text so they come back bit for
/// bit (narrowing a parsed double can be off by one ulp, and loses -0).
float asFloat(Value value, std::string_view what);
double asDouble(Value value, std::string_view what);
int64_t asInt64(Value value, std::string_view what);
int32_t asInt32(Value value, std::string_view what);
bool asBool(Value value, std::string_view what);
std::string_view asString(Value value, std::string_view what);

/// Fails when anything but white space follows the root value. On-Demand
/// reads objects lazily, so for a container root the check is that the text
/// ends with its closing bracket.
void expectOnlyValue(simdjson::ondemand::document& document, std::string_view text,
                     simdjson::ondemand::json_type rootType);

/// Parses `text` (padded as simdjson needs) and hands the root value to
/// `decode`; fails unless the text holds exactly one JSON value.
template <typename Decode>
auto decodeDocument(simdjson::ondemand::parser& parser, simdjson::padded_string_view text,
                    Decode&& decode) {
    simdjson::ondemand::document document;
    Value root;
    simdjson::ondemand::json_type rootType;
    auto check = [](simdjson::error_code error) {
        if (error) throw DecodeError(std::string("invalid JSON: ") + simdjson::error_message(error));
    };
    check(parser.iterate(text).get(document));
    check(document.get_value().get(root));
    check(root.type().get(rootType));
    auto result = decode(root);
    expectOnlyValue(document, text, rootType);
    return result;
}

struct Node {
    Value value;
};

/// Parses a text without padding: copies it into a padded buffer first.
template <typename T>
T fromJson(std::string_view text) {
    simdjson::ondemand::parser parser;
    simdjson::padded_string padded(text);
    return decodeDocument(parser, padded, [](Value root) { return read<T>(Node{root}); });
}

/// Reads a member with `read<T>`.
template <typename T>
T readField(Object& object, std::string_view key) {
    return read<T>(Node{field(object, key)});
}

}  // namespace clickvane::json
