/*
 * Checks how a system action finds its way to the desktop in use. desktopOf() turns the session's
 * desktop name into a Desktop, and routeFor() gives the route for that desktop and an action; the
 * route's kind decides which of its other fields carry a value. Where GNOME needs a key the user
 * has bound, chordOfBinding() turns the text of the binding into a key code and modifier flags.
 * Routes do not hold kernel key codes, so the tests pass them through LinuxKeys::keyFor() before
 * comparing.
 */
#include "platform/linux/system_action_routes.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>

#include "core/key_names.hpp"
#include "platform/linux/linux_keys.hpp"

namespace clickvane {
namespace {

using Kind = SystemActionRoute::Kind;

// The name is a list separated by colons and an entry must match as a whole: "ubuntu:GNOME" is
// GNOME by its second entry, while "GNOME-Flashback" is not. A null pointer, which getenv()
// returns for an unset variable, counts as an unknown desktop.
TEST(SystemActionRoutesTest, TellsTheDesktopFromItsName) {
    EXPECT_EQ(desktopOf("GNOME"), Desktop::gnome);
    EXPECT_EQ(desktopOf("ubuntu:GNOME"), Desktop::gnome);
    EXPECT_EQ(desktopOf("KDE"), Desktop::kde);
    EXPECT_EQ(desktopOf("sway"), Desktop::sway);
    EXPECT_EQ(desktopOf("XFCE"), Desktop::other);
    EXPECT_EQ(desktopOf("GNOME-Flashback:Unity"), Desktop::other);
    EXPECT_EQ(desktopOf(""), Desktop::other);
    EXPECT_EQ(desktopOf(nullptr), Desktop::other);
}

TEST(SystemActionRoutesTest, EachDesktopReachesTheActionsItsOwnWay) {
    using enum SystemAction;
    EXPECT_EQ(routeFor(Desktop::gnome, overview).kind, Kind::gnomeOverview);
    EXPECT_EQ(routeFor(Desktop::gnome, applicationWindows).kind, Kind::gnomeOverview);
    // Comparing the whole route also proves that the fields this kind does not use stay zero.
    EXPECT_EQ(routeFor(Desktop::kde, overview),
              (SystemActionRoute{Kind::kwinShortcut, "Overview", 0, 0, 0}));
    EXPECT_EQ(routeFor(Desktop::kde, applicationWindows).name, "ExposeClass");
    EXPECT_EQ(routeFor(Desktop::kde, showDesktop).name, "Show Desktop");
    EXPECT_EQ(routeFor(Desktop::kde, previousWorkspace).name, "Switch One Desktop to the Left");
    EXPECT_EQ(routeFor(Desktop::kde, nextWorkspace).name, "Switch One Desktop to the Right");
    EXPECT_EQ(routeFor(Desktop::other, overview), overviewKey());
    EXPECT_EQ(routeFor(Desktop::sway, previousWorkspace),
              (SystemActionRoute{Kind::swayCommand, "workspace prev", 0, 0, 0}));
    EXPECT_EQ(routeFor(Desktop::sway, nextWorkspace).name, "workspace next");

    // GNOME's workspace keys: Super+Alt+arrow, pressed on the virtual keyboard.
    const SystemActionRoute left = routeFor(Desktop::gnome, previousWorkspace);
    EXPECT_EQ(left.kind, Kind::keyChord);
    EXPECT_EQ(LinuxKeys::keyFor(left.keyCode), KEY_LEFT);
    // The command flag stands for Super here and option for Alt.
    EXPECT_EQ(left.flags, ModifierFlags::command | ModifierFlags::option);
    EXPECT_EQ(LinuxKeys::keyFor(routeFor(Desktop::gnome, nextWorkspace).keyCode), KEY_RIGHT);
    EXPECT_EQ(LinuxKeys::keyFor(overviewKey().keyCode), KEY_LEFTMETA);

    // Back and forward are buttons of the mouse itself, so the desktop makes no difference.
    for (Desktop desktop : {Desktop::gnome, Desktop::kde, Desktop::sway, Desktop::other}) {
        EXPECT_EQ(routeFor(desktop, back),
                  (SystemActionRoute{Kind::mouseButton, {}, 0, 0, BTN_SIDE}));
        EXPECT_EQ(routeFor(desktop, forward).button, BTN_EXTRA);
    }
}

TEST(SystemActionRoutesTest, NamesTheActionsADesktopHasNoWayTo) {
    // The text has to agree with routeFor(): the three actions named here are the ones that get
    // Kind::none below. An empty text means that nothing is out of reach.
    EXPECT_EQ(unreachableActions(Desktop::sway), "Overview, Application Windows, Show Desktop");
    for (SystemAction action :
         {SystemAction::overview, SystemAction::applicationWindows, SystemAction::showDesktop})
        EXPECT_EQ(routeFor(Desktop::sway, action).kind, Kind::none);
    EXPECT_EQ(unreachableActions(Desktop::other), "Show Desktop");
    EXPECT_EQ(unreachableActions(Desktop::kde), "");
    EXPECT_EQ(unreachableActions(Desktop::gnome), "");
}

}  // namespace
}  // namespace clickvane

namespace clickvane {
namespace {

TEST(SystemActionRoutesTest, PressesTheShowDesktopKeyGnomeUsersBound) {
    // The route names a binding and carries no key, since the key depends on what the user has
    // set.
    EXPECT_EQ(routeFor(Desktop::gnome, SystemAction::showDesktop),
              (SystemActionRoute{Kind::gnomeBinding, "show-desktop", 0, 0, 0}));
    const auto superD = chordOfBinding("['<Super>d']\n");
    ASSERT_TRUE(superD);
    EXPECT_EQ(LinuxKeys::keyFor(superD->keyCode), KEY_D);
    EXPECT_EQ(superD->flags, ModifierFlags::command);
    // With several bindings the first one counts, so this is Control+Alt+F2 and not Super+D.
    // Primary means Control.
    const auto controlAltF2 = chordOfBinding("['<Primary><Alt>F2', '<Super>d']");
    ASSERT_TRUE(controlAltF2);
    EXPECT_EQ(LinuxKeys::keyFor(controlAltF2->keyCode), KEY_F2);
    EXPECT_EQ(controlAltF2->flags, ModifierFlags::control | ModifierFlags::option);
    EXPECT_EQ(LinuxKeys::keyFor(chordOfBinding("['<Shift>Page_Up']")->keyCode), KEY_PAGEUP);
    // No chord comes from an empty list in either spelling, an unknown modifier, an unknown key or
    // a modifier whose bracket is not closed.
    for (const char* unbound : {"@as []", "[]", "['<Hyper>d']", "['XF86Explorer']", "['<Super"})
        EXPECT_EQ(chordOfBinding(unbound), std::nullopt) << unbound;
}

}  // namespace
}  // namespace clickvane
