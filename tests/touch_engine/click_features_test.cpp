/*
 * Checks the 16 numbers that describe a click by its leftmost and rightmost fingers. Each test
 * feeds hand-made contacts into a tracker and calls extract() at a chosen time, since sizes, rises
 * and down times depend on both. Results are read by index: 0 to 6 belong to the left finger, 7 to
 * 13 to the right one, 14 is their size ratio and 15 the number of fingers down.
 */
#include "touch_engine/click_features.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "frames.hpp"

namespace clickvane {
namespace {

using testing::finger;
using testing::frameAt;

// Makes a touching contact at a fixed y of 0.4, the value expected later for the vertical
// features.
Contact shaped(int32_t id, float x, float size, float majorAxis = 10, float minorAxis = 8) {
    return Contact{id, TouchPhase::touching, x, 0.4f, 0, 0, size, majorAxis, minorAxis, 0};
}

TEST(ClickFeatures, NamesInVectorOrder) {
    const auto& names = ClickFeatures::names();
    ASSERT_EQ(names.size(), ClickFeatures::count);
    // A model's weights are matched to features by position, so a reordering here would change the
    // answers of existing models without an error.
    const std::vector<std::string> expected = {
        "left.x",          "left.y",           "left.size",       "left.sizeRise",
        "left.majorRise",  "left.minorRise",   "left.logDownFor", "right.x",
        "right.y",         "right.size",       "right.sizeRise",  "right.majorRise",
        "right.minorRise", "right.logDownFor", "sizeRatio",       "contacts"};
    EXPECT_EQ(names, expected);
}

TEST(ClickFeatures, NeedsTwoFingersDown) {
    ContactTracker tracker;
    EXPECT_FALSE(ClickFeatures::extract(tracker, 1.0));
    tracker.ingest(frameAt(1.0, {finger(1, 0.4f)}));
    EXPECT_FALSE(ClickFeatures::extract(tracker, 1.0));
    // A finger long silent is stale and no longer counts.
    tracker.ingest(frameAt(1.0, {finger(1, 0.4f), finger(2, 0.6f)}));
    EXPECT_TRUE(ClickFeatures::extract(tracker, 1.0));
    EXPECT_FALSE(ClickFeatures::extract(tracker, 7.0));
}

TEST(ClickFeatures, LeftmostAndRightmostDescribeTheClick) {
    ContactTracker tracker;
    // Ids in the opposite order of x, so the order can only come from the positions.
    tracker.ingest(frameAt(0.0, {shaped(9, 0.2f, 0.5f)}));
    tracker.ingest(
        frameAt(1.0, {shaped(9, 0.2f, 0.5f), shaped(5, 0.5f, 0.9f), shaped(1, 0.8f, 0.6f)}));
    // At 1.5 s the left finger has been down for 1.5 s and the right for 0.5 s. The feature is
    // log(1 + seconds), hence log 2.5 and log 1.5.
    auto f = ClickFeatures::extract(tracker, 1.5);
    ASSERT_TRUE(f);
    const ClickFeatures::Vector& v = *f;
    // The features are floats widened to double. Comparing with a plain 0.2 would fail, since
    // double(0.2f) is a slightly different number.
    EXPECT_EQ(v[0], double(0.2f));
    EXPECT_EQ(v[1], double(0.4f));
    EXPECT_EQ(v[2], double(0.5f));
    EXPECT_EQ(v[6], std::log(2.5));  // down 1.5 s
    EXPECT_EQ(v[7], double(0.8f));   // the middle finger supplies nothing
    EXPECT_EQ(v[9], double(0.6f));
    EXPECT_EQ(v[13], std::log(1.5));
    // The division is done in float and only the result is widened; dividing doubles could differ
    // in the last digits.
    EXPECT_EQ(v[14], double(0.6f / 0.5f));
    EXPECT_EQ(v[15], 3.0);
}

TEST(ClickFeatures, DownTimeIsCappedAtThirtySeconds) {
    ContactTracker tracker;
    tracker.ingest(frameAt(0.0, {finger(1, 0.3f)}));
    tracker.ingest(frameAt(100.0, {finger(1, 0.3f), finger(2, 0.7f)}));
    auto f = ClickFeatures::extract(tracker, 100.0);
    ASSERT_TRUE(f);
    // 100 s is capped at 30, giving log(1 + 30). The right finger lands at the very moment of the
    // click, giving log 1 = 0.
    EXPECT_EQ((*f)[6], std::log(31.0));
    EXPECT_EQ((*f)[13], 0.0);
}

TEST(ClickFeatures, RisesAreLastMinusSmallestInTheWindow) {
    ContactTracker tracker;
    // The left finger's samples outside the window (the large first ones) must not count.
    const float sizes[] = {0.9f, 0.5f, 0.3f, 0.4f};
    const float majors[] = {20, 11, 10, 12};
    const float minors[] = {20, 9, 7, 8};
    const double times[] = {0.5, 0.85, 0.9, 1.0};
    for (int i = 0; i < 4; ++i) {
        tracker.ingest(frameAt(
            times[i], {shaped(1, 0.3f, sizes[i], majors[i], minors[i]), shaped(2, 0.7f, 0.5f)}));
    }
    auto f = ClickFeatures::extract(tracker, 1.0);
    ASSERT_TRUE(f);
    // The size falls from 0.5 to 0.3 and recovers to 0.4, a rise of about 0.1. Measuring from the
    // window's first sample would give -0.1 instead. The axes work the same way: 12 - 10 = 2 and 8
    // - 7 = 1.
    EXPECT_EQ((*f)[3], double(0.4f - 0.3f));
    EXPECT_EQ((*f)[4], 2.0);
    EXPECT_EQ((*f)[5], 1.0);
    EXPECT_EQ((*f)[10], 0.0);  // the right finger kept its size

    // Nothing in the window: no rise.
    auto later = ClickFeatures::extract(tracker, 1.5);
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)[3], 0.0);
    EXPECT_EQ((*later)[4], 0.0);
}

TEST(ClickFeatures, SizeRatioFloorsTheLeftSize) {
    struct Case {
        float left;
        float divisor;
    };
    // The left size is raised to at least 0.01 before dividing. A size of 0 thus gives 0.7 / 0.01,
    // about 70, instead of infinity, while 0.02 is used as it is.
    for (Case c :
         {Case{0.0f, 0.01f}, Case{0.005f, 0.01f}, Case{0.01f, 0.01f}, Case{0.02f, 0.02f}}) {
        ContactTracker tracker;
        tracker.ingest(frameAt(1.0, {shaped(1, 0.3f, c.left), shaped(2, 0.7f, 0.7f)}));
        auto f = ClickFeatures::extract(tracker, 1.0);
        ASSERT_TRUE(f);
        EXPECT_EQ((*f)[14], double(0.7f / c.divisor)) << c.left;
    }
}

}  // namespace
}  // namespace clickvane
