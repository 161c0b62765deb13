/*
 * Turns one gesture action into at most one call on the key poster, the workspace or the system
 * actions, and keeps no state between calls. The action's case picks the receiver, and only an
 * open action has its text examined first: a leading slash sends it to the workspace as an
 * application, otherwise it must pass the URL check.
 */
#include "core/gesture_action_performer.hpp"

#include <string>

namespace clickvane::GestureActionPerformer {

namespace {

using Case = GestureAction::Case;

constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool isSchemeCharacter(char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// Unreserved, general and sub-delimiters: everything but "%" a URL holds unescaped.
constexpr bool isURLCharacter(char c) {
    // A byte outside ASCII matches none of these sets, so a URL holding such text must arrive
    // percent-escaped.
    return isAlpha(c) || isDigit(c) ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

void openText(const std::string& text, Workspace& workspace) {
    if (text.starts_with('/')) {
        workspace.openApplication(text);
    } else if (isURLWithScheme(text)) {
        workspace.openURL(text);
    }
}

}  // namespace

bool isURLWithScheme(std::string_view text) {
    size_t colon = text.find(':');
    // The tests run left to right: empty text has no colon and is rejected before its first
    // character is read.
    if (colon == 0 || colon == std::string_view::npos || !isAlpha(text[0])) return false;
    for (char c : text.substr(0, colon)) {
        if (!isSchemeCharacter(c)) return false;
    }
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: in "a:%4" the escape starts at 2 and 2 + 2
            // reaches the size 4, so it fails, while "a:%41" passes.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

void perform(const GestureAction& action, KeyPoster& keys, Workspace& workspace,
             SystemActions& system) {
    switch (action.actionCase()) {
        case Case::none:
            return;
        case Case::missionControl:
            return system.perform(SystemAction::overview);
        case Case::appExpose:
            return system.perform(SystemAction::applicationWindows);
        case Case::showDesktop:
            return system.perform(SystemAction::showDesktop);
        case Case::spaceLeft:
            return system.perform(SystemAction::previousWorkspace);
        case Case::spaceRight:
            return system.perform(SystemAction::nextWorkspace);
        case Case::back:
            return system.perform(SystemAction::back);
        case Case::forward:
            return system.perform(SystemAction::forward);
        case Case::shortcut:
            keys.postKeyPress(action.keyCode(), action.modifiers());
            return;
        case Case::open:
            openText(action.target(), workspace);
            return;
    }
}

}  // namespace clickvane::GestureActionPerformer
