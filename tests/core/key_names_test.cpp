#include "core/key_names.hpp"

#include <gtest/gtest.h>

namespace clickvane {
namespace {

struct DescribeCase {
    uint16_t keyCode;
    uint64_t modifiers;
    const char* expected;
};

TEST(KeyNames, Describe) {
    const DescribeCase cases[] = {
        {0, 0x120000, "Shift+Super+A"},  // shift before command, whatever the bits' order
        {200, 0, "key 200"},
        {49, 0xC0000, "Ctrl+Alt+Space"},
        {127, 0, "key 127"},  // just past the table's last code
        {126, 0x1E0000, "Ctrl+Alt+Shift+Super+↑"},
        {33, 0xA00000, "["},  // numeric pad and fn are not shown
        {103, 0, "F11"},
        {29, 0x100000, "Super+0"},
        {65535, 0x40000, "Ctrl+key 65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyNames::describe(c.keyCode, c.modifiers), c.expected) << c.keyCode;
    }
}

TEST(KeyNames, TableHasFiftyNineKeys) {
    int named = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
        named += KeyNames::name(uint16_t(code)).has_value();
    EXPECT_EQ(named, 59);
    EXPECT_FALSE(KeyNames::name(10));  // the ISO section key is not in the ANSI table
}

}  // namespace
}  // namespace clickvane
