#pragma once

// Key presses and side-button clicks through virtual devices of our own: a keyboard for keys,
// and a pointer for the back and forward buttons.

#include <memory>
#include <mutex>

#include "core/key_poster.hpp"
#include "platform/linux/uinput_device.hpp"

namespace clickvane {

class UinputKeyPoster final : public KeyPoster {
  public:
    /// Makes the devices now, so the desktop has picked them up by the first press; what cannot
    /// be made yet is tried again at the next press.
    UinputKeyPoster();

    /// A code outside the key table is dropped.
    void postKeyPress(uint16_t keyCode, uint64_t flags) override;

    /// Inactive destroys both devices; active makes them again.
    void setActive(bool active) override;

    /// Presses and releases `button` (BTN_SIDE or BTN_EXTRA: back and forward, which browsers,
    /// file managers and toolkits understand on every keyboard layout).
    void postButtonClick(uint16_t button);

  private:
    void makeDevices();  // under lock_; nothing while inactive

    std::mutex lock_;
    bool active_ = true;
    std::unique_ptr<UinputDevice> keyboard_;
    std::unique_ptr<UinputDevice> pointer_;
};

}  // namespace clickvane
