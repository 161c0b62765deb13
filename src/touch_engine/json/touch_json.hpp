#pragma once

#include <cstddef>

#include "touch_engine/json/json.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, Side side);
void writeJson(json::Writer& writer, const SurfaceSize& surface);
void writeJson(json::Writer& writer, const Contact& contact);
void writeJson(json::Writer& writer, const TouchFrame& frame);

}  // namespace clickvane

namespace clickvane::json {

/// The most contacts a frame may hold when read. The sensor reports at most
/// 16; a frame with more comes from no device, and bounding it keeps the work
/// and memory of replaying a hostile file in proportion to its size.
inline constexpr size_t kMaxContactsPerFrame = 64;

template <>
Side read<Side>(Node node);
template <>
SurfaceSize read<SurfaceSize>(Node node);
template <>
Contact read<Contact>(Node node);
template <>
TouchFrame read<TouchFrame>(Node node);

}  // namespace clickvane::json
