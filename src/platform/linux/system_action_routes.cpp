/*
 * Decides how a system action is reached on a given desktop. desktopOf turns the environment value
 * into a Desktop, which selects a column of one constant table, while the action selects the row.
 * Nothing is pressed or sent here: the functions return descriptions for a caller to carry out.
 * chordOfBinding complements the table by turning a GNOME setting's text into a key chord of the
 * same form.
 */
#include "platform/linux/system_action_routes.hpp"

#include <linux/input.h>

#include <string>

#include "core/key_names.hpp"
#include "platform/linux/linux_keys.hpp"

namespace clickvane {

namespace {

using Kind = SystemActionRoute::Kind;

// Used as the chord's main key with no flags, so Super is tapped alone.
constexpr uint16_t superKeyCode = 55;

// These helpers fill the fields their kind uses and leave the others empty or zero. The name is a
// view, not a copy, so it must point to text that outlives the route, as the table's literals do.
constexpr SystemActionRoute kwin(std::string_view name) {
    return {Kind::kwinShortcut, name, 0, 0, 0};
}
constexpr SystemActionRoute chord(uint16_t keyCode, uint64_t flags) {
    return {Kind::keyChord, {}, keyCode, flags, 0};
}
// Takes an evdev button code, unlike chord, which takes a virtual key code.
constexpr SystemActionRoute button(uint16_t code) {
    return {Kind::mouseButton, {}, 0, 0, code};
}
constexpr SystemActionRoute sway(std::string_view command) {
    return {Kind::swayCommand, command, 0, 0, 0};
}
constexpr SystemActionRoute gnomeOverview{Kind::gnomeOverview, {}, 0, 0, 0};
constexpr SystemActionRoute none{};

// The command flag stands for Super and option for Alt, the same mapping chordOfBinding uses.
constexpr uint64_t superAlt = ModifierFlags::command | ModifierFlags::option;
constexpr uint64_t controlAlt = ModifierFlags::control | ModifierFlags::option;

// One action with a route for each desktop. The title is the text unreachableActions lists.
struct Row {
    SystemAction action;
    SystemActionRoute gnome;
    SystemActionRoute kde;
    SystemActionRoute sway;
    SystemActionRoute other;
    std::string_view title;
};

// Back and forward are the mouse's side buttons everywhere: browsers, file managers and both
// toolkits take them, on every keyboard layout. GNOME binds no show-desktop key by default, so
// only a binding the user made is pressed; other desktops agree on none. sway has no overview
// and no show-desktop at all, and its stock configuration binds no workspace key, so its
// workspaces are switched by command.
constexpr Row routes[] = {
    {SystemAction::overview, gnomeOverview, kwin("Overview"), none, chord(superKeyCode, 0),
     "Overview"},
    {SystemAction::applicationWindows, gnomeOverview, kwin("ExposeClass"), none,
     chord(superKeyCode, 0), "Application Windows"},
    {SystemAction::showDesktop,
     {Kind::gnomeBinding, "show-desktop", 0, 0, 0},
     kwin("Show Desktop"),
     none,
     none,
     "Show Desktop"},
    {SystemAction::previousWorkspace, chord(KeyCode::leftArrow, superAlt),
     kwin("Switch One Desktop to the Left"), sway("workspace prev"),
     chord(KeyCode::leftArrow, controlAlt), "Previous Workspace"},
    {SystemAction::nextWorkspace, chord(KeyCode::rightArrow, superAlt),
     kwin("Switch One Desktop to the Right"), sway("workspace next"),
     chord(KeyCode::rightArrow, controlAlt), "Next Workspace"},
    {SystemAction::back, button(BTN_SIDE), button(BTN_SIDE), button(BTN_SIDE), button(BTN_SIDE),
     "Back"},
    {SystemAction::forward, button(BTN_EXTRA), button(BTN_EXTRA), button(BTN_EXTRA),
     button(BTN_EXTRA), "Forward"},
};

// The `other` case leaves the switch for the final return, so a value outside the enum also gets
// that column.
const SystemActionRoute& routeIn(const Row& row, Desktop desktop) {
    switch (desktop) {
        case Desktop::gnome:
            return row.gnome;
        case Desktop::kde:
            return row.kde;
        case Desktop::sway:
            return row.sway;
        case Desktop::other:
            break;
    }
    return row.other;
}

}  // namespace

Desktop desktopOf(const char* xdgCurrentDesktop) {
    if (xdgCurrentDesktop == nullptr) return Desktop::other;
    // A colon-separated list, most specific first ("ubuntu:GNOME").
    const std::string_view names(xdgCurrentDesktop);
    // For "ubuntu:GNOME" the first turn takes 0 to 6, "ubuntu", which matches nothing; the next
    // starts at 7 and finds "GNOME". Clamping npos to the size lets the last name end there, and
    // start then passes the size and stops the loop. Names are compared with case.
    for (size_t start = 0; start <= names.size();) {
        const size_t end = std::min(names.find(':', start), names.size());
        const std::string_view name = names.substr(start, end - start);
        if (name == "GNOME") return Desktop::gnome;
        if (name == "KDE") return Desktop::kde;
        if (name == "sway") return Desktop::sway;
        start = end + 1;
    }
    return Desktop::other;
}

SystemActionRoute routeFor(Desktop desktop, SystemAction action) {
    for (const Row& row : routes) {
        if (row.action == action) return routeIn(row, desktop);
    }
    return none;
}

// Lists titles in table order: "Overview, Application Windows, Show Desktop" for sway, and an
// empty string for GNOME and KDE. Only the kind is checked, so GNOME's show-desktop counts as
// reachable even when the user has bound no key to it.
std::string unreachableActions(Desktop desktop) {
    std::string titles;
    for (const Row& row : routes) {
        if (routeIn(row, desktop).kind != Kind::none) continue;
        if (!titles.empty()) titles += ", ";
        titles += row.title;
    }
    return titles;
}

SystemActionRoute overviewKey() {
    return chord(superKeyCode, 0);
}

// "['<Super>d']" gives the accelerator "<Super>d"; the loop turns "<Super>" into the command flag
// and leaves "d" as the key name. Later bindings in the list are not tried, even if the first
// can't be used.
std::optional<SystemActionRoute> chordOfBinding(std::string_view binding) {
    // "['<Super>d', '<Primary>F2']": the first quoted accelerator.
    const size_t open = binding.find('\'');
    // An empty list, which gsettings prints as "@as []", has no quote and ends here.
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = binding.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view accelerator = binding.substr(open + 1, close - open - 1);

    uint64_t flags = 0;
    // Each turn removes one "<...>" prefix, so "<Super><Shift>d" takes two. An unknown modifier
    // rejects the whole binding, because pressing the key without it would be a different
    // shortcut.
    while (accelerator.starts_with('<')) {
        const size_t end = accelerator.find('>');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view modifier = accelerator.substr(1, end - 1);
        if (modifier == "Super") {
            flags |= ModifierFlags::command;
        } else if (modifier == "Primary" || modifier == "Control" || modifier == "Ctrl") {
            flags |= ModifierFlags::control;
        } else if (modifier == "Alt") {
            flags |= ModifierFlags::option;
        } else if (modifier == "Shift") {
            flags |= ModifierFlags::shift;
        } else {
            return std::nullopt;  // a modifier we cannot press
        }
        accelerator.remove_prefix(end + 1);
    }
    // The name is first looked up as an evdev key, then converted to a virtual key code, because
    // that is what a keyChord route carries. Either lookup may fail, and then there is no chord.
    const auto key = LinuxKeys::keyNamed(accelerator);
    if (!key) return std::nullopt;
    const auto keyCode = LinuxKeys::keyCodeFor(*key);
    if (!keyCode) return std::nullopt;
    return chord(*keyCode, flags);
}

}  // namespace clickvane
