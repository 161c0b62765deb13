/*
 * Turns the fingers down at a click into the fixed row of numbers the model reads, and names its
 * entries. The leftmost and rightmost fingers are described alike, one block each, followed by two
 * values about the whole touch. The names and the values are built separately, so their order must
 * change together.
 */
#include "touch_engine/click_features.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace clickvane::ClickFeatures {

namespace {

constexpr std::array<const char*, 7> perContactNames = {
    "x", "y", "size", "sizeRise", "majorRise", "minorRise", "logDownFor"};

constexpr std::size_t perContactCount = perContactNames.size();
// Fails the build when the per-finger list and the declared vector length drift apart: 2 * 7 + 2 =
// 16.
static_assert(2 * perContactCount + 2 == count);

// Older touches all look alike to the model: cap before the logarithm.
constexpr double downForCap = 30;

void describe(const ContactTracker::Track& track, double t,
              std::span<double, perContactCount> out) {
    using Sample = ContactTracker::Sample;
    out[0] = track.latest.x;
    out[1] = track.latest.y;
    out[2] = track.latest.size;
    out[3] = track.sizeIncrease(window, t);
    out[4] = track.rise(&Sample::majorAxis, window, t);
    out[5] = track.rise(&Sample::minorAxis, window, t);
    // Adding 1 makes a touch that has just landed give 0; from 30 s on the value stays at log 31,
    // about 3.43.
    out[6] = std::log(std::min(track.duration(t), downForCap) + 1);
}

}  // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> list;
        for (const char* side : {"left.", "right."}) {
            for (const char* name : perContactNames)
                list.push_back(std::string(side) + name);
        }
        list.push_back("sizeRatio");
        list.push_back("contacts");
        return list;
    }();
    return all;
}

std::optional<Vector> extract(const ContactTracker& tracker, double t) {
    const auto down = tracker.downTracks(t);
    // A single finger would fill both the left and the right block.
    if (down.size() < 2) return std::nullopt;
    // Relies on the tracker listing fingers from left to right. Fingers between these two affect
    // only the count.
    const ContactTracker::Track& left = *down.front();
    const ContactTracker::Track& right = *down.back();

    Vector features;
    std::span<double, count> all(features);
    describe(left, t, all.first<perContactCount>());
    describe(right, t, all.subspan<perContactCount, perContactCount>());
    // Sizes are 32-bit, so is their ratio; the floor keeps a barely-touching
    // left finger from blowing it up.
    features[2 * perContactCount] = right.latest.size / std::max(left.latest.size, 0.01f);
    features[2 * perContactCount + 1] = static_cast<double>(down.size());
    return features;
}

}  // namespace clickvane::ClickFeatures
