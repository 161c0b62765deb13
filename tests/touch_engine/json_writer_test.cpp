/*
 * Checks the text a Writer gathers, first for single strings and then for a nested document.
 * Callers make the begin, key, value and end calls in document order, and the writer puts in
 * commas and colons by itself.
 */
#include "touch_engine/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace clickvane::json {
namespace {

std::string textOf(std::string_view value) {
    Writer writer;
    writer.value(value);
    return writer.text();
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"ünïcode / ⌘", R"("ünïcode / ⌘")"},
    };
    for (auto [value, expected] : cases)
        EXPECT_EQ(textOf(value), expected) << expected;
}

TEST(JsonWriter, NestsCompactlyWithShortestNumbers) {
    Writer writer;
    writer.beginObject();
    writer.key("a");
    writer.beginArray();
    // A float needs its own shortest form: widened to double first, 0.1f would print as
    // 0.10000000149011612.
    writer.value(0.1f);
    writer.value(0.1);
    writer.value(-0.0);
    writer.value(int64_t{-3});
    writer.value(std::numeric_limits<uint64_t>::max());
    writer.endArray();
    writer.key("b");
    writer.beginObject();
    writer.endObject();
    writer.key("c");
    writer.value(true);
    writer.endObject();
    EXPECT_EQ(writer.text(), R"({"a":[0.1,0.1,-0,-3,18446744073709551615],"b":{},"c":true})");
    // JSON has no spelling for NaN or infinity, so the writer throws rather than put out text that
    // no parser would take.
    EXPECT_THROW(writer.value(std::nan("")), EncodeError);
    EXPECT_THROW(writer.value(-std::numeric_limits<float>::infinity()), EncodeError);
}

}  // namespace
}  // namespace clickvane::json
