/*
 * Sets out which texts checkSyntax takes as one JSON value and which it refuses with DecodeError,
 * then when it reports escaped keys and how withPlainKeys rewrites them. The tests feed literal
 * texts to those two free functions and share no state, so a case can be added or moved by itself.
 * Form and nesting depth are judged here, not whether a number fits a type.
 */
#include <gtest/gtest.h>

#include <string>

#include "touch_engine/json/json.hpp"
#include "touch_engine/json/validator.hpp"

namespace clickvane::json {
namespace {

TEST(JsonSyntax, AcceptsExactlyOneValue) {
    const std::string valid[] = {
        "0",
        "-0",
        "-12.5e+3",
        "1E-400",  // the form is valid; whether it fits is the reader's call
        "18446744073709551616",
        " \t\r\n{ \"a\" : [ 1 , { } , [ ] , \"x\" , true , false , null ] }\n",
        R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"])",
        "\"\xc3\xa9\"",
        std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']'),
    };
    for (const std::string& text : valid)
        EXPECT_NO_THROW(checkSyntax(text)) << text;
}

TEST(JsonSyntax, RejectsEverythingElse) {
    // The NUL case passes its length, 8, since a plain C string would end at the zero byte and
    // test an unterminated string instead. The last entry is one level deeper than the deepest
    // text accepted above.
    const std::string invalid[] = {
        "",
        " ",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "NaN",
        "[],",
        R"({"a":[],})",
        "[1,]",
        "[,1]",
        R"({"a" 1})",
        R"({"a":})",
        R"({1:2})",
        R"({"a":1 "b":2})",
        "[1 2]",
        "{}}",
        "[}",
        "{]",
        R"({"vx":4,"":],"vy":5})",
        R"({"weights":[]#})",
        "\"unterminated",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\u12G4"])",
        "[\"tab\there\"]",
        std::string("[\"nul\0\"]", 8),
        "tru",
        "nulls",
        "[1] [2]",
        std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'),
    };
    for (const std::string& text : invalid)
        EXPECT_THROW(checkSyntax(text), DecodeError) << text;
}

TEST(JsonSyntax, ReportsEscapedKeys) {
    // Both escapes here sit in values, which leave the flag false.
    EXPECT_FALSE(checkSyntax(R"({"a":"\u0062","c":["\n"]})").escapedKeys);
    EXPECT_TRUE(checkSyntax(R"([{"a":1},{"\u0062":2}])").escapedKeys);
}

TEST(JsonSyntax, WritesKeysPlainlyWhereTheyCanBe) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"cl\u0069ck":{"\u0074":1}})", R"({"click":{"t":1}})"},
        {R"({"a\/b":"\u0069"})", R"({"a/b":"\u0069"})"},
        {R"({"\u00e9\uD83D\uDE00":1})", "{\"\xc3\xa9\xf0\x9f\x98\x80\":1}"},
        // Keys that need an escape, or cannot be written at all, stay as they are.
        {R"({"a\"b":1,"\\":2,"\n":3,"\u0000":4,"\uD83D":5,"\uDE00x":6})",
         R"({"a\"b":1,"\\":2,"\n":3,"\u0000":4,"\uD83D":5,"\uDE00x":6})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withPlainKeys(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace clickvane::json
