/*
 * Declares the check that sends fake touches through the real driver.
 */
#pragma once

#include "fake_mouse.hpp"

namespace vmtest {

bool checkDriver(Kind kind);

}  // namespace vmtest
