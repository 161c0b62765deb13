#pragma once

// Tells the device manager that multitouch devices came or went.

#include <functional>

namespace clickvane {

class HotplugMonitor {
  public:
    virtual ~HotplugMonitor() = default;

    /// Starts watching for multitouch devices that arrive or leave; devices present now do not
    /// count. `onChange` is called once per arrival or removal, from any thread. Returns false when
    /// watching is impossible.
    virtual bool start(std::function<void()> onChange) = 0;

    /// Stops watching. Once it returns, `onChange` is not running and is not called again: a
    /// call under way on the monitor's thread has returned first, so nothing it queues can
    /// outlive the caller's teardown. Never called from inside `onChange`.
    virtual void stop() = 0;
};

}  // namespace clickvane
