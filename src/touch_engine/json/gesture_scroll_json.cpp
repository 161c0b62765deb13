/*
 * Converts swipe and scroll settings and recognised swipes to and from JSON, with one writer and
 * one strict reader per type. Writing pushes keys and values into the Writer that toJson creates
 * and then empties. Reading starts in fromJson, which parses the text and hands its value to the
 * matching read<T>; that looks members up by key and throws DecodeError at the first one missing
 * or mistyped. Nothing ties the two sides together, so a new member needs a line in both.
 */
#include "touch_engine/json/gesture_scroll_json.hpp"

#include "touch_engine/json/reader.hpp"

// Keys are written in ascending order, like every record of the engine.

namespace clickvane {

void writeJson(json::Writer& writer, const GestureRecognizer::Config& config) {
    writer.beginObject();
    writer.key("axisRatio");
    writer.value(config.axisRatio);
    writer.key("maxDuration");
    writer.value(config.maxDuration);
    writer.key("maxFingers");
    writer.value(config.maxFingers);
    writer.key("minDistance");
    writer.value(config.minDistance);
    writer.key("minFingers");
    writer.value(config.minFingers);
    writer.endObject();
}

// Emits a bare value, not an object, so it serves both as a member's value inside a swipe and as a
// whole document.
void writeJson(json::Writer& writer, SwipeDirection direction) {
    writer.value(rawValue(direction));
}

void writeJson(json::Writer& writer, const SwipeGesture& gesture) {
    writer.beginObject();
    writer.key("direction");
    writeJson(writer, gesture.direction);
    writer.key("fingers");
    writer.value(gesture.fingers);
    writer.endObject();
}

void writeJson(json::Writer& writer, const ScrollFilter::Config& config) {
    writer.beginObject();
    writer.key("acceleration");
    writer.value(config.acceleration);
    writer.key("momentum");
    writer.value(config.momentum);
    writer.key("speed");
    writer.value(config.speed);
    writer.key("startThreshold");
    writer.value(config.startThreshold);
    writer.key("suppressDuringSwipes");
    writer.value(config.suppressDuringSwipes);
    writer.key("suppressRestingDrift");
    writer.value(config.suppressRestingDrift);
    writer.key("suppressWhileButtonDown");
    writer.value(config.suppressWhileButtonDown);
    writer.key("swipeMinFingers");
    writer.value(config.swipeMinFingers);
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

template <>
GestureRecognizer::Config read<GestureRecognizer::Config>(Node node) {
    // Lookups move this object's position. Asking for minFingers first skips past the keys written
    // before it, so the maxFingers lookup restarts from the first member; the order here affects
    // speed, not the result.
    Object object = asObject(node.value, "recognizer configuration");
    GestureRecognizer::Config config;
    // The name is passed twice: to find the member and to label errors. A value of 3.0 reads as 3,
    // while 2.5 throws "minFingers: expected an integer".
    config.minFingers = asInt64(field(object, "minFingers"), "minFingers");
    config.maxFingers = asInt64(field(object, "maxFingers"), "maxFingers");
    config.minDistance = asDouble(field(object, "minDistance"), "minDistance");
    config.maxDuration = asDouble(field(object, "maxDuration"), "maxDuration");
    config.axisRatio = asDouble(field(object, "axisRatio"), "axisRatio");
    return config;
}

template <>
SwipeDirection read<SwipeDirection>(Node node) {
    auto text = asString(node.value, "direction");
    auto direction = swipeDirection(text);
    // The unmatched text is copied into the message, so the error shows what was read.
    if (!direction) throw DecodeError("direction: no case named \"" + std::string(text) + "\"");
    return *direction;
}

template <>
SwipeGesture read<SwipeGesture>(Node node) {
    Object object = asObject(node.value, "swipe");
    SwipeGesture gesture;
    gesture.fingers = asInt64(field(object, "fingers"), "fingers");
    gesture.direction = readField<SwipeDirection>(object, "direction");
    return gesture;
}

template <>
ScrollFilter::Config read<ScrollFilter::Config>(Node node) {
    Object object = asObject(node.value, "scroll filter configuration");
    ScrollFilter::Config config;
    // Only true and false pass; 1, "true" and null all throw.
    config.suppressWhileButtonDown =
        asBool(field(object, "suppressWhileButtonDown"), "suppressWhileButtonDown");
    config.suppressRestingDrift =
        asBool(field(object, "suppressRestingDrift"), "suppressRestingDrift");
    config.startThreshold = asDouble(field(object, "startThreshold"), "startThreshold");
    config.suppressDuringSwipes =
        asBool(field(object, "suppressDuringSwipes"), "suppressDuringSwipes");
    config.swipeMinFingers = asInt64(field(object, "swipeMinFingers"), "swipeMinFingers");
    config.speed = asDouble(field(object, "speed"), "speed");
    config.acceleration = asDouble(field(object, "acceleration"), "acceleration");
    config.momentum = asDouble(field(object, "momentum"), "momentum");
    return config;
}

// json.hpp only declares fromJson; its body is in reader.hpp. Instantiating it here lets callers
// link against these four without including simdjson.
template GestureRecognizer::Config fromJson<GestureRecognizer::Config>(std::string_view);
template SwipeDirection fromJson<SwipeDirection>(std::string_view);
template SwipeGesture fromJson<SwipeGesture>(std::string_view);
template ScrollFilter::Config fromJson<ScrollFilter::Config>(std::string_view);

}  // namespace clickvane::json
