#pragma once

#include <string>

namespace clickvane {

/// Appends everything left to read from `fd` to `out`, retrying interrupted
/// reads. Returns 0, or the errno of the read that failed.
int readAll(int fd, std::string& out);

}  // namespace clickvane
