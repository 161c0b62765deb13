#pragma once

// The desktop's own actions that built-in gesture actions trigger. Each platform reaches them its
// own way: the desktop's interfaces where it has them, key chords or buttons elsewhere.

#include <cstdint>

namespace clickvane {

enum class SystemAction : uint8_t {
    overview,
    applicationWindows,
    showDesktop,
    previousWorkspace,
    nextWorkspace,
    back,
    forward,
};

class SystemActions {
  public:
    virtual ~SystemActions() = default;

    /// Carries the action out; one that cannot be reached does nothing. Reports nothing.
    virtual void perform(SystemAction action) = 0;
};

}  // namespace clickvane
