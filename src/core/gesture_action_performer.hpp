#pragma once

#include <string_view>

#include "core/gesture_action.hpp"
#include "core/key_poster.hpp"
#include "core/system_actions.hpp"
#include "core/workspace.hpp"

namespace clickvane::GestureActionPerformer {

/// Carries the action out: the built-in actions go to `system`, shortcuts
/// post one key press, `open` goes to the workspace. Texts are handed over
/// unchanged; an `open` text that is neither an absolute path nor a URL with
/// a scheme does nothing. Reports nothing.
void perform(const GestureAction& action, KeyPoster& keys, Workspace& workspace,
             SystemActions& system);

/// Whether `text` is a well-formed URL with a scheme (letters, digits, "+",
/// "-", "." after a leading letter, then ":"), made only of characters a URL
/// may hold, with every "%" starting an escape.
bool isURLWithScheme(std::string_view text);

}  // namespace clickvane::GestureActionPerformer
