/*
 * Checks the settings values and their JSON document in both directions. Encoding gives compact
 * text with sorted keys, or nothing when a value has no JSON form. Decoding is tolerant by
 * section: a section that fails takes its defaults while its neighbours keep their stored values,
 * but broken JSON or a wrongly typed top-level enabled fails the whole document. Most decoding
 * tests start from the section texts below, damage or extend one of them, join them with
 * document() and compare the result with stored(), so those texts and stored() must be changed
 * together.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "core/json/settings_json.hpp"
#include "settings_printer.hpp"

namespace clickvane {
namespace {

using Case = GestureAction::Case;

TEST(AmbiguousFallback, RawValuesAndCases) {
    ASSERT_EQ(allAmbiguousFallbacks.size(), 3u);
    EXPECT_EQ(allAmbiguousFallbacks[0], AmbiguousFallback::keepSystem);
    EXPECT_EQ(allAmbiguousFallbacks[1], AmbiguousFallback::left);
    EXPECT_EQ(allAmbiguousFallbacks[2], AmbiguousFallback::right);
    for (AmbiguousFallback fallback : allAmbiguousFallbacks)
        EXPECT_EQ(ambiguousFallback(rawValue(fallback)), fallback);
    EXPECT_EQ(rawValue(AmbiguousFallback::keepSystem), "keepSystem");
    // Matching is exact, including case: "Left" and "keepsystem" are refused, not corrected, and
    // empty text is no fallback either.
    EXPECT_EQ(ambiguousFallback("Left"), std::nullopt);
    EXPECT_EQ(ambiguousFallback("keepsystem"), std::nullopt);
    EXPECT_EQ(ambiguousFallback(""), std::nullopt);
}

TEST(Settings, EqualityReachesTheActionsAndTheModel) {
    Settings settings;
    Settings other;
    other.gestures.actions["2-finger swipe up"] = GestureAction(Case::back);
    EXPECT_NE(settings, other);
    // Going back to the defaults before each change leaves a single difference, so each inequality
    // tests one member.
    other = settings;
    other.click.classifier.model = ClickModel{};
    EXPECT_NE(settings, other);
    other = settings;
    other.battery.criticalThreshold = 4;
    EXPECT_NE(settings, other);
    EXPECT_EQ(settings, Settings());
}

// The whole default document: every key, sorted at every level, no model.
TEST(SettingsDocument, EncodesTheDefaultsCompactlyWithSortedKeys) {
    // Numbers are expected in their short form: 0.04 for a dead zone, and whole values without a
    // decimal point, such as 1 for historyWindow. The key "model" is left out when there is no
    // model, not written as null.
    EXPECT_EQ(
        SettingsDocument::encode(Settings()),
        R"({"battery":{"criticalThreshold":5,"lowThreshold":15,"showInMenuBar":true},)"
        R"("click":{"classifier":{"deadZoneLeft":0.04,"deadZoneRight":0.04,"growthWeight":0,"minMargin":0.1,)"
        R"("modelThreshold":0.85,"pressWindow":0.2,"recencyBonus":0.5,"recentTouchWindow":0.3,)"
        R"("restingPenalty":0,"splitX":0.5,"useModel":true},"enabled":true,"fallback":"keepSystem",)"
        R"("swapButtons":false,"tracker":{"historyWindow":1,"restMaxTravel":1.5,"restMinDuration":0.25,)"
        R"("staleTimeout":5}},"enabled":true,)"
        R"("gestures":{"actions":{"2-finger swipe down":{"none":{}},"2-finger swipe left":{"none":{}},)"
        R"("2-finger swipe right":{"none":{}},"2-finger swipe up":{"none":{}},)"
        R"("3-finger swipe down":{"appExpose":{}},"3-finger swipe left":{"spaceRight":{}},)"
        R"("3-finger swipe right":{"spaceLeft":{}},"3-finger swipe up":{"missionControl":{}}},)"
        R"("enabled":false,"recognizer":{"axisRatio":1.8,"maxDuration":0.6,"maxFingers":3,)"
        R"("minDistance":12,"minFingers":2}},)"
        R"("scroll":{"enabled":false,"filter":{"acceleration":1,"momentum":1,"speed":1,)"
        R"("startThreshold":2,"suppressDuringSwipes":false,"suppressRestingDrift":false,)"
        R"("suppressWhileButtonDown":false,"swipeMinFingers":2}}})");
}

/// Every field away from its default, a learned model included.
Settings customSettings() {
    Settings settings;
    settings.enabled = false;
    settings.click.enabled = false;
    settings.click.fallback = AmbiguousFallback::right;
    settings.click.swapButtons = true;
    settings.click.classifier.splitX = 0.55f;
    settings.click.classifier.deadZoneLeft = 0.1f;
    settings.click.classifier.model =
        ClickModel{{"a", "b"}, {0.5, -1.25}, {2, 3}, {0.1, -0.2}, 0.3, "74% held out", 42};
    settings.click.classifier.useModel = false;
    settings.click.tracker.restMinDuration = 0.3;
    settings.click.tracker.staleTimeout = 4;
    settings.scroll.enabled = true;
    settings.scroll.filter.suppressRestingDrift = true;
    settings.scroll.filter.speed = 2.5;
    settings.gestures.enabled = true;
    settings.gestures.recognizer.maxFingers = 4;
    // Assigning replaces the whole default map of eight gestures by two entries. The round trip
    // therefore also shows that decoding does not merge the default actions back in.
    settings.gestures.actions = {
        {"3-finger swipe up", GestureAction::shortcut(123, 0x100000)},
        {"2-finger swipe left", GestureAction::open("/usr/bin/gnome-terminal")},
    };
    settings.battery.showInMenuBar = false;
    settings.battery.lowThreshold = -3;  // thresholds are kept as they are, whatever their range
    settings.battery.criticalThreshold = 1000;
    return settings;
}

TEST(SettingsDocument, RoundTrips) {
    // The defaults cover a document without a model, the custom settings one with a model.
    for (const Settings& settings : {Settings(), customSettings()}) {
        std::optional<std::string> text = SettingsDocument::encode(settings);
        ASSERT_TRUE(text);
        EXPECT_EQ(SettingsDocument::decode(*text), settings) << *text;
    }
}

// Whatever decodes must survive its own save: a double of 2^64 or more is
// written in integer form, which must read back into a double field.
TEST(SettingsDocument, ExtremeNumbersSurviveTheirOwnSave) {
    // The cases are 2^64 itself, a value near the top of the double range, one below the smallest
    // normal double, and negative zero.
    for (const char* threshold : {"18446744073709551616.0", "1e308", "4e-320", "-0.0"}) {
        const std::string text =
            std::string(
                R"({"click":{"enabled":true,"fallback":"keepSystem","swapButtons":false,)") +
            R"("classifier":{"modelThreshold":)" + threshold +
            R"(},"tracker":{"restMinDuration":0.25,"restMaxTravel":1.5,"historyWindow":1,"staleTimeout":5}}})";
        const std::optional<Settings> decoded = SettingsDocument::decode(text);
        ASSERT_TRUE(decoded) << threshold;
        // strtod gives the double nearest to the text, so the decoder must arrive at that same
        // value.
        EXPECT_EQ(decoded->click.classifier.modelThreshold, std::strtod(threshold, nullptr));
        const std::optional<std::string> saved = SettingsDocument::encode(*decoded);
        ASSERT_TRUE(saved);
        // The saved text may spell the number differently from the input. What must match is the
        // value after a second decoding.
        EXPECT_EQ(SettingsDocument::decode(*saved), decoded) << *saved;
    }
}

TEST(SettingsDocument, ValuesWithoutJsonFormFailToEncode) {
    Settings settings;
    settings.click.classifier.splitX = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SettingsDocument::encode(settings), std::nullopt);
    // Starting afresh removes the NaN, so the infinity alone must make the second encoding fail.
    // The two cases cover a float and a double field.
    settings = Settings();
    settings.scroll.filter.speed = INFINITY;
    EXPECT_EQ(SettingsDocument::encode(settings), std::nullopt);
}

// A stored document with every section away from its defaults, written by
// hand in an order of its own; `stored()` is what it holds.
constexpr const char* kClick =
    R"({"enabled":false,"fallback":"right","swapButtons":true,"classifier":{"splitX":0.6,"deadZone":0.06},)"
    R"("tracker":{"restMinDuration":0.3,"restMaxTravel":2,"historyWindow":1.5,"staleTimeout":4}})";
// Later tests edit these texts by searching for fragments and replacing a fixed number of
// characters; "momentum":0, for example, is 12 characters long. A change here must keep those
// fragments and lengths in step.
constexpr const char* kScroll =
    R"({"filter":{"suppressWhileButtonDown":true,"suppressRestingDrift":false,"startThreshold":3,)"
    R"("suppressDuringSwipes":true,"swipeMinFingers":3,"speed":2,"acceleration":1.5,"momentum":0},"enabled":true})";
// The action {"back":{}} is 11 characters long and occurs once, which is what the tests that swap
// it for another action count on.
constexpr const char* kGestures =
    R"({"enabled":true,"recognizer":{"minFingers":3,"maxFingers":4,"minDistance":10,"maxDuration":0.5,)"
    R"("axisRatio":2},"actions":{"3-finger swipe up":{"back":{}}}})";
// The numbers 30 and 10 each occur once, so a search for either finds the intended threshold.
constexpr const char* kBattery =
    R"({"showInMenuBar":false,"lowThreshold":30,"criticalThreshold":10})";

Settings stored() {
    Settings settings;
    settings.enabled = false;
    settings.click.enabled = false;
    settings.click.fallback = AmbiguousFallback::right;
    settings.click.swapButtons = true;
    settings.click.classifier.splitX = 0.6f;
    // The stored text has a single deadZone key, and its value fills both sides. The other
    // classifier keys are absent from the text and keep their defaults, whereas a tracker with a
    // missing key fails the click section.
    settings.click.classifier.deadZoneLeft = settings.click.classifier.deadZoneRight = 0.06f;
    settings.click.tracker = {0.3, 2, 1.5, 4};
    settings.scroll.enabled = true;
    // These lists are positional. They follow the order of the struct's members, so reordering
    // members there would assign the values to different settings, often without a compile error.
    settings.scroll.filter = {true, false, 3, true, 3, 2, 1.5, 0};
    settings.gestures.enabled = true;
    settings.gestures.recognizer = {3, 4, 10, 0.5, 2};
    settings.gestures.actions = {{"3-finger swipe up", GestureAction(Case::back)}};
    settings.battery = {false, 30, 10};
    return settings;
}

// Holds each section as raw JSON text, so a test can damage one before the document is put
// together. The top-level enabled is text as well, which lets a row make it null.
struct Sections {
    std::string click = kClick;
    std::string scroll = kScroll;
    std::string gestures = kGestures;
    std::string battery = kBattery;
    std::string enabled = "false";
};

// Joins the pieces unchanged, with no escaping or checking, so each must be JSON text unless the
// test wants a broken document. The order is not sorted, unlike that of encoded text, so decoding
// cannot depend on key order.
std::string document(const Sections& s) {
    return R"({"click":)" + s.click + R"(,"scroll":)" + s.scroll + R"(,"enabled":)" + s.enabled +
           R"(,"gestures":)" + s.gestures + R"(,"battery":)" + s.battery + "}";
}

TEST(SettingsDocument, DecodesAStoredDocument) {
    EXPECT_EQ(SettingsDocument::decode(document({})), stored());
}

// Each row pairs damage to the text with the matching change to the expected settings. Click,
// scroll and gestures are lost as a whole when a required key is missing, null or of the wrong
// type. Battery is more lenient: a missing or null key takes its own default, and only a value
// that does not fit fails the section.
TEST(SettingsDocument, ASectionThatFailsTakesItsDefaultsAlone) {
    struct Row {
        const char* what;
        // Edits the JSON texts, while expect makes the corresponding change to the decoded value.
        std::function<void(Sections&)> damage;
        std::function<void(Settings&)> expect;
    };
    auto defaultClick = [](Settings& s) { s.click = {}; };
    auto defaultScroll = [](Settings& s) { s.scroll = {}; };
    auto defaultGestures = [](Settings& s) { s.gestures = {}; };
    auto defaultBattery = [](Settings& s) { s.battery = {}; };
    // Searches take the first match: in the click text "0.6" is splitX, "0.3" is restMinDuration
    // and "true" is swapButtons. The large integers sit just past a limit: 9223372036854775808 is
    // one more than the largest signed 64-bit value and 18446744073709551616 is 2^64. The text
    // 1e-400 is refused for an integer field because it is not a whole number, though a
    // floating-point field would take it as zero.
    const Row rows[] = {
        {"top enabled null", [](Sections& s) { s.enabled = "null"; },
         [](Settings& s) { s.enabled = true; }},
        {"click null", [](Sections& s) { s.click = "null"; }, defaultClick},
        {"click not an object", [](Sections& s) { s.click = "[1]"; }, defaultClick},
        {"click without three keys",
         [](Sections& s) { s.click = R"({"enabled":false,"fallback":"left"})"; }, defaultClick},
        {"fallback in the wrong case",
         [](Sections& s) { s.click.replace(s.click.find(R"("right")"), 7, R"("Right")"); },
         defaultClick},
        {"click key null", [](Sections& s) { s.click.replace(s.click.find("true"), 4, "null"); },
         defaultClick},
        {"tracker missing a key, deep inside",
         [](Sections& s) {
             s.click.replace(s.click.find(R"("staleTimeout":4)"), 16, R"("other":4)");
         },
         defaultClick},
        {"classifier key of the wrong type",
         [](Sections& s) { s.click.replace(s.click.find("0.6"), 3, R"("0.6")"); }, defaultClick},
        {"scroll without filter", [](Sections& s) { s.scroll = R"({"enabled":true})"; },
         defaultScroll},
        {"filter missing a key",
         [](Sections& s) {
             s.scroll.replace(s.scroll.find(R"("momentum":0)"), 12, R"("other":0)");
         },
         defaultScroll},
        {"gestures with an invalid action",
         [](Sections& s) {
             // The name "sideways" is not a known case, so the action has no case at all and takes
             // the whole section down with it.
             s.gestures.replace(s.gestures.find(R"({"back":{}})"), 11, R"({"sideways":{}})");
         },
         defaultGestures},
        {"gestures with an action of two cases",
         [](Sections& s) {
             // Both names are valid cases, but an action must have exactly one, so the decoder may
             // not simply take the first.
             s.gestures.replace(s.gestures.find(R"({"back":{}})"), 11, R"({"back":{},"none":{}})");
         },
         defaultGestures},
        {"gestures without recognizer",
         [](Sections& s) { s.gestures = R"({"enabled":true,"actions":{}})"; }, defaultGestures},
        {"battery with only lowThreshold",
         [](Sections& s) { s.battery = R"({"lowThreshold":30})"; },
         [](Settings& s) {
             // The stored 30 is kept, and the two absent keys take their defaults, true and 5.
             s.battery = {true, 30, 5};
         }},
        {"battery keys null",
         [](Sections& s) {
             s.battery = R"({"showInMenuBar":null,"lowThreshold":null,"criticalThreshold":10})";
         },
         [](Settings& s) {
             // Null reads like an absent key: lowThreshold returns to 15 and showInMenuBar to
             // true, while the stored 10 stays.
             s.battery = {true, 15, 10};
         }},
        {"lowThreshold a string",
         [](Sections& s) { s.battery.replace(s.battery.find("30"), 2, R"("30")"); },
         defaultBattery},
        {"lowThreshold fractional",
         [](Sections& s) { s.battery.replace(s.battery.find("30"), 2, "30.5"); }, defaultBattery},
        {"criticalThreshold beyond 64 bits",
         [](Sections& s) { s.battery.replace(s.battery.find("10"), 2, "9223372036854775808"); },
         defaultBattery},
        {"criticalThreshold beyond 64 unsigned bits",
         [](Sections& s) { s.battery.replace(s.battery.find("10"), 2, "18446744073709551616"); },
         defaultBattery},
        {"criticalThreshold beyond doubles",
         [](Sections& s) { s.battery.replace(s.battery.find("10"), 2, "1e400"); }, defaultBattery},
        {"criticalThreshold a tiny fraction",
         [](Sections& s) { s.battery.replace(s.battery.find("10"), 2, "1e-400"); }, defaultBattery},
        {"32-bit field overflowing",
         [](Sections& s) { s.click.replace(s.click.find("0.6"), 3, "1e39"); }, defaultClick},
        {"64-bit field overflowing",
         [](Sections& s) { s.click.replace(s.click.find("0.3"), 3, "-1e400"); }, defaultClick},
        {"battery a number", [](Sections& s) { s.battery = "7"; }, defaultBattery},
        {"every section damaged",
         [](Sections& s) { s.click = s.scroll = s.gestures = s.battery = R"("x")"; },
         [](Settings& s) {
             // Resetting everything also turns the top-level enabled back to true, but the
             // document still says false and that key was not damaged, so it is set again.
             s = Settings();
             s.enabled = false;
         }},
    };
    for (const Row& row : rows) {
        Sections sections;
        // If a row searches for text that is no longer there, replace throws std::out_of_range, so
        // a stale row fails the test instead of passing with undamaged text.
        row.damage(sections);
        Settings expected = stored();
        row.expect(expected);
        EXPECT_EQ(SettingsDocument::decode(document(sections)), expected)
            << row.what << ": " << document(sections);
    }
}

// A number too small for its field reads as the nearest value, a zero of its sign, and the
// section keeps everything else, a learned model included.
TEST(SettingsDocument, NumbersThatUnderflowTheirFieldReadAsZero) {
    Settings saved = customSettings();
    // 0.123 and 0.777 are markers. They are values found nowhere else in these settings, so the
    // searches below hit exactly these two fields in the encoded text.
    saved.click.classifier.splitX = 0.123f;
    saved.click.tracker.restMinDuration = 0.777;
    std::string text = *SettingsDocument::encode(saved);
    // -1e-50 would fit a double but lies below the smallest float, about 1.4e-45. 1e-400 lies
    // below the smallest double, about 4.9e-324.
    text.replace(text.find("0.123"), 5, "-1e-50");  // a 32-bit field
    text.replace(text.find("0.777"), 5, "1e-400");  // a 64-bit one
    const std::optional<Settings> decoded = SettingsDocument::decode(text);
    ASSERT_TRUE(decoded) << text;
    Settings expected = saved;
    expected.click.classifier.splitX = -0.0f;
    expected.click.tracker.restMinDuration = 0;
    EXPECT_EQ(*decoded, expected) << text;
    // Negative and positive zero compare equal, so the comparison above cannot see the sign. It
    // has to be checked separately.
    EXPECT_TRUE(std::signbit(decoded->click.classifier.splitX));
    EXPECT_TRUE(decoded->click.classifier.model);
}

TEST(SettingsDocument, WholeNumbersInAnyFormFitIntegerFields) {
    // What counts is the value after the exponent is applied, not the spelling: 300e-1 and 0.3e2
    // are both exactly 30. By contrast, 30.5 fails the section in the table above.
    for (const char* low : {"30", "30.0", "3e1", "3.0E+1", "300e-1", "0.3e2"}) {
        Sections sections;
        sections.battery.replace(sections.battery.find("30"), 2, low);
        EXPECT_EQ(SettingsDocument::decode(document(sections)), stored()) << low;
    }
    // These are the two ends of the signed 64-bit range. Read through a double,
    // 9.223372036854775807e18 would round up to 2^63, one past the maximum, so its digits must be
    // handled exactly.
    const std::string extremes =
        R"({"battery":{"lowThreshold":-9223372036854775808.0,"criticalThreshold":9.223372036854775807e18}})";
    const std::optional<Settings> decoded = SettingsDocument::decode(extremes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->battery.lowThreshold, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(decoded->battery.criticalThreshold, std::numeric_limits<int64_t>::max());
}

// An unknown key before an action's case, longer than the parser's room for
// unescaping one pass over the object, once overran that room.
TEST(SettingsDocument, ActionsWithLongUnknownKeysDecode) {
    for (size_t length : {1400u, 70000u}) {
        Sections sections;
        // The long key comes before "back", so the decoder has to pass over it to reach the case.
        // Unknown keys do not count as a second case, which is why this action is valid while one
        // with both "back" and "none" is not.
        sections.gestures.replace(sections.gestures.find(R"({"back":{}})"), 11,
                                  R"({")" + std::string(length, 'x') + R"(":1,"back":{}})");
        EXPECT_EQ(SettingsDocument::decode(document(sections)), stored()) << length;
    }
}

TEST(SettingsDocument, KeysMatchByMeaningAndAByteOrderMarkIsSkipped) {
    Settings expected;
    expected.battery.lowThreshold = 20;
    EXPECT_EQ(SettingsDocument::decode(R"({"b\u0061ttery":{"lowThreshold":20}})"), expected);
    // The three leading bytes are the UTF-8 byte order mark. An ordinary string literal is needed
    // here because a raw one would not turn the \x escapes into bytes.
    EXPECT_EQ(SettingsDocument::decode("\xEF\xBB\xBF{\"battery\":{\"lowThreshold\":20}}"),
              expected);
    Sections sections;
    sections.gestures.replace(sections.gestures.find(R"({"back":{}})"), 11, R"({"b\u0061ck":{}})");
    EXPECT_EQ(SettingsDocument::decode(document(sections)), stored());
}

TEST(SettingsDocument, MissingSectionsTakeTheirDefaults) {
    EXPECT_EQ(SettingsDocument::decode("{}"), Settings());
    Settings expected;
    expected.enabled = false;
    expected.battery.lowThreshold = 20;
    EXPECT_EQ(SettingsDocument::decode(R"({"enabled":false,"battery":{"lowThreshold":20}})"),
              expected);
}

TEST(SettingsDocument, KeysItDoesNotDefineAreIgnored) {
    Sections sections;
    // Position 1 is just after the opening brace, so the inserted text ends with a comma. In the
    // gestures section the key goes before the closing brace instead and begins with one.
    sections.click.insert(1, R"("extra":{"deep":[1,{"x":null}]},)");
    sections.scroll.insert(1, R"("extra":1,)");
    sections.gestures.insert(sections.gestures.size() - 1, R"(,"extra":"x")");
    // These numbers do not fit a 64-bit integer or a double. They would fail a threshold field,
    // but under an unknown key they must do no harm.
    sections.battery.insert(1, R"("extra":true,"huge":18446744073709551616,"tiny":1e-400,)");
    // substr(1) drops the document's own opening brace, since the new prefix supplies one.
    std::string text = R"({"extra":[],"far":-1e400,)" + document(sections).substr(1);
    EXPECT_EQ(SettingsDocument::decode(text), stored()) << text;
}

TEST(SettingsDocument, FailsAsAWhole) {
    // The list covers empty, truncated and trailing text, valid JSON that is not an object, and a
    // wrongly typed top-level enabled. The later entries hold misspelled literals, a byte that is
    // not valid UTF-8, a leading zero, a point without digits after it, a trailing comma and a
    // stray character. A null enabled is different: it takes the default.
    const char* documents[] = {
        "",
        "garbage",
        R"({"enabled":true)",
        "[]",
        R"("text")",
        "5",
        "null",
        R"({"enabled":"yes"})",
        R"({"enabled":1})",
        R"({} {})",
        // Damage that is not JSON fails the whole document even inside a section.
        R"({"battery":{"lowThreshold":tru}})",
        R"({"click":{"enabled":fals}})",
        "{\"scroll\":{\"enabled\":true,\"x\":\"\xff\"}}",
        R"({"battery":{"lowThreshold":01}})",
        R"({"battery":{"lowThreshold":1.}})",
        R"({"battery":{"extra":[],}})",
        R"({"battery":{}}#)",
    };
    for (const char* text : documents)
        EXPECT_EQ(SettingsDocument::decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace clickvane
