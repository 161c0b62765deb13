#pragma once

// The desktop's own actions that built-in gesture actions trigger. Each platform reaches them its
// own way: the desktop's interfaces where it has them, key chords or buttons elsewhere.

#include <cstdint>

#include "core/key_poster.hpp"
#include "core/workspace.hpp"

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

/// The actions as key chords and the overview application, the way the gesture actions were
/// first defined.
class KeyChordSystemActions final : public SystemActions {
  public:
    KeyChordSystemActions(KeyPoster& keys, Workspace& workspace)
        : keys_(keys), workspace_(workspace) {}

    void perform(SystemAction action) override;

  private:
    KeyPoster& keys_;
    Workspace& workspace_;
};

}  // namespace clickvane
