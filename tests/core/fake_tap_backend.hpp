#pragma once

// A tap backend for tests: each created tap runs a real loop on the controller's thread, fed from
// a queue the test fills, and keeps everything that came out (a dropped event as none). What a
// tap saw lives in its feed, which the backend keeps after the tap is gone.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/tap_backend.hpp"

namespace clickvane {

class FakeTapFeed {
  public:
    FakeTapFeed(uint64_t mask, bool listenOnly) : mask(mask), listenOnly(listenOnly) {}

    const uint64_t mask;
    const bool listenOnly;

    // ---- the test's side
    /// Queues an event as the platform would deliver it.
    void send(const InputEvent& event);
    /// The platform switches the tap off, once the events queued before have gone through, and
    /// says so through the callback.
    void disable(bool userInput);
    /// The platform switches the tap off without a word.
    void switchOff();
    /// Waits (a few seconds at most) until `count` events have come out; returns all so far.
    std::vector<std::optional<InputEvent>> waitForResults(size_t count) const;

    bool enabled() const;
    /// The name of the thread that ran the loop; empty until it ran.
    std::string threadName() const;
    /// The tap was destroyed.
    bool destroyed() const;
    /// Waits (a few seconds at most) until the tap is destroyed; whether it was.
    bool waitUntilDestroyed() const;

    // ---- the tap's side
    void run(const TapBackend::Callback& callback, const TapBackend::Delivered& delivered);
    void stop();
    void setEnabled(bool enabled);
    void markDestroyed();

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<InputEvent> pending_;
    std::vector<std::optional<InputEvent>> results_;
    bool stopRequested_ = false;
    bool enabled_ = false;
    bool destroyed_ = false;
    std::string threadName_;
};

class FakeTapBackend final : public TapBackend {
  public:
    std::atomic<bool> trusted{true};
    std::atomic<bool> failCreation{false};

    bool isTrusted(bool prompt) override;
    std::unique_ptr<Tap> createTap(uint64_t mask, bool listenOnly, Callback callback,
                                   Delivered delivered) override;

    /// The `prompt` argument of every trust check so far.
    std::vector<bool> trustChecks() const;
    size_t tapsCreated() const;
    /// The feed of the most recently created tap.
    FakeTapFeed& feed();

  private:
    mutable std::mutex lock_;
    std::vector<bool> trustChecks_;
    std::vector<std::unique_ptr<FakeTapFeed>> feeds_;
};

}  // namespace clickvane
