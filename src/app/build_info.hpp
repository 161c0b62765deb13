#pragma once

// Facts fixed when the program is built.

#include <string_view>

namespace clickvane::BuildInfo {

/// The reverse-DNS application id of the installed program.
extern const std::string_view appId;
extern const std::string_view version;
/// The commit the program was built from, read when it was built; "dev" outside a checkout.
extern const std::string_view build;
/// The privileged helper that grants input access.
extern const std::string_view inputAccessHelper;

}  // namespace clickvane::BuildInfo
