#pragma once

#include "fake_mouse.hpp"
#include "scenario_runner.hpp"

namespace vmtest {

/// With the project's udev rule installed, the seat user's access tag is on the Magic Mouse's
/// event node and on /dev/uinput, and on no other mouse or keyboard; the program's virtual mouse
/// is known to udev as a mouse on the real one's bus.
bool checkUaccess(Kind kind, const Program& program);

}  // namespace vmtest
