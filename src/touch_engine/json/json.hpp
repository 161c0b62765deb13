#pragma once

// The JSON form of the engine's records: `toJson(value)` writes one,
// `fromJson<T>(text)` reads one strictly or throws `DecodeError`. Each record
// type's header beside this one declares its `writeJson` and `read<T>`.

#include <stdexcept>
#include <string>
#include <string_view>

#include "touch_engine/json/writer.hpp"

namespace clickvane::json {

/// Thrown when a text is not valid JSON or does not have the expected shape.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One JSON value being read; defined where the reader is (reader.hpp).
struct Node;

/// Reads a `T` from a JSON value; specialised by each record type.
template <typename T>
T read(Node node);

/// Parses a whole text holding exactly one `T`.
template <typename T>
T fromJson(std::string_view text);

template <typename T>
std::string toJson(const T& value) {
    Writer writer;
    writeJson(writer, value);
    return writer.take();
}

}  // namespace clickvane::json
