#pragma once

#include "touch_engine/json/json.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, Side side);
void writeJson(json::Writer& writer, const SurfaceSize& surface);
void writeJson(json::Writer& writer, const Contact& contact);
void writeJson(json::Writer& writer, const TouchFrame& frame);

}  // namespace clickvane

namespace clickvane::json {

template <>
Side read<Side>(Node node);
template <>
SurfaceSize read<SurfaceSize>(Node node);
template <>
Contact read<Contact>(Node node);
template <>
TouchFrame read<TouchFrame>(Node node);

}  // namespace clickvane::json
