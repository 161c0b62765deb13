#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <type_traits>

#include "touch_engine/json/json.hpp"
#include "touch_engine/json/touch_json.hpp"

namespace clickvane::json {
namespace {

/// The number read from `text` where a record holds a `Number`: a contact's x
/// for a float, a surface's height for a double (after `text`, white space
/// that the quick road leaves to the long way); none when it is refused.
template <typename Number>
std::optional<Number> readInARecord(const std::string& text, const std::string& space) {
    try {
        if constexpr (std::is_same_v<Number, float>) {
            return fromJson<Contact>(R"({"angle":0,"id":1,"majorAxis":1,"minorAxis":1,"phase":4,)"
                                     R"("size":1,"vx":0,"vy":0,"x":)" +
                                     text + space + R"(,"y":0})")
                .x;
        } else {
            return fromJson<SurfaceSize>(R"({"height":)" + text + space + R"(,"width":1})").height;
        }
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Numbers in their usual short form take a quicker road than from_chars; the
// value must be the one from_chars reads from the same text, bit for bit, and
// what from_chars refuses must be refused, except a number too small for the
// type, which reads as a zero of its sign.
template <typename Number>
void expectReadAsFromChars(const std::string& text) {
    Number expected{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(end, text.data() + text.size()) << text;
    if (ec == std::errc::result_out_of_range && text.find("e-") != std::string::npos) {
        expected = text.front() == '-' ? -Number(0) : Number(0);
        ec = std::errc();
    }
    for (const std::string space : {"", " "}) {
        const std::optional<Number> read = readInARecord<Number>(text, space);
        if (ec != std::errc()) {
            EXPECT_FALSE(read) << text;
            continue;
        }
        ASSERT_TRUE(read) << text;
        using Bits = std::conditional_t<sizeof(Number) == 4, uint32_t, uint64_t>;
        EXPECT_EQ(std::bit_cast<Bits>(*read), std::bit_cast<Bits>(expected)) << text;
    }
}

TEST(JsonNumbers, ReadAsTheirOwnTextReads) {
    const std::string texts[] = {
        "0",
        "-0",
        "-0.0",
        "0.1",
        "0.21241553",
        "-0.068271294",
        "0.0061072838",         // more fraction digits than one load holds
        "12345678.125",         // as many whole digits as one load holds
        "1234567890123456.5",   // more digits than a double holds exactly
        "0.12345678901234567",  // more fraction digits than the quick road reads
        "9007199254740992",     // the last digits the quick road takes
        "3600.0719073535465",
        "16777217",           // exactly halfway between two floats: ties to even
        "35.53873252868652",  // so near halfway that its double narrows to the wrong float
        "2.884185194969177",  // its digits times 10^-15 land a double off, next to halfway
        "16777219",
        "7.038531e-26",  // narrowing its double is one float off
        "1e22",
        "1e-22",
        "1e23",
        "9007199254740993",
        "123456789012345678",
        "1234567890123456789012",
        "0.000000000000000000000000000000000000000000001",  // a float subnormal
        "1.5e-45",
        "1e-50",  // underflows a float
        "4.9e-324",
        "3.4028235e38",
        "3.4028236e38",  // beyond the largest float
        "1e308",
        "1.7976931348623159e308",  // beyond the largest double
        "30E+1",
        "2.5e-3",
    };
    for (const std::string& text : texts) {
        expectReadAsFromChars<float>(text);
        expectReadAsFromChars<double>(text);
    }
}

TEST(JsonNumbers, ReadAsTheirOwnTextReadsOverRandomForms) {
    std::mt19937_64 random(7);
    char buffer[64];
    for (int i = 0; i < 20000; ++i) {
        // The shortest form of a random float, as recordings hold them.
        const auto bits = static_cast<uint32_t>(random());
        const float value = std::bit_cast<float>(bits);
        if (std::isfinite(value)) {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            expectReadAsFromChars<float>(std::string(buffer, end));
        }
        // Random digits, point and exponent around the quick road's limits.
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 18);
        const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        text += static_cast<char>('1' + random() % 9);
        for (int d = 1; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2) {
            text += 'e';
            text += std::to_string(static_cast<int>(random() % 61) - 30);
        }
        expectReadAsFromChars<float>(text);
        expectReadAsFromChars<double>(text);
    }
}

// Whole numbers take the quick road when written as digits alone and the long
// way otherwise; both must agree on the value and on what is refused.
TEST(JsonNumbers, WholeNumbersReadInEveryForm) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;  // none: refused
    };
    const Case cases[] = {
        {"7", 7},
        {"-7", -7},
        {"12345678", 12345678},
        {"-0", 0},
        {"-0.0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"30.0", 30},
        {"3e1", 30},
        {"300e-1", 30},
        {"-2.5e1", -25},
        {"2.5e0", std::nullopt},
        {"1.5", std::nullopt},
        {"1e-400", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text =
            R"({"angle":0,"id":)" + std::string(c.text) +
            R"(,"majorAxis":1,"minorAxis":1,"phase":4,"size":1,"vx":0,"vy":0,"x":0,"y":0})";
        if (c.expected) {
            EXPECT_EQ(fromJson<Contact>(text).id, *c.expected) << c.text;
        } else {
            EXPECT_THROW(fromJson<Contact>(text), DecodeError) << c.text;
        }
    }
}

}  // namespace
}  // namespace clickvane::json
