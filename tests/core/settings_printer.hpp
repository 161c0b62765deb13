#pragma once

// Shows a Settings value in a failed expectation as its document.

#include <ostream>

#include "core/json/settings_json.hpp"

namespace clickvane {

inline void PrintTo(const Settings& settings, std::ostream* out) {
    *out << SettingsDocument::encode(settings).value_or("(a value with no JSON form)");
}

}  // namespace clickvane
