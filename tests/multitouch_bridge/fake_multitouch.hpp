#pragma once

// Substitute framework functions for the device manager. The framework's functions carry no
// context, so the fake keeps its state in one process-wide object.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "multitouch_bridge/hotplug_monitor.hpp"
#include "multitouch_bridge/mt_api.hpp"

namespace clickvane::testing {

struct FakeDevice {
    std::string name;
    int32_t familyID = 0;
    uint64_t deviceID = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isBuiltIn = false;
    bool reportsProperties = true;  // false: the getters leave their out-values alone

    MTDeviceRef ref() { return this; }
};

class FakeFramework {
  public:
    static FakeFramework& instance();
    static MTAPI api();

    /// Forgets every call, numbers lists from 1 again and presents no device array.
    void reset();
    /// What the next createList returns; none gives a null array.
    void present(std::optional<std::vector<MTDeviceRef>> devices);
    /// The calls made since the last take, e.g. "register mouse", "start mouse 0", "release list
    /// 1".
    std::vector<std::string> takeCalls();

    void record(std::string call);
    MTDeviceArray* createList();
    void release(MTDeviceArray* array);

  private:
    struct List {
        MTDeviceArray array;
        std::vector<MTDeviceRef> items;
        int serial;
    };

    std::mutex lock_;
    std::map<const MTDeviceArray*, std::unique_ptr<List>> lists_;
    std::optional<std::vector<MTDeviceRef>> present_;
    std::vector<std::string> calls_;
    int listsCreated_ = 0;
};

class FakeHotplug : public HotplugMonitor {
  public:
    bool start(std::function<void()> onChange) override;
    void stop() override;
    /// A device came or went.
    void notify();

    bool available = true;  // set before the manager starts
    int starts = 0;
    int stops = 0;

  private:
    std::mutex lock_;
    std::function<void()> onChange_;
};

}  // namespace clickvane::testing
