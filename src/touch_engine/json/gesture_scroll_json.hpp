#pragma once

// JSON of the swipe recognizer's and the scroll filter's configurations and of
// recognised swipes.

#include "touch_engine/gesture_recognizer.hpp"
#include "touch_engine/json/json.hpp"
#include "touch_engine/scroll_filter.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, const GestureRecognizer::Config& config);
void writeJson(json::Writer& writer, SwipeDirection direction);
void writeJson(json::Writer& writer, const SwipeGesture& gesture);
void writeJson(json::Writer& writer, const ScrollFilter::Config& config);

}  // namespace clickvane

namespace clickvane::json {

/// Strict: every key required. A maximum below the minimum is kept as written.
template <>
GestureRecognizer::Config read<GestureRecognizer::Config>(Node node);
/// Only the exact lower-case names.
template <>
SwipeDirection read<SwipeDirection>(Node node);
template <>
SwipeGesture read<SwipeGesture>(Node node);
/// Strict: every key required.
template <>
ScrollFilter::Config read<ScrollFilter::Config>(Node node);

}  // namespace clickvane::json
