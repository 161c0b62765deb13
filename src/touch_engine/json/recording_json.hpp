/*
 * Declares how recording metadata, clicks and whole lines become JSON and are read back: overloads
 * chosen by argument type for writing, template specializations chosen by name for reading.
 */
#pragma once

#include "touch_engine/json/json.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, const RecordingMeta& meta);
void writeJson(json::Writer& writer, const ClickRecord& click);
void writeJson(json::Writer& writer, const RecordLine& line);

}  // namespace clickvane

namespace clickvane::json {

template <>
RecordingMeta read<RecordingMeta>(Node node);
template <>
ClickRecord read<ClickRecord>(Node node);
template <>
RecordLine read<RecordLine>(Node node);

}  // namespace clickvane::json
