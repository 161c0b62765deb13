#pragma once

// How this module's texts name what is particular to the platform: the permission the tap needs
// (reading the mouse's event node and writing /dev/uinput: "input access"), the desktop's names
// for the system actions, the keyboard's modifier names and the system itself. Kept here alone so
// the texts read as one voice. Stored forms (case names, key codes, modifier bits) are not texts
// and never change with the wording.

#include <string_view>

namespace clickvane::wording {

inline constexpr std::string_view inputAccessRequired =
    "Input access is required to correct clicks.";
inline constexpr std::string_view tapCreationFailed =
    "Could not create the event tap. Check input access to the mouse and to /dev/uinput.";
inline constexpr std::string_view tapTimeout =
    "TIMEOUT: Linux disabled the tap because a callback took too long; re-enabled";

/// Titles of the system actions.
inline constexpr std::string_view overview = "Overview";
inline constexpr std::string_view applicationWindows = "Application Windows";
inline constexpr std::string_view previousWorkspace = "Previous Workspace";
inline constexpr std::string_view nextWorkspace = "Next Workspace";
inline constexpr std::string_view back = "Back";
inline constexpr std::string_view forward = "Forward";

/// Modifier names as a shortcut shows them, each directly followed by the next name or the key.
inline constexpr std::string_view control = "Ctrl+";
inline constexpr std::string_view option = "Alt+";
inline constexpr std::string_view shift = "Shift+";
inline constexpr std::string_view command = "Super+";

/// The label of the OS description in the feedback e-mail.
inline constexpr std::string_view systemLabel = "Linux: ";

}  // namespace clickvane::wording
