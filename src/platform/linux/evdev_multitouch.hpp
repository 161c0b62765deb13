#pragma once

// The multitouch entry points filled by evdev: devices from udev, frames from each node's reader.
// Linking this library makes them the shared multitouch manager's default, with udev hot-plug.

#include "multitouch_bridge/mt_api.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"

namespace clickvane {

/// The nine entry points over the evdev nodes. A device reference is an EvdevNode, valid until
/// the list that named it is released.
MTAPI evdevMTAPI();

/// Those entry points with a udev hot-plug monitor.
MultitouchManager::Backend evdevMultitouchBackend();

}  // namespace clickvane
