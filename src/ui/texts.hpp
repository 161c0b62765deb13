/*
 * Defines interface wording as inline constexpr pointers to string literals, so any number of
 * sources can include it and share one definition without start-up work. Some strings are whole
 * sentences, others are fragments or button titles that make sense only where they are placed.
 */
#pragma once

// The interface's texts that name the desktop they run on, in their Linux
// wording, kept together so every window says the same thing.

namespace clickvane::ui::Texts {

inline constexpr const char* systemName = "Linux";

inline constexpr const char* inputAccessNeeded = "Input access needed";
inline constexpr const char* grantInputAccess = "Grant input access…";
inline constexpr const char* inputAccessGranted = "Input access granted";
inline constexpr const char* inputAccessNotGranted = "Input access not granted";
inline constexpr const char* inputAccessNeededForClicks = "Input access is needed to see clicks.";
// Shown by accessRequestText() for as long as a request is running.
inline constexpr const char* waitingForPasswordDialog = "Waiting for the password dialog…";

inline constexpr const char* keepSystemDecision = "Keep Linux's decision";
// Repeats the wording of keepSystemDecision, so the two should change together.
inline constexpr const char* deadZoneRightHelp =
    "Presses inside the shaded band keep Linux's decision.";
inline constexpr const char* lastRight = "Linux got the last one right";
inline constexpr const char* lastWrong = "Linux got the last one WRONG";

inline constexpr const char* showRecordings = "Show recordings folder";

// Quotes the title of a switch in the scroll settings word for word; renaming that switch means
// changing this text too. Adjacent literals are joined with nothing between them, so each piece
// must carry its own space at the break.
inline constexpr const char* gesturesNote =
    "Resting fingers are ignored when counting fingers. Two-finger swipes overlap with the Linux "
    "driver's own scrolling; turn its scroll emulation off (the hid_magicmouse option "
    "emulate_scroll_wheel=0), or enable \"Don't scroll during custom multi-finger swipes\".";
inline constexpr const char* pausedNote =
    "Clickvane only changes clicks while it is running; when it is paused, the Linux driver "
    "decides every click. A single-finger press between the halves is a middle click from the "
    "driver's middle-click zone (the hid_magicmouse option emulate_3button), which Clickvane "
    "passes on unchanged.";
// Starts with a space because it continues a sentence after an address.
inline constexpr const char* feedbackNoteAfterAddress =
    " with your app and Linux versions filled in.";

inline constexpr const char* openNotificationSettings = "Open Notification settings…";
inline constexpr const char* noNotificationSettings =
    "This desktop's notification settings cannot be opened from here: allow notifications for "
    "Clickvane in its own settings.";

inline constexpr const char* showBatteryInTray = "Show battery in the tray";

}  // namespace clickvane::ui::Texts
