#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace clickvane {

/// Appends everything left to read from `fd` to `out`, retrying interrupted
/// reads; reads until end of file, whatever size the file claims. Returns 0,
/// the errno of the read that failed, or EFBIG once more than `limit` bytes
/// have been read (nothing is appended then). Memory grows with what was read,
/// never with a size announced in advance.
int readAll(int fd, std::string& out, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace clickvane
