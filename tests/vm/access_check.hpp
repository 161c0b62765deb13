#pragma once

// The first hour on a machine: input access granted while the program runs, and a mouse that
// another program holds for a while.

#include <string>

#include "fake_mouse.hpp"
#include "scenario_runner.hpp"

namespace vmtest {

/// Started as an unprivileged user while the Magic Mouse and /dev/uinput are root's only, the
/// program waits; once access is granted the way the project's helper does it (a rule, then a
/// "change" of the devices), it takes the mouse and corrects a two-finger press.
bool checkAccessGrantedLater(Kind kind, const Program& program);

/// While another program grabs the mouse, the program keeps running, says the mouse is held and
/// does not flap its tap; once the other lets go, it takes the mouse and corrects clicks.
bool checkHeldElsewhere(Kind kind, const Program& program);

/// "grab NODE": holds the node's grab until SIGTERM.
int runGrabber(const std::string& node);

}  // namespace vmtest
