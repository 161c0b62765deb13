/*
 * Tests the basic touch types and their JSON form. The first tests cover phases, sides and contact
 * area. The JSON tests then check that decoding accepts keys in any order but refuses incomplete,
 * mistyped or trailing input, and that encoding followed by decoding gives back the same frame.
 * Values JSON can't express must fail when written.
 */
#include "touch_engine/touch_frame.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "touch_engine/json/touch_json.hpp"

namespace clickvane {
namespace {

// Raw numbers outside the known phases, such as 8 and -1, give an empty result and not a made-up
// phase. Hovering and breaking contact don't count as down.
TEST(TouchPhase, RawValuesAndDown) {
    EXPECT_FALSE(touchPhase(8));
    EXPECT_FALSE(touchPhase(-1));
    ASSERT_EQ(touchPhase(3), TouchPhase::makeTouch);
    EXPECT_TRUE(isDown(TouchPhase::makeTouch));
    EXPECT_TRUE(isDown(TouchPhase::touching));
    EXPECT_FALSE(isDown(TouchPhase::breakTouch));
    EXPECT_FALSE(isDown(TouchPhase::hoverInRange));
}

// The match is case-sensitive, so "Left" yields no side.
TEST(Side, RawValuesAndOpposite) {
    EXPECT_EQ(side("left"), Side::left);
    EXPECT_EQ(side("right"), Side::right);
    EXPECT_FALSE(side("Left"));
    EXPECT_EQ(opposite(opposite(Side::left)), Side::left);
    EXPECT_EQ(opposite(Side::left), Side::right);
}

TEST(Contact, AreaIsProductOfAxes) {
    Contact c;
    c.majorAxis = 10;
    c.minorAxis = 8;
    EXPECT_EQ(c.area(), 80.0f);
}

// A valid record with sorted keys. The key-order test compares against it, and the malformed
// objects below are variations of it.
const char* kContact =
    R"({"angle":0.5,"id":3,"majorAxis":10,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})";

TEST(TouchJson, DecodesContactInAnyKeyOrder) {
    Contact c = json::fromJson<Contact>(
        R"({"y":0.4,"x":0.7,"phase":4,"id":3,"vx":0,"vy":0,"size":0.25,"minorAxis":8,"majorAxis":10,"angle":0.5})");
    EXPECT_EQ(c, json::fromJson<Contact>(kContact));
    EXPECT_EQ(c.phase, TouchPhase::touching);
    // The decimal 0.7 must become the float nearest to it, hence the comparison with `0.7f`.
    EXPECT_EQ(c.x, 0.7f);
}

TEST(TouchJson, RejectsMalformedRecords) {
    // In order: a missing angle, an unknown phase 9, a number given as a string, a fractional id,
    // 1e40, which exceeds the largest float of about 3.4e38, an array in place of an object, and
    // stray text after a complete record.
    const char* bad[] = {
        R"({"id":3,"majorAxis":10,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})",
        R"({"angle":0.5,"id":3,"majorAxis":10,"minorAxis":8,"phase":9,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})",
        R"({"angle":"0.5","id":3,"majorAxis":10,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})",
        R"({"angle":0.5,"id":3.5,"majorAxis":10,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})",
        R"({"angle":0.5,"id":3,"majorAxis":1e40,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4})",
        R"([1,2])",
        R"({"angle":0.5,"id":3,"majorAxis":10,"minorAxis":8,"phase":4,"size":0.25,"vx":0,"vy":0,"x":0.7,"y":0.4} x)",
    };
    for (const char* text : bad) {
        EXPECT_THROW(json::fromJson<Contact>(text), json::DecodeError) << text;
    }
    // Two valid records in a row are still an error: one text holds one value.
    EXPECT_THROW(json::fromJson<Contact>(std::string(kContact) + " " + kContact),
                 json::DecodeError);
    // Whitespace around the value is fine, but a second value after it is not.
    EXPECT_EQ(json::fromJson<Side>(R"( "left" )"), Side::left);
    EXPECT_THROW(json::fromJson<Side>(R"("Left")"), json::DecodeError);
    EXPECT_THROW(json::fromJson<Side>(R"("left" "right")"), json::DecodeError);
    EXPECT_THROW(json::fromJson<Side>(""), json::DecodeError);
    // The timestamp is missing; an empty contact list is valid, as the next test shows.
    EXPECT_THROW(json::fromJson<TouchFrame>(R"({"contacts":[],"frame":1})"), json::DecodeError);
}

TEST(TouchJson, EmptyFrameDecodes) {
    TouchFrame f = json::fromJson<TouchFrame>(R"({"contacts":[],"frame":7,"timestamp":12.5})");
    EXPECT_TRUE(f.contacts.empty());
    EXPECT_EQ(f.frame, 7);
    EXPECT_EQ(f.timestamp, 12.5);
}

// A replayed recording must feed the engine exactly what it saw live, so the
// 32-bit fields have to survive text bit for bit, including the values a
// double-then-narrow parser gets wrong.
TEST(TouchJson, FrameRoundTripsBitForBit) {
    // Includes both ends of the normal float range, the smallest denormal and negative zero.
    const float tricky[] = {7.038531e-26f,
                            -0.0f,
                            0.1f,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            1.0f / 3.0f,
                            -123456.789f};
    TouchFrame frame{1234.000123456789, -5, {}};
    int32_t id = std::numeric_limits<int32_t>::min();
    // Ids count up from the lowest 32-bit value, and `y` gets the opposite sign of `x`, so each
    // magnitude is tried both ways.
    for (float v : tricky) {
        frame.contacts.push_back(Contact{id++, TouchPhase::lingerInRange, v, -v, v, v, v, v, v, v});
    }
    std::string text = json::toJson(frame);
    TouchFrame back = json::fromJson<TouchFrame>(text);
    // Must stop the test on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(back.contacts.size(), frame.contacts.size());
    for (size_t i = 0; i < frame.contacts.size(); ++i) {
        // Compares bits because -0.0f == 0.0f: an ordinary comparison would miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint32_t>(back.contacts[i].x),
                  std::bit_cast<uint32_t>(frame.contacts[i].x));
        EXPECT_EQ(std::bit_cast<uint32_t>(back.contacts[i].y),
                  std::bit_cast<uint32_t>(frame.contacts[i].y));
    }
    EXPECT_EQ(back, frame);
    // Encoding the decoded frame again must give the same text, so saving a recording repeatedly
    // doesn't change it.
    EXPECT_EQ(json::toJson(back), text);
}

// A single NaN coordinate makes the whole frame fail to encode.
TEST(TouchJson, NonFiniteValuesAreNotEncodable) {
    TouchFrame frame{1, 1, {Contact{1, TouchPhase::touching, std::nanf(""), 0, 0, 0, 0, 0, 0, 0}}};
    EXPECT_THROW(json::toJson(frame), json::EncodeError);
}

// Keys are written in sorted order, height first, yet are read in either order.
TEST(TouchJson, SurfaceSize) {
    EXPECT_EQ(json::toJson(SurfaceSize::magicMouse()), R"({"height":90.56,"width":51.52})");
    EXPECT_EQ(json::fromJson<SurfaceSize>(R"({"width":51.52,"height":90.56})"),
              SurfaceSize::magicMouse());
}

}  // namespace
}  // namespace clickvane
