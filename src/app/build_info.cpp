/*
 * Turns build-time macros into linkable constants; the header's extern gives them external
 * linkage.
 */
#include "app/build_info.hpp"

namespace clickvane::BuildInfo {

const std::string_view appId = CLICKVANE_APP_ID;
const std::string_view version = CLICKVANE_VERSION;
const std::string_view inputAccessHelper = CLICKVANE_INPUT_ACCESS_HELPER;

}  // namespace clickvane::BuildInfo
