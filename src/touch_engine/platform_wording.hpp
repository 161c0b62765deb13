#pragma once

// How this module's texts name the platform. The mouse's kernel driver makes its own left/right
// decision for every press, and the texts call that the system's decision: "Linux". Kept here
// alone so that every reason, report and log line names it the same way.

#include <string_view>

namespace clickvane::wording {

/// The system whose click decision Clickvane keeps or corrects.
inline constexpr std::string_view systemName = "Linux";

}  // namespace clickvane::wording
