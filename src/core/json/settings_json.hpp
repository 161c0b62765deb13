#pragma once

// JSON of the settings document. Written compactly with every object's keys in
// ascending order; read tolerantly, so that an old or partly damaged document
// loses as little as possible.

#include <optional>
#include <string>
#include <string_view>

#include "core/settings.hpp"
#include "touch_engine/json/json.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, AmbiguousFallback fallback);
/// Throws json::EncodeError when a value has no JSON form (a non-finite number).
void writeJson(json::Writer& writer, const Settings& settings);

namespace SettingsDocument {

/// The document's text; none when a value has no JSON form.
std::optional<std::string> encode(const Settings& settings);

/// The settings a document holds; none when the document fails as a whole
/// (not JSON, not an object, or a top-level "enabled" that is not a boolean).
/// A section that is missing, null or does not decode takes its defaults.
std::optional<Settings> decode(std::string_view text);

}  // namespace SettingsDocument

}  // namespace clickvane

namespace clickvane::json {

/// Only the exact raw values.
template <>
AmbiguousFallback read<AmbiguousFallback>(Node node);
/// Tolerant as `SettingsDocument::decode`; throws DecodeError when the object
/// fails as a whole. Does not check that the rest of the text is valid JSON.
template <>
Settings read<Settings>(Node node);

}  // namespace clickvane::json
