#pragma once

// The event tap on Linux: every Magic Mouse's node is grabbed and its events re-emitted through a
// virtual mouse of its own, after the button and wheel events went through the tap's callback.
// Each mouse's frames are decided and written on the thread that read them; the tap's own thread
// follows mice plugged in and lost.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/tap_backend.hpp"

namespace clickvane {

class EvdevTapBackend final : public TapBackend {
  public:
    /// `askForAccess` is what a prompt runs when access is missing (the permission helper); it
    /// may be empty.
    explicit EvdevTapBackend(std::function<void()> askForAccess = {})
        : askForAccess_(std::move(askForAccess)) {}

    /// This process can read every Magic Mouse node and write /dev/uinput.
    bool isTrusted(bool prompt) override;

    /// One virtual mouse per Magic Mouse present, and every Magic Mouse plugged in later. Null
    /// when /dev/uinput cannot be opened (an active tap) or udev cannot be watched.
    std::unique_ptr<Tap> createTap(uint64_t mask, bool listenOnly, Callback callback,
                                   Delivered delivered) override;

    /// The Magic Mouse nodes a tap could not grab because another program holds them.
    static std::vector<std::filesystem::path> busyDevices();

  private:
    std::function<void()> askForAccess_;
};

}  // namespace clickvane
