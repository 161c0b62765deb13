/*
 * Compares the text formatting helpers with `snprintf`, which serves as the reference for
 * rounding, signs and non-finite values. A fixed list of awkward numbers is joined by random ones,
 * and all go through both ways of formatting. Two short tests then cover appending to existing
 * text and percentages.
 */
#include "touch_engine/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace clickvane {
namespace {

// 512 bytes leave room for the longest text here: 1e300 * 100 with "%.0f" needs about 303 digits.
std::string printfText(const char* pattern, double value) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The decision log and the reports were printf texts; every number must still read the same,
// down to ties, negative zero and non-finite values.
TEST(TextFormat, NumbersRoundAsPrintfRoundsThem) {
    // 0.125 is an exact tie in binary and goes to the even digit, 0.12, while 2.675 is stored
    // slightly below its decimal value and gives 2.67.
    std::vector<double> values = {0.125,
                                  0.375,
                                  -0.125,
                                  0.005,
                                  0.015,
                                  2.675,
                                  0.5,
                                  1.5,
                                  2.5,
                                  99.5,
                                  -0.0,
                                  -0.001,
                                  1e300,
                                  -1e-300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-10, 10);
    for (int i = 0; i < 20000; ++i) {
        const double value = spread(random);
        values.push_back(value);
        values.push_back(std::round(value * 100) / 100 + 0.005);  // near a tie
        values.push_back(double(float(value)));                   // positions are floats
    }
    for (double value : values) {
        // 17 significant digits identify a double exactly, so a failure can be repeated.
        SCOPED_TRACE(printfText("%.17g", value));
        EXPECT_EQ(format("{:.2f}", value), printfText("%.2f", value));
        EXPECT_EQ(format("{:+.2f}", value), printfText("%+.2f", value));
        EXPECT_EQ(format("{:.0f}", value * 100), printfText("%.0f", value * 100));
        std::string fixed;
        // Both calls write to one string, which also proves that the second appends and doesn't
        // overwrite.
        appendFixed(fixed, value, 2);
        appendFixed(fixed, value, 2, true);
        EXPECT_EQ(fixed, printfText("%.2f", value) + printfText("%+.2f", value));
    }
}

TEST(TextFormat, FormatToAppends) {
    std::string text = "x=";
    formatTo(text, "{:.2f} #{}", 0.456, 3);
    EXPECT_EQ(text, "x=0.46 #3");
}

// A total of zero gives "n/a" instead of a division by zero.
TEST(TextFormat, PercentText) {
    EXPECT_EQ(percentText(1, 3, 1), "33.3%");
    EXPECT_EQ(percentText(2, 3, 0), "67%");
    EXPECT_EQ(percentText(1, 8, 1), "12.5%");
    EXPECT_EQ(percentText(5, 0, 1), "n/a");
}

}  // namespace
}  // namespace clickvane
