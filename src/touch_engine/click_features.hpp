#pragma once

// The fixed description of a click that the learned model reads: the same
// numbers live, when training on recordings and when replaying them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "touch_engine/contact_tracker.hpp"

namespace clickvane::ClickFeatures {

/// Look-back window of the rise features, in seconds.
inline constexpr double window = 0.2;

/// Entries per vector: seven for the leftmost finger, seven for the rightmost,
/// their size ratio and the number of fingers down.
inline constexpr std::size_t count = 16;

using Vector = std::array<double, count>;

/// The names of the entries, in vector order.
const std::vector<std::string>& names();

/// The features of a click at `t`; none when fewer than two fingers are down.
/// Allocation-free apart from the tracker's list of down tracks.
std::optional<Vector> extract(const ContactTracker& tracker, double t);

}  // namespace clickvane::ClickFeatures
