#pragma once

// Where timed work reads the time. Code that waits takes a Clock so that tests can move time by
// hand instead of sleeping.

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace clickvane {

/// The reading of a system clock (CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, …) in nanoseconds.
uint64_t clockNanoseconds(clockid_t clock);

class Clock {
  public:
    using Listener = std::function<void()>;
    using ListenerKey = uint64_t;

    virtual ~Clock() = default;

    /// Seconds since a fixed, arbitrary origin; never goes backwards.
    virtual double now() const = 0;

    /// The steady_clock instant by which now() will have reached `seconds`, for timed waits; none
    /// for a clock that only moves in jumps, which it announces to its listeners instead.
    virtual std::optional<std::chrono::steady_clock::time_point> steadyTimeAt(
        double seconds) const = 0;

    /// Calls `listener` after every jump of the clock until removeListener(key). A listener runs on
    /// the thread that moved the clock and must not add or remove listeners itself.
    virtual ListenerKey addListener(Listener listener) = 0;
    virtual void removeListener(ListenerKey key) = 0;
};

/// The system's monotonic clock (CLOCK_MONOTONIC). It never jumps, so it has no listeners.
class MonotonicClock final : public Clock {
  public:
    /// The one instance every production queue uses.
    static MonotonicClock& instance();

    double now() const override;
    std::optional<std::chrono::steady_clock::time_point> steadyTimeAt(
        double seconds) const override;
    ListenerKey addListener(Listener) override { return 0; }
    void removeListener(ListenerKey) override {}
};

/// A clock for tests: it stands still until advance() moves it, and then wakes its listeners.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(double start = 0) : now_(start) {}

    double now() const override { return now_.load(); }
    std::optional<std::chrono::steady_clock::time_point> steadyTimeAt(double) const override {
        return std::nullopt;
    }
    ListenerKey addListener(Listener listener) override;
    void removeListener(ListenerKey key) override;

    /// Moves the clock forward by `seconds` (negative or NaN counts as 0) and tells every listener.
    void advance(double seconds);

  private:
    // Atomic rather than under listenersLock_: waiters read the time while holding their own lock,
    // and advance() takes their lock from inside listenersLock_.
    std::atomic<double> now_;
    std::mutex listenersLock_;
    std::map<ListenerKey, Listener> listeners_;
    ListenerKey nextKey_ = 1;
};

}  // namespace clickvane
