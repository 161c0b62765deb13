#pragma once

#include "fake_mouse.hpp"
#include "scenario_runner.hpp"

namespace vmtest {

/// Presses `presses` times through `forwarder` and as many through `program`, in alternating
/// rounds on one fake mouse so that both meet the same load, and prints the median and 99th
/// percentile of the time from each press's write to the fake mouse to the press on the program's
/// virtual mouse, with the program's ratios to the forwarder's. The ratios are printed, never
/// asserted: the machine is shared. Returns false when a program did not forward the presses.
bool compareLatency(Kind kind, const Program& forwarder, const Program& program, int presses);

}  // namespace vmtest
