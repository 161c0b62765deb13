#pragma once

#include <string>

namespace vmtest {

/// The name of the bare forwarder's virtual mouse.
inline constexpr const char* forwarderName = "VM bare forwarder";

/// Grabs the input node called `mouseName` and copies its button and motion events to a virtual
/// mouse of its own, without any logic: the yardstick the program's added latency is measured
/// against. Runs until killed.
int runForwarder(const std::string& mouseName);

}  // namespace vmtest
