/*
 * Holds the fixed wording the model logs, reports and notifies with, as compile-time views of
 * literals that own no memory. Texts ending in a colon and space, or in an equals sign, are
 * prefixes: the caller copies one into a string and appends the detail, so the trailing space
 * matters.
 */
#pragma once

// The model's own texts, in their Linux wording, in one place.

#include <string_view>

namespace clickvane::AppTexts {

// Event tap status, one line per change.
inline constexpr std::string_view tapActive = "click correction active (input access granted)";
inline constexpr std::string_view tapWaiting = "waiting for input access";
inline constexpr std::string_view tapStopped = "event tap stopped";
inline constexpr std::string_view tapStartFailed = "event tap: ";
inline constexpr std::string_view watchdogReenabled = "watchdog re-enabled the event tap";
inline constexpr std::string_view accessRequestOutcome = "input access: ";
inline constexpr std::string_view sleepUnwatched = "sleep and wake: not watched";
// followHeldMice adds the separators itself, giving "Magic Mouse held by another program: xremap,
// keyd" for two holders and the bare text when none can be named.
inline constexpr std::string_view mouseHeld = "Magic Mouse held by another program";
// Logged only when the list of held devices goes from non-empty to empty.
inline constexpr std::string_view mouseFree = "Magic Mouse no longer held by another program";
inline constexpr std::string_view sessionUnwatched = "user switching: not watched";
inline constexpr std::string_view sessionInactive =
    "another user has the seat: mouse and virtual devices released";
inline constexpr std::string_view sessionActive = "back at the seat";

// Notifications.
inline constexpr std::string_view notificationsGranted = "notifications: granted=";
inline constexpr std::string_view noError = "no error";
inline constexpr std::string_view notificationPosted = "notification: ";
inline constexpr std::string_view notificationsOff =
    "notification not shown: notifications are off for Clickvane";
inline constexpr std::string_view batteryCriticalTitle = "Magic Mouse battery critical";
inline constexpr std::string_view batteryLowTitle = "Magic Mouse battery low";
inline constexpr std::string_view testTitle = "Clickvane test";
inline constexpr std::string_view testBody = "Notifications are working. Battery: ";

// Launch at login.
inline constexpr std::string_view launchAtLoginFailed = "launch at login: ";

// Learn mode.
inline constexpr std::string_view recordingFailed = "recording failed: ";
inline constexpr std::string_view modelSwitchedOn = "Model switched on.";
// Chosen when a finished training carries no model. The limits are only words here; changing them
// does not change which models are accepted.
inline constexpr std::string_view modelNotSwitchedOn =
    "Not switched on: it needs at least 15 clicks of each side, must beat Linux on clicks it "
    "wasn't trained on, and may get at most 1% of its changes wrong. Keep training.";
inline constexpr std::string_view trainingFailed = "training failed: ";
// Starts the report the user sees; failTraining appends the same error to trainingFailed for the
// log.
inline constexpr std::string_view trainingFailedReport = "Training failed: ";
// Goes to the log only; the previous training report stays.
inline constexpr std::string_view trainingCancelled = "training cancelled";
inline constexpr std::string_view modelRemoved =
    "Model removed. Linux decides clicks with both fingers resting.";

}  // namespace clickvane::AppTexts
