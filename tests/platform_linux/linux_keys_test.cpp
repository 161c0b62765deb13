/*
 * Checks the translation from stored key codes and modifier flags to Linux key events. keyFor maps
 * one code to a key or to nothing, allKeys lists what the virtual keyboard offers, and chord
 * builds the presses and releases that play a key with its modifiers.
 */
#include "platform/linux/linux_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/key_names.hpp"

namespace clickvane {
namespace {

// Reduces events to code and value for comparison. The type check makes a test fail if a chord
// contains anything but key events, such as a report.
std::vector<std::pair<uint16_t, int32_t>> keys(const std::vector<input_event>& events) {
    std::vector<std::pair<uint16_t, int32_t>> out;
    for (const auto& event : events) {
        EXPECT_EQ(event.type, EV_KEY);
        out.emplace_back(event.code, event.value);
    }
    return out;
}

TEST(LinuxKeysTest, MapsTheStoredKeyCodesToTheKeysAtTheSamePlace) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0, KEY_A},
        {6, KEY_Z},
        {29, KEY_0},
        {KeyCode::leftBracket, KEY_LEFTBRACE},
        {KeyCode::rightBracket, KEY_RIGHTBRACE},
        {KeyCode::leftArrow, KEY_LEFT},
        {KeyCode::f11, KEY_F11},
        {49, KEY_SPACE},
        {36, KEY_ENTER},
        {53, KEY_ESC},
        {122, KEY_F1},
        {111, KEY_F12},
        {55, KEY_LEFTMETA},
    };
    for (auto [code, key] : cases)
        EXPECT_EQ(LinuxKeys::keyFor(code), key) << code;
    // 127, 200 and 0xFFFF lie beyond the range the loop below walks through, so a lookup must cope
    // with any 16-bit code.
    for (uint16_t unknown : {52, 54, 66, 127, 200, 0xFFFF})
        EXPECT_EQ(LinuxKeys::keyFor(unknown), std::nullopt) << unknown;
    // Every mapped key is one the virtual keyboard offers.
    const auto offered = LinuxKeys::allKeys();
    // Linux input devices drop key codes they did not declare, so a mapped key absent from the
    // list would be lost without an error.
    for (uint16_t code = 0; code < 127; ++code) {
        if (auto key = LinuxKeys::keyFor(code)) {
            EXPECT_NE(std::find(offered.begin(), offered.end(), *key), offered.end());
        }
    }
}

TEST(LinuxKeysTest, ModifiersGoDownInOrderAroundTheKeyAndUpInReverse) {
    // The last two flags have no key of their own here: four modifiers and the key make five
    // presses and five releases.
    const uint64_t all = ModifierFlags::shift | ModifierFlags::command | ModifierFlags::control |
                         ModifierFlags::option | ModifierFlags::numericPad |
                         ModifierFlags::secondaryFn;
    using Keys = std::vector<std::pair<uint16_t, int32_t>>;
    EXPECT_EQ(keys(LinuxKeys::chord(KEY_A, all)), (Keys{{KEY_LEFTCTRL, 1},
                                                        {KEY_LEFTALT, 1},
                                                        {KEY_LEFTSHIFT, 1},
                                                        {KEY_LEFTMETA, 1},
                                                        {KEY_A, 1},
                                                        {KEY_A, 0},
                                                        {KEY_LEFTMETA, 0},
                                                        {KEY_LEFTSHIFT, 0},
                                                        {KEY_LEFTALT, 0},
                                                        {KEY_LEFTCTRL, 0}}));
    EXPECT_EQ(keys(LinuxKeys::chord(KEY_F11, 0)), (Keys{{KEY_F11, 1}, {KEY_F11, 0}}));
    // A modifier pressed as the key itself is not pressed twice.
    EXPECT_EQ(keys(LinuxKeys::chord(KEY_LEFTMETA, ModifierFlags::command)),
              (Keys{{KEY_LEFTMETA, 1}, {KEY_LEFTMETA, 0}}));
}

}  // namespace
}  // namespace clickvane
