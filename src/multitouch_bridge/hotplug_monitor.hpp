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

    /// Stops watching; once it returns, `onChange` is not called again.
    virtual void stop() = 0;
};

}  // namespace clickvane
