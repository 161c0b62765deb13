/*
 * Pins down GestureAction both as a value and as JSON. An action is one case, with a payload only
 * for shortcut and open, and its JSON is an object with a member named after that case. Decoding
 * can fail in two ways that the tests keep apart: the number of known case names is not one, which
 * has a fixed message, or the single case has a malformed payload.
 */
#include "core/gesture_action.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/json/gesture_action_json.hpp"

namespace clickvane {
namespace {

using Case = GestureAction::Case;

TEST(GestureAction, Titles) {
    // Titles do not follow the case names: missionControl reads `Overview`. The flags 0x120000 are
    // two bits, 0x100000 and 0x20000, and show up as two modifiers. An open title repeats its text
    // as given, even with a space in a URL.
    const std::pair<GestureAction, const char*> cases[] = {
        {GestureAction(), "Nothing"},
        {GestureAction(Case::showDesktop), "Show Desktop"},
        {GestureAction(Case::missionControl), "Overview"},
        {GestureAction(Case::appExpose), "Application Windows"},
        {GestureAction(Case::spaceLeft), "Previous Workspace"},
        {GestureAction(Case::spaceRight), "Next Workspace"},
        {GestureAction(Case::back), "Back"},
        {GestureAction(Case::forward), "Forward"},
        {GestureAction::shortcut(0, 0x120000), "Shortcut Shift+Super+A"},
        {GestureAction::open("/Applications/Mail.app"), "Open /Applications/Mail.app"},
        {GestureAction::open("https://example.com/a b"), "Open https://example.com/a b"},
    };
    for (const auto& [action, title] : cases)
        EXPECT_EQ(action.title(), title);
}

TEST(GestureAction, PresetsAreThePayloadFreeCasesInOrder) {
    const auto& presets = GestureAction::presets();
    // A preset's position must equal the number of its case, so the eight cases without payload
    // have to come first in the enum, in this order.
    ASSERT_EQ(presets.size(), 8u);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(presets[i].actionCase(), Case(i));
    // These two cases need a payload, so the plain constructor refuses them and the named
    // functions must be used.
    EXPECT_THROW(GestureAction(Case::shortcut), std::invalid_argument);
    EXPECT_THROW(GestureAction(Case::open), std::invalid_argument);
}

TEST(GestureAction, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(GestureAction::shortcut(123, 0x100000), GestureAction::shortcut(123, 0x100000));
    EXPECT_NE(GestureAction::shortcut(123, 0x100000), GestureAction::shortcut(123, 0x20000));
    EXPECT_NE(GestureAction::open("/a"), GestureAction::open("/b"));
    // An open action with empty text is still an open action, not the default one.
    EXPECT_NE(GestureAction(), GestureAction::open(""));
}

TEST(GestureAction, DefaultBindings) {
    // Sideways swipes are crossed: a swipe to the left goes to the space on the right. The
    // 2-finger entries exist with the empty action, and leaving them out would make the maps
    // unequal.
    GestureActionMap expected = {
        {"2-finger swipe left", GestureAction()},
        {"2-finger swipe right", GestureAction()},
        {"2-finger swipe up", GestureAction()},
        {"2-finger swipe down", GestureAction()},
        {"3-finger swipe left", GestureAction(Case::spaceRight)},
        {"3-finger swipe right", GestureAction(Case::spaceLeft)},
        {"3-finger swipe up", GestureAction(Case::missionControl)},
        {"3-finger swipe down", GestureAction(Case::appExpose)},
    };
    EXPECT_EQ(defaultGestureActions(), expected);
}

TEST(GestureActionJson, EncodesOneMemberNamedAfterTheCase) {
    EXPECT_EQ(json::toJson(GestureAction()), R"({"none":{}})");
    EXPECT_EQ(json::toJson(GestureAction(Case::missionControl)), R"({"missionControl":{}})");
    // Modifiers are written as a decimal number: 0x100000 is 1048576.
    EXPECT_EQ(json::toJson(GestureAction::shortcut(123, 0x100000)),
              R"({"shortcut":{"keyCode":123,"modifiers":1048576}})");
    // The text sits under the key `_0`. Quotes are escaped, slashes are not.
    EXPECT_EQ(json::toJson(GestureAction::open("https://example.com/?q=\"x\"")),
              R"({"open":{"_0":"https://example.com/?q=\"x\""}})");
}

TEST(GestureActionJson, EveryActionRoundTrips) {
    std::vector<GestureAction> actions = GestureAction::presets();
    // The largest key code and flags. A 64-bit number this large would lose digits if it went
    // through a double on the way.
    actions.push_back(GestureAction::shortcut(65535, 0xFFFFFFFFFFFFFFFF));
    actions.push_back(GestureAction::shortcut(0, 0));
    actions.push_back(GestureAction::open("/Applications/Visual Studio Code.app"));
    // JSON has to carry any text back intact, including non-ASCII letters and a newline, whether
    // or not it could be opened.
    actions.push_back(GestureAction::open("ünïcode:\n"));
    for (const auto& action : actions) {
        EXPECT_EQ(json::fromJson<GestureAction>(json::toJson(action)), action) << action.title();
    }
}

TEST(GestureActionJson, Decodes) {
    // Payload members may come in either order. Names are case-sensitive: `Back` is not a case, so
    // `forward` is the only one counted in that row.
    const std::pair<const char*, GestureAction> cases[] = {
        {R"({"back":{}})", GestureAction(Case::back)},
        {R"({"shortcut":{"keyCode":123,"modifiers":1048576}})",
         GestureAction::shortcut(123, 0x100000)},
        {R"({"shortcut":{"modifiers":18446744073709551615,"keyCode":65535}})",
         GestureAction::shortcut(65535, UINT64_MAX)},
        {R"({"open":{"_0":"/System/Applications/Calculator.app"}})",
         GestureAction::open("/System/Applications/Calculator.app")},
        // members that are not case names are ignored, around and inside the payload
        {R"({"none":{},"extra":1})", GestureAction()},
        {R"({"Back":{},"forward":{"x":[1,2]}})", GestureAction(Case::forward)},
        {R"({"open":{"_1":3,"_0":"x"}})", GestureAction::open("x")},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(json::fromJson<GestureAction>(text), expected) << text;
    }
}

// Turns the outcome into text that can be compared. Only DecodeError is caught, so an exception of
// another type escapes and fails the test.
std::string decodeError(const char* text) {
    try {
        json::fromJson<GestureAction>(text);
    } catch (const json::DecodeError& error) {
        return error.what();
    }
    return "decoded";
}

TEST(GestureActionJson, CaseCountMustBeOne) {
    // The rows hold no case, two cases, an unknown name and two cases again. In the last row the
    // shortcut payload is incomplete as well, yet the count is what gets reported.
    for (const char* text : {"{}", R"({"none":{},"back":{}})", R"({"unknown":{}})",
                             R"({"shortcut":{},"open":{"_0":"/x"}})"}) {
        EXPECT_EQ(decodeError(text), json::kInvalidCaseCount) << text;
    }
}

TEST(GestureActionJson, MalformedPayloadsFail) {
    // Except for the array in the last row, each text names exactly one case. 70000 is above the
    // largest 16-bit key code, 65535, and 18446744073709551616 is one more than 64 bits can hold;
    // neither may wrap around.
    const char* cases[] = {
        R"({"back":null})",
        R"({"back":[]})",
        R"({"none":true})",
        R"({"shortcut":{"keyCode":70000,"modifiers":0}})",
        R"({"shortcut":{"keyCode":-1,"modifiers":0}})",
        R"({"shortcut":{"keyCode":1.5,"modifiers":0}})",
        R"({"shortcut":{"keyCode":"1","modifiers":0}})",
        R"({"shortcut":{"keyCode":1,"modifiers":-1}})",
        R"({"shortcut":{"keyCode":1,"modifiers":18446744073709551616}})",
        R"({"shortcut":{"keyCode":1}})",
        R"({"shortcut":{"modifiers":1}})",
        R"({"open":{}})",
        R"({"open":{"_0":5}})",
        R"({"open":"/x"})",
        R"([{"none":{}}])",
    };
    for (const char* text : cases) {
        auto error = decodeError(text);
        EXPECT_NE(error, "decoded") << text;
        // The message must differ from the count error, otherwise a payload problem would be
        // reported as a wrong number of cases.
        EXPECT_NE(error, json::kInvalidCaseCount) << text;
    }
}

}  // namespace
}  // namespace clickvane
