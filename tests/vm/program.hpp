#pragma once

// The program under test as the desktop application wires it: the shared multitouch manager on
// the evdev source, the engine host, and the event tap over the uinput backend, with default
// settings and the scroll tweaks a mode asks for. It prints "vm-app: ..." lines the test driver
// waits for.

#include <string>
#include <vector>

#include "evdev_node.hpp"
#include "fake_mouse.hpp"

namespace vmtest {

/// Modes: "correct" (default settings), "scroll-tweaks", "scroll-speed", "listen-only", and
/// "wait-for-access": default settings as the user "nobody", waiting until it may take the mouse.
/// Besides the tap's state it reports how many mice another program holds ("vm-app: held N")
/// and each time its watchdog had to switch the tap on again.
int runProgram(const std::string& mode);

std::vector<std::string> programArguments(const std::string& mode, Kind kind);
/// The virtual mouse it makes for the fake mouse `kind`.
NodeId programOutput(Kind kind);

}  // namespace vmtest
