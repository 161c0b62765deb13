/*
 * Builds the values that say what a swipe triggers and turns them into display titles and stored
 * names. The enum's numeric value ties everything together: it indexes both tables here, and the
 * name lookup casts a table position back to a case. Payload-free actions come from the
 * constructor, the other two from their factories, so an action's case and its payload agree.
 * Apart from constant tables and the preset list, nothing is shared between calls.
 */
#include "core/gesture_action.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "core/key_names.hpp"
#include "core/platform_wording.hpp"

namespace clickvane {

namespace {

using Case = GestureAction::Case;

// Must stay in enum order: `back` is 6, so entry 6 is its name in both directions.
constexpr std::array<std::string_view, 10> kCaseNames = {
    "none",       "missionControl", "appExpose", "showDesktop", "spaceLeft",
    "spaceRight", "back",           "forward",   "shortcut",    "open",
};

// Covers values 0 to 7 only; `title` handles `shortcut` (8) and `open` (9) before it indexes here.
constexpr std::array<std::string_view, 8> kPresetTitles = {
    "Nothing",      wording::overview,          wording::applicationWindows,
    "Show Desktop", wording::previousWorkspace, wording::nextWorkspace,
    wording::back,  wording::forward,
};

constexpr size_t index(Case actionCase) {
    return static_cast<size_t>(actionCase);
}

}  // namespace

GestureAction::GestureAction(Case payloadFree) : case_(payloadFree) {
    if (payloadFree == Case::shortcut || payloadFree == Case::open) {
        throw std::invalid_argument("gesture action: case needs a payload");
    }
}

GestureAction GestureAction::shortcut(uint16_t keyCode, uint64_t modifiers) {
    // Starts from the default action and sets the case directly, because the public constructor
    // throws for this case.
    GestureAction action;
    action.case_ = Case::shortcut;
    action.keyCode_ = keyCode;
    action.modifiers_ = modifiers;
    return action;
}

GestureAction GestureAction::open(std::string target) {
    GestureAction action;
    action.case_ = Case::open;
    action.target_ = std::move(target);
    return action;
}

std::string GestureAction::title() const {
    switch (case_) {
        case Case::shortcut:
            return "Shortcut " + KeyNames::describe(keyCode_, modifiers_);
        case Case::open:
            return "Open " + target_;
        default:
            return std::string(kPresetTitles[index(case_)]);
    }
}

const std::vector<GestureAction>& GestureAction::presets() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<GestureAction> presets = {
        GestureAction(Case::none),      GestureAction(Case::missionControl),
        GestureAction(Case::appExpose), GestureAction(Case::showDesktop),
        GestureAction(Case::spaceLeft), GestureAction(Case::spaceRight),
        GestureAction(Case::back),      GestureAction(Case::forward),
    };
    return presets;
}

std::string_view caseName(Case actionCase) {
    return kCaseNames[index(actionCase)];
}

std::optional<Case> gestureActionCase(std::string_view name) {
    for (size_t i = 0; i < kCaseNames.size(); ++i) {
        if (kCaseNames[i] == name) return static_cast<Case>(i);
    }
    return std::nullopt;
}

GestureActionMap defaultGestureActions() {
    // Directions cross over for spaces: swiping left binds `spaceRight`, and swiping right binds
    // `spaceLeft`.
    return {
        {"2-finger swipe left", GestureAction(Case::none)},
        {"2-finger swipe right", GestureAction(Case::none)},
        {"2-finger swipe up", GestureAction(Case::none)},
        {"2-finger swipe down", GestureAction(Case::none)},
        {"3-finger swipe left", GestureAction(Case::spaceRight)},
        {"3-finger swipe right", GestureAction(Case::spaceLeft)},
        {"3-finger swipe up", GestureAction(Case::missionControl)},
        {"3-finger swipe down", GestureAction(Case::appExpose)},
    };
}

}  // namespace clickvane
