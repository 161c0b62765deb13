#include "touch_engine/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "touch_engine/json/validator.hpp"

namespace clickvane::json {

namespace {

/// A JSON number starts with a digit or a minus and a digit; this also keeps
/// out the "inf" and "nan" that from_chars would accept.
bool startsLikeNumber(std::string_view token) {
    const size_t first = !token.empty() && token[0] == '-' ? 1 : 0;
    return token.size() > first && token[first] >= '0' && token[first] <= '9';
}

/// A whole number's sign and magnitude.
struct WholeNumber {
    bool negative = false;
    uint64_t magnitude = 0;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The number's token, which runs on to the next structural character and so
/// may end in white space; fails for a value that is not a number. Read before
/// the value is, as reading it moves the document on.
std::string_view numberToken(std::string_view token, std::string_view what) {
    if (!startsLikeNumber(token)) fail(what, "expected a number");
    return token;
}

/// A number's magnitude as significant digits (no leading or trailing zeros;
/// none for zero) times a power of ten.
struct DecimalForm {
    std::string digits;
    int64_t power = 0;
};

/// The decimal form of an unsigned JSON number's text.
DecimalForm decimalForm(std::string_view token) {
    const size_t exponentAt = std::min(token.find_first_of("eE"), token.size());
    DecimalForm form;
    for (size_t i = 0; i < exponentAt; ++i) {
        if (token[i] == '.') {
            form.power = -static_cast<int64_t>(exponentAt - i - 1);
        } else if (token[i] != '0' || !form.digits.empty()) {
            form.digits += token[i];
        }
    }
    if (exponentAt < token.size()) {
        std::string_view exponent = token.substr(exponentAt + 1);
        const bool down = exponent.front() == '-';
        if (exponent.front() == '+' || down) exponent.remove_prefix(1);
        int64_t magnitude = 0;
        for (char c : exponent)  // saturates: a huge exponent is out of range either way
            magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 40);
        form.power += down ? -magnitude : magnitude;
    }
    while (!form.digits.empty() && form.digits.back() == '0') {
        form.digits.pop_back();
        ++form.power;
    }
    return form;
}

/// Whether the number parsed from `token` ended at `end`, white space aside.
bool endsAt(std::string_view token, const char* end) {
    return std::all_of(end, token.data() + token.size(), isSpace);
}

// The type is checked on the token itself: asking the value for its type
// first costs a tenth of a recording's parse. A number beyond the type's range
// fails; one too small for the type takes the nearest value, a zero of its sign.
template <typename Number>
Number parseNumberText(std::string_view token, std::string_view what) {
    Number number{};
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (ec == std::errc::result_out_of_range) {
        token = token.substr(0, token.find_first_of(" \t\n\r"));
        const bool negative = token.front() == '-';
        const DecimalForm form = decimalForm(token.substr(negative ? 1 : 0));
        // Out of range and below 1 in magnitude: an underflow.
        if (static_cast<int64_t>(form.digits.size()) + form.power <= 0)
            return negative ? -Number(0) : Number(0);
        fail(what, "number out of range");
    }
    if (ec != std::errc() || !endsAt(token, end) || !std::isfinite(number)) {
        fail(what, "expected a number");
    }
    return number;
}

/// The exact value of a number written in any JSON form, when it is whole and
/// its magnitude fits 64 bits. Worked out on the digits, not through a double,
/// so "9007199254740993" and "9007199254740993.0" agree. `token` is the
/// value's, which must be a number.
WholeNumber wholeNumber(std::string_view token, std::string_view what) {
    token = numberToken(token, what);
    WholeNumber number;
    number.negative = token.front() == '-';
    if (number.negative) token.remove_prefix(1);
    token = token.substr(0, token.find_first_of(" \t\n\r"));
    auto [digits, power] = decimalForm(token);
    if (digits.empty()) return number;  // zero, however written
    if (power < 0) fail(what, "expected an integer");
    if (static_cast<int64_t>(digits.size()) + power > 20) fail(what, "integer out of range");
    digits.append(static_cast<size_t>(power), '0');
    auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number.magnitude);
    if (ec != std::errc()) fail(what, "integer out of range");
    return number;
}

}  // namespace

void fail(std::string_view what, std::string_view problem) {
    throw DecodeError(std::string(what) + ": " + std::string(problem));
}

void check(simdjson::error_code error) {
    if (error) throw DecodeError(std::string("invalid JSON: ") + simdjson::error_message(error));
}

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) text.remove_prefix(mark.size());
    return text;
}

simdjson::padded_string_view checked(simdjson::padded_string_view text,
                                     simdjson::padded_string& copy) {
    if (!checkSyntax(text).escapedKeys) return text;
    copy = simdjson::padded_string(withPlainKeys(text));
    return copy;
}

Value fieldNotNext(Object& object, std::string_view key, simdjson::error_code error) {
    if (error != simdjson::NO_SUCH_FIELD) fail(key, simdjson::error_message(error));
    auto value = optionalField(object, key);
    if (!value) fail(key, "missing key");
    return *value;
}

std::optional<Value> optionalField(Object& object, std::string_view key) {
    Value value;
    // Past a member not found in order, the search starts again at the
    // object's first member, so members in any order are found.
    auto error = object.find_field(key).get(value);
    if (error == simdjson::NO_SUCH_FIELD) error = object.find_field_unordered(key).get(value);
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

float floatFromToken(std::string_view token, std::string_view what) {
    return parseNumberText<float>(numberToken(token, what), what);
}

double doubleFromToken(std::string_view token, std::string_view what) {
    return parseNumberText<double>(numberToken(token, what), what);
}

int64_t int64FromToken(std::string_view token, std::string_view what) {
    const WholeNumber number = wholeNumber(token, what);
    constexpr uint64_t lowest = uint64_t{1} << 63;  // the magnitude of INT64_MIN
    if (number.magnitude > (number.negative ? lowest : lowest - 1)) {
        fail(what, "integer out of range");
    }
    return number.negative ? static_cast<int64_t>(0 - number.magnitude)
                           : static_cast<int64_t>(number.magnitude);
}

uint64_t uint64FromToken(std::string_view token, std::string_view what) {
    const WholeNumber number = wholeNumber(token, what);
    if (number.negative && number.magnitude != 0) fail(what, "expected an unsigned integer");
    return number.magnitude;
}

uint64_t asUInt64(Value value, std::string_view what) {
    return readNumber<plain::toUInt64, uint64FromToken>(value, what);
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
