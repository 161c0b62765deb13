#pragma once

// JSON of the tracker and classifier configurations, the classifier's
// decisions and the click model.

#include "touch_engine/click_classifier.hpp"
#include "touch_engine/click_model.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/json/json.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, const ContactTracker::Config& config);
void writeJson(json::Writer& writer, const ClickModel& model);
void writeJson(json::Writer& writer, const ClickClassifier::Config& config);
void writeJson(json::Writer& writer, const ClickClassifier::ContactScore& score);
void writeJson(json::Writer& writer, const ClickClassifier::Decision& decision);

}  // namespace clickvane

namespace clickvane::json {

/// Strict: every key required.
template <>
ContactTracker::Config read<ContactTracker::Config>(Node node);
/// Strict: every key required.
template <>
ClickModel read<ClickModel>(Node node);
/// Tolerant key by key: a missing key takes its default (the legacy "deadZone"
/// stands in for a missing band); a key of the wrong type fails the whole object.
template <>
ClickClassifier::Config read<ClickClassifier::Config>(Node node);
template <>
ClickClassifier::ContactScore read<ClickClassifier::ContactScore>(Node node);
template <>
ClickClassifier::Decision read<ClickClassifier::Decision>(Node node);

}  // namespace clickvane::json
