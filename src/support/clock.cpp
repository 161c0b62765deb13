#include "support/clock.hpp"

#include <time.h>

#include <cmath>

namespace clickvane {

namespace {

// A timed wait never sleeps longer than this; the waiter simply looks again. It keeps far-off or
// infinite deadlines away from overflowing the steady_clock's range.
constexpr double longestWait = 3600;

}  // namespace

uint64_t clockNanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
}

MonotonicClock& MonotonicClock::instance() {
    static MonotonicClock clock;
    return clock;
}

double MonotonicClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::optional<std::chrono::steady_clock::time_point> MonotonicClock::steadyTimeAt(
    double seconds) const {
    // fmax turns a NaN into 0.
    const double remaining = std::fmin(std::fmax(seconds - now(), 0.0), longestWait);
    return std::chrono::steady_clock::now() +
           std::chrono::ceil<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(remaining));
}

Clock::ListenerKey FakeClock::addListener(Listener listener) {
    std::lock_guard guard(listenersLock_);
    const ListenerKey key = nextKey_++;
    listeners_.emplace(key, std::move(listener));
    return key;
}

void FakeClock::removeListener(ListenerKey key) {
    std::lock_guard guard(listenersLock_);
    listeners_.erase(key);
}

void FakeClock::advance(double seconds) {
    // Listeners are called under the lock so that one being removed is never called afterwards.
    std::lock_guard guard(listenersLock_);
    if (seconds > 0) now_.store(now_.load() + seconds);
    for (const auto& [key, listener] : listeners_)
        listener();
}

}  // namespace clickvane
