#pragma once

// Keyed JSON form of a gesture action: one member named after the case, whose
// value is an object holding the payload — {"back":{}},
// {"shortcut":{"keyCode":123,"modifiers":1048576}}, {"open":{"_0":"/Applications/Mail.app"}}.

#include "core/gesture_action.hpp"
#include "touch_engine/json/json.hpp"

namespace clickvane {

/// Every action has this form, modifiers up to 2^64 - 1 included.
void writeJson(json::Writer& writer, const GestureAction& action);

}  // namespace clickvane

namespace clickvane::json {

/// The decoding error when an object names no case or more than one.
inline constexpr std::string_view kInvalidCaseCount = "Invalid number of keys found, expected one.";

template <>
GestureAction read<GestureAction>(Node node);

}  // namespace clickvane::json
