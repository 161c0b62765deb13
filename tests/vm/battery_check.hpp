#pragma once

#include "fake_mouse.hpp"

namespace vmtest {

/// The battery reader, over sysfs, finds the Magic Mouse's charge and address, and not the charge
/// of another maker's mouse present beside it.
bool checkBattery(Kind kind);

}  // namespace vmtest
