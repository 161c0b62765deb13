#pragma once

#include "fake_mouse.hpp"

namespace vmtest {

/// With the project's udev rule installed, the seat user's access tag is on the Magic Mouse's
/// event node and on /dev/uinput, and on no other mouse or keyboard.
bool checkUaccess(Kind kind);

}  // namespace vmtest
