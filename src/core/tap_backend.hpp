#pragma once

// What the event tap needs from the platform: a tap in front of every application that hands each
// button and scroll event to a callback, in order, and delivers what the callback returns in its
// place. The Linux backend grabs the mouse's event node and re-emits through a virtual device;
// tests feed records by hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/input_event.hpp"

namespace clickvane {

/// One created tap. `run` belongs to the tap's thread. The callback is called one call at a time,
/// on the tap's thread or on the thread that read the event (a platform may decide where it read,
/// to keep latency down). `stopLoop`, `setEnabled` and `isEnabled` may be called from any thread,
/// including from inside the callback, and so may the tap be destroyed once its loop has ended.
///
/// Locking: a tap never holds a lock of its own while it calls the callback. The controller calls
/// `setEnabled`/`isEnabled` under its lock, and its callback takes that same lock; a tap that
/// called back under its own lock could deadlock against a thread re-enabling it. So a tap's own
/// lock guards only its own state, is taken only briefly, and is released around every callback.
class Tap {
  public:
    virtual ~Tap() = default;

    /// Runs the tap's loop on the calling thread, calling the callback for every event, until
    /// `stopLoop`. A stop requested before `run` began makes `run` return at once.
    virtual void run() = 0;
    virtual void stopLoop() = 0;

    /// A disabled tap lets events through untouched. The platform may disable a tap by itself; it
    /// then sends a tap-disabled notification through the callback.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class TapBackend {
  public:
    /// Returns the event to deliver in place of the one received; none drops it.
    using Callback = std::function<std::optional<InputEvent>(InputEvent)>;
    /// Called like the callback, one call at a time with it, once the events it answered for have
    /// been delivered: the place for work that must not delay them.
    using Delivered = std::function<void()>;

    virtual ~TapBackend() = default;

    /// Whether the process may observe and change input; with `prompt` the platform asks the user
    /// for the permission when it is missing.
    virtual bool isTrusted(bool prompt) = 0;

    /// A tap for the event types in `mask` (one bit per type number), created disabled. A
    /// listen-only tap calls the callback but ignores its answer and never drops or changes an
    /// event. Null when the tap cannot be created.
    virtual std::unique_ptr<Tap> createTap(uint64_t mask, bool listenOnly, Callback callback,
                                           Delivered delivered) = 0;
};

}  // namespace clickvane
