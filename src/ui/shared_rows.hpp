#pragma once

// Texts and actions the panel, the visualizer's header and the learn window
// share.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_model.hpp"
#include "ui/navigator.hpp"

namespace clickvane::ui {

inline constexpr const char* conflictsHelp =
    "These apps also intercept mouse input and may fight with Clickvane.";

/// "Also running: " and the names joined with ", ".
QString conflictsText(const std::vector<std::string>& names);
/// The mouse's status while another program holds it: "Magic Mouse held by " and the holders.
QString heldByText(const std::vector<std::string>& holders);

/// The trained-on count of the stored model; none without one.
std::optional<int64_t> modelClicks(const AppModel& model);

/// "Use what it learned (N clicks)".
QString useModelTitle(int64_t trainedOn);

/// Opens the learn window, and starts a session unless one is running, so a
/// second press only brings the window forward.
void openLearnMode(AppModel& model, Navigator& navigator);

/// What became of the last request for input access, for the permission
/// rows; empty before the first.
QString accessRequestText(const AccessRequest& request);

/// The battery's percentage is at or below the warning threshold.
bool batteryLow(const AppModel& model, int64_t percent);

}  // namespace clickvane::ui
