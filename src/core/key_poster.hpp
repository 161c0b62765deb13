#pragma once

#include <cstdint>

namespace clickvane {

/// Posts synthetic key presses as if typed. Implemented by the platform layer.
class KeyPoster {
  public:
    virtual ~KeyPoster() = default;

    /// Key down then key up for `keyCode`, both carrying `flags` (modifier
    /// flag bits). A press that cannot be posted is dropped without a report.
    virtual void postKeyPress(uint16_t keyCode, uint64_t flags) = 0;

    /// Inactive, a poster keeps no input device of its own and drops every
    /// press (the seat belongs to another user meanwhile); active again, it
    /// posts as before. A poster that holds no devices has nothing to do here.
    virtual void setActive(bool /*active*/) {}
};

}  // namespace clickvane
