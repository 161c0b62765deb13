#pragma once

// What `--demo` runs on instead of the real mouse: a Magic Mouse that is not
// there, with three fingers on it, and an event tap that is always allowed and
// touches no device. The model runs on them unchanged, so the windows show one
// consistent picture: the mouse connected, input access granted, the fingers
// live, the split line where the settings put it.

#include "core/tap_backend.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"
#include "support/serial_queue.hpp"

namespace clickvane {

/// Always trusted; its taps pass nothing through because they see nothing.
class DemoTapBackend final : public TapBackend {
  public:
    bool isTrusted(bool prompt) override;
    std::unique_ptr<Tap> createTap(uint64_t mask, bool listenOnly, Callback callback,
                                   Delivered delivered) override;
};

/// The demo's stand-ins, alive as long as this object; one at a time. The
/// stand-in mouse's frames come from a thread of its own while it is started
/// and go to this object's manager.
class DemoDevices {
  public:
    DemoDevices();
    ~DemoDevices();

    DemoDevices(const DemoDevices&) = delete;
    DemoDevices& operator=(const DemoDevices&) = delete;

    MultitouchManager& multitouch() { return multitouch_; }
    TapBackend& tapBackend() { return tap_; }

  private:
    SerialQueue queue_{MultitouchManager::queueLabel};
    MultitouchManager multitouch_;
    DemoTapBackend tap_;
};

}  // namespace clickvane
