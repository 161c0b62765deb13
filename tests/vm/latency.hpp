#pragma once

#include <string>

#include "fake_mouse.hpp"
#include "scenario_runner.hpp"

namespace vmtest {

/// Presses `presses` times and prints the median and 99th percentile of the time from each
/// press's write to the fake mouse to the press on `program`'s virtual mouse. Returns false when
/// the program did not forward them.
bool measureLatency(Kind kind, const Program& program, const std::string& label, int presses);

}  // namespace vmtest
