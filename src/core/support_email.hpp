#pragma once

// The prefilled feedback e-mail. The address and the version are fixed when
// the program is built.

#include <string>
#include <string_view>

namespace clickvane::SupportEmail {

/// Where feedback goes.
extern const std::string_view address;
/// This build's version, for callers that fill in the e-mail.
extern const std::string_view appVersion;

/// A mailto URL to `address` with the subject "[Clickvane] Feedback" and a body
/// that leaves room to write above a line and names the versions below it.
/// The query is percent-encoded with "+" as "%2B", so mail applications do
/// not read plus signs as spaces.
std::string feedbackURL(std::string_view version, std::string_view build,
                        std::string_view osDescription);

}  // namespace clickvane::SupportEmail
