#pragma once

#include <string>
#include <vector>

#include "fake_mouse.hpp"

namespace vmtest {

/// How the program under test is started and where its output appears.
struct Program {
    /// Arguments that start it in a mode, given the mode's name.
    std::vector<std::string> (*arguments)(const std::string& mode, Kind kind);
    NodeId (*output)(Kind kind);  // its virtual mouse
};

/// Plays every scenario on a fresh fake mouse of `kind`: first against the bare driver, then with
/// the program running. Prints one line per scenario; returns whether all passed.
bool runScenarios(Kind kind, const Program& program);

}  // namespace vmtest
