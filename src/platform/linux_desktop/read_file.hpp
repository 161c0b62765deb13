#pragma once

#include <filesystem>
#include <string>

namespace clickvane {

/// The whole content of `file`; empty when it cannot be opened or read (a
/// /proc entry of a process that just ended fails part way).
std::string readFile(const std::filesystem::path& file);

}  // namespace clickvane
