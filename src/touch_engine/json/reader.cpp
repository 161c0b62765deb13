#include "touch_engine/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace clickvane::json {

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view problem) {
    throw DecodeError(std::string(what) + ": " + std::string(problem));
}

/// A JSON number starts with a digit or a minus and a digit; this also keeps
/// out the "inf" and "nan" that from_chars would accept.
bool startsLikeNumber(std::string_view token) {
    const size_t first = !token.empty() && token[0] == '-' ? 1 : 0;
    return token.size() > first && token[first] >= '0' && token[first] <= '9';
}

// The type is checked on the token itself: asking the value for its type
// first costs a tenth of a recording's parse.
template <typename Number>
Number parseNumberText(Value& value, std::string_view what) {
    std::string_view token = value.raw_json_token();
    if (!startsLikeNumber(token)) fail(what, "expected a number");
    Number number{};
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (ec == std::errc::result_out_of_range) fail(what, "number out of range");
    if (ec != std::errc() || !std::isfinite(number)) fail(what, "expected a number");
    for (const char* p = end; p != token.data() + token.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') fail(what, "expected a number");
    }
    return number;
}

}  // namespace

void check(simdjson::error_code error) {
    if (error) throw DecodeError(std::string("invalid JSON: ") + simdjson::error_message(error));
}

void expectEnd(simdjson::ondemand::document& document) {
    document.rewind();
    std::string_view whole;
    check(document.raw_json().get(whole));
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
        throw DecodeError("invalid JSON: trailing content");
    }
}

Value field(Object& object, std::string_view key) {
    Value value;
    auto error = object.find_field_unordered(key).get(value);
    if (error == simdjson::NO_SUCH_FIELD) fail(key, "missing key");
    if (error) fail(key, simdjson::error_message(error));
    return value;
}

std::optional<Value> optionalField(Object& object, std::string_view key) {
    Value value;
    auto error = object.find_field_unordered(key).get(value);
    if (error == simdjson::NO_SUCH_FIELD) return std::nullopt;
    if (error) fail(key, simdjson::error_message(error));
    return value;
}

std::optional<Value> presentField(Object& object, std::string_view key) {
    std::optional<Value> value = optionalField(object, key);
    bool isNull = false;
    if (value && !value->is_null().get(isNull) && isNull) return std::nullopt;
    return value;
}

Object asObject(Value value, std::string_view what) {
    Object object;
    if (value.get_object().get(object)) fail(what, "expected an object");
    return object;
}

Array asArray(Value value, std::string_view what) {
    Array array;
    if (value.get_array().get(array)) fail(what, "expected an array");
    return array;
}

float asFloat(Value value, std::string_view what) {
    return parseNumberText<float>(value, what);
}

double asDouble(Value value, std::string_view what) {
    return parseNumberText<double>(value, what);
}

int64_t asInt64(Value value, std::string_view what) {
    int64_t number;
    if (value.get_int64().get(number)) fail(what, "expected an integer");
    return number;
}

uint64_t asUInt64(Value value, std::string_view what) {
    uint64_t number;
    if (value.get_uint64().get(number)) fail(what, "expected an unsigned integer");
    return number;
}

int32_t asInt32(Value value, std::string_view what) {
    int64_t number = asInt64(value, what);
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        fail(what, "integer out of 32-bit range");
    }
    return static_cast<int32_t>(number);
}

bool asBool(Value value, std::string_view what) {
    bool flag;
    if (value.get_bool().get(flag)) fail(what, "expected a boolean");
    return flag;
}

std::string_view asString(Value value, std::string_view what) {
    std::string_view text;
    if (value.get_string().get(text)) fail(what, "expected a string");
    return text;
}

}  // namespace clickvane::json
