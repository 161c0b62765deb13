#pragma once

#include "evdev_node.hpp"
#include "fake_mouse.hpp"

namespace vmtest {

/// The name of the bare forwarder's virtual mouse.
inline const NodeId forwarderNode{"VM bare forwarder", "vm-forwarder"};

/// Grabs the input node of the fake mouse `kind` and copies its button and motion events to a
/// virtual mouse of its own, without any logic: the yardstick the program's added latency is
/// measured against. Runs until killed.
int runForwarder(Kind kind);

}  // namespace vmtest
