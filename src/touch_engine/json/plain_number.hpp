#pragma once

// The quick road for numbers in the form recordings write them: digits, with
// or without a point and a fraction. Inline, since a recording is mostly such
// numbers; every other form takes the reader's long way.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace clickvane::json::plain {

/// An optional minus, digits, and optionally a point and more digits, with no
/// exponent and at most 19 digits in all, so that they fit one integer.
struct Number {
    bool negative = false;
    uint64_t digits = 0;     // every digit, the fraction's included
    int fractionDigits = 0;  // how many of them follow the point
};

inline constexpr int kMaxDigits = std::numeric_limits<uint64_t>::digits10;

/// 10^0 to 10^19, exact both as integers and as doubles.
template <typename T>
inline constexpr std::array<T, kMaxDigits + 1> kPowersOfTen = [] {
    std::array<T, kMaxDigits + 1> powers{};
    uint64_t power = 1;
    for (T& entry : powers) {
        entry = static_cast<T>(power);
        power *= 10;
    }
    return powers;
}();

/// The eight bytes at `at`, the first in the lowest byte.
[[gnu::always_inline]] inline uint64_t eightBytes(const char* at) {
    uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    return bytes;
}

/// How many of the eight bytes, from the first, are ASCII digits. A byte below
/// '0' borrows in the subtraction and one above '9' carries in the addition,
/// either way setting its top bit; bytes past the first non-digit may be
/// disturbed by that, but are not looked at.
[[gnu::always_inline]] inline int leadingDigits(uint64_t bytes) {
    const uint64_t notDigit =
        ((bytes + 0x4646464646464646) | (bytes - 0x3030303030303030)) & 0x8080808080808080;
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

/// The value of the first `count` (1…8) bytes, which are digits: moved to the
/// top, where the bytes below read as leading zeros, and combined pairwise.
[[gnu::always_inline]] inline uint64_t digitsValue(uint64_t bytes, int count) {
    uint64_t value = (bytes - 0x3030303030303030) << (8 * (8 - count));
    value = value * 10 + (value >> 8);
    return ((value & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32)) +
            ((value >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32))) >>
           32;
}

/// Reads the run of digits at `at` into `number`, eight bytes at a time, and
/// returns how many there were; stops after 16, leaving `at` on a digit of a
/// longer run.
[[gnu::always_inline]] inline int readDigits(const char*& at, uint64_t& number) {
    int count = 0;
    for (int chunk = 0; chunk < 2; ++chunk) {
        const uint64_t bytes = eightBytes(at);
        const int run = leadingDigits(bytes);
        if (run == 0) break;
        number = number * kPowersOfTen<uint64_t>[run] + digitsValue(bytes, run);
        at += run;
        count += run;
        if (run < 8) break;
    }
    return count;
}

/// The plain number `token` holds, if it is one. The token is a value's in a
/// text that passed the syntax check and is padded as simdjson needs, so the
/// bytes just past it may be read and no malformed number reaches here.
[[gnu::always_inline]] inline std::optional<Number> read(std::string_view token) {
    const char* at = token.data();
    Number number;
    number.negative = *at == '-';
    at += number.negative;
    int count = readDigits(at, number.digits);
    if (*at == '.') {
        ++at;
        number.fractionDigits = readDigits(at, number.digits);
        count += number.fractionDigits;
    }
    if (at != token.data() + token.size() || count > kMaxDigits) return std::nullopt;
    return number;
}

/// The double nearest the number when its digits fit 53 bits: the digits and
/// the power of ten are both exact as doubles, so the one division rounds
/// once, to the double from_chars reads from the same text.
[[gnu::always_inline]] inline std::optional<double> toDouble(const Number& number) {
    if (number.digits > uint64_t{1} << std::numeric_limits<double>::digits) return std::nullopt;
    const double value =
        static_cast<double>(number.digits) / kPowersOfTen<double>[number.fractionDigits];
    return number.negative ? -value : value;
}

/// 10^0 to 10^-19, each the double nearest it.
inline constexpr std::array<double, kMaxDigits + 1> kNegativePowersOfTen = [] {
    std::array<double, kMaxDigits + 1> powers{};
    for (size_t i = 0; i < powers.size(); ++i)
        powers[i] = 1 / kPowersOfTen<double>[i];
    return powers;
}();

/// The float nearest the number, when the quick road can tell it. The digits
/// (exact as a double) times the nearest double to the power of ten lands
/// within 2 units in the last place of the double (each of the two roundings
/// is off by at most half a unit, relative to the value); so unless a point
/// halfway between two floats, where the double's 29 bits below the float's
/// are 1 followed by zeros, lies that near, narrowing it gives the float
/// nearest the number. The rare rest is left out, and so are numbers whose
/// digits do not fit 53 bits. A plain number is 0 or between 10^-16 and 10^16
/// in magnitude, well within the normal range of floats.
[[gnu::always_inline]] inline std::optional<float> toFloat(const Number& number) {
    constexpr int droppedBits =
        std::numeric_limits<double>::digits - std::numeric_limits<float>::digits;
    constexpr uint64_t dropped = (uint64_t{1} << droppedBits) - 1;
    constexpr uint64_t halfway = uint64_t{1} << (droppedBits - 1);
    constexpr uint64_t margin = 3;  // units in the last place, one spare
    if (number.digits > uint64_t{1} << std::numeric_limits<double>::digits) return std::nullopt;
    const double wide = static_cast<double>(number.digits) *
                        kNegativePowersOfTen[static_cast<size_t>(number.fractionDigits)];
    // Unsigned, so that one comparison asks for the range around `halfway`.
    if ((std::bit_cast<uint64_t>(wide) & dropped) - (halfway - margin) <= 2 * margin) {
        return std::nullopt;
    }
    const auto narrowed = static_cast<float>(wide);
    return number.negative ? -narrowed : narrowed;
}

/// The number's value when it is whole and fits an int64.
[[gnu::always_inline]] inline std::optional<int64_t> toInt64(const Number& number) {
    if (number.fractionDigits != 0 ||
        number.digits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    const auto magnitude = static_cast<int64_t>(number.digits);
    return number.negative ? -magnitude : magnitude;
}

/// The number's value when it is whole and not below zero ("-0" is zero).
[[gnu::always_inline]] inline std::optional<uint64_t> toUInt64(const Number& number) {
    if (number.fractionDigits != 0 || (number.negative && number.digits != 0)) return std::nullopt;
    return number.digits;
}

}  // namespace clickvane::json::plain
