/*
 * Plays the platform's side of an event tap for tests. Creating a tap stores a new feed in the
 * backend and returns a thin tap that forwards to it. The test queues events on the feed, the
 * thread inside run() takes them one at a time through the callback and records the results, and
 * the test waits for those. One mutex per feed guards this state. A tap refers to its feed without
 * owning it, so the backend must outlive its taps.
 */
#include "fake_tap_backend.hpp"

#include <pthread.h>

#include <chrono>
#include <stdexcept>

namespace clickvane {

namespace {

class FakeTap final : public Tap {
  public:
    FakeTap(FakeTapFeed& feed, TapBackend::Callback callback, TapBackend::Delivered delivered)
        : feed_(feed), callback_(std::move(callback)), delivered_(std::move(delivered)) {}
    // The feed outlives the tap, so a test can wait for this without touching the destroyed
    // object.
    ~FakeTap() override { feed_.markDestroyed(); }

    void run() override { feed_.run(callback_, delivered_); }
    void stopLoop() override { feed_.stop(); }
    void setEnabled(bool enabled) override { feed_.setEnabled(enabled); }
    bool isEnabled() const override { return feed_.enabled(); }

  private:
    FakeTapFeed& feed_;
    TapBackend::Callback callback_;
    TapBackend::Delivered delivered_;
};

bool isNotification(EventType type) {
    return type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput;
}

}  // namespace

void FakeTapFeed::send(const InputEvent& event) {
    std::lock_guard guard(lock_);
    pending_.push_back(event);
    changed_.notify_all();
}

void FakeTapFeed::disable(bool userInput) {
    InputEvent notification;
    notification.type =
        userInput ? EventType::tapDisabledByUserInput : EventType::tapDisabledByTimeout;
    std::lock_guard guard(lock_);
    // The enabled flag stays as it is here; run() clears it when the notification's turn comes,
    // after the events queued before it.
    pending_.push_back(notification);
    changed_.notify_all();
}

void FakeTapFeed::switchOff() {
    setEnabled(false);
}

std::vector<std::optional<InputEvent>> FakeTapFeed::waitForResults(size_t count) const {
    std::unique_lock lock(lock_);
    // After a timeout the results so far are returned anyway, so callers must check the size. The
    // count covers everything since the loop started, not just new results.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return results_.size() >= count; });
    return results_;
}

bool FakeTapFeed::enabled() const {
    std::lock_guard guard(lock_);
    return enabled_;
}

std::string FakeTapFeed::threadName() const {
    std::lock_guard guard(lock_);
    return threadName_;
}

bool FakeTapFeed::destroyed() const {
    std::lock_guard guard(lock_);
    return destroyed_;
}

void FakeTapFeed::run(const TapBackend::Callback& callback,
                      const TapBackend::Delivered& delivered) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::unique_lock lock(lock_);
    threadName_ = name;
    while (true) {
        changed_.wait(lock, [&] { return stopRequested_ || !pending_.empty(); });
        // Stopping wins over queued events: whatever is still pending is never processed.
        if (stopRequested_) return;
        const InputEvent event = pending_.front();
        pending_.pop_front();
        // The platform switches the tap off just before it says so; a disabled tap sees nothing
        // but that news.
        if (isNotification(event.type)) enabled_ = false;
        if (!enabled_ && !isNotification(event.type)) {
            // The event is recorded as passed through unchanged, without asking the callback. A
            // feed starts disabled, so events taken before setEnabled(true) end up here too.
            results_.push_back(event);
        } else {
            lock.unlock();  // the callbacks take the controller's and the host's locks
            std::optional<InputEvent> result = callback(event);
            if (delivered) delivered();
            lock.lock();
            // Stored only after both callbacks have returned, so a test that sees the new result
            // knows they are done.
            results_.push_back(result);
        }
        changed_.notify_all();
    }
}

void FakeTapFeed::stop() {
    std::lock_guard guard(lock_);
    stopRequested_ = true;
    changed_.notify_all();
}

void FakeTapFeed::setEnabled(bool enabled) {
    std::lock_guard guard(lock_);
    // Nobody needs waking, as no wait condition looks at this flag.
    enabled_ = enabled;
}

bool FakeTapFeed::waitUntilDestroyed() const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return destroyed_; });
}

void FakeTapFeed::markDestroyed() {
    std::lock_guard guard(lock_);
    destroyed_ = true;
    changed_.notify_all();
}

bool FakeTapBackend::isTrusted(bool prompt) {
    std::lock_guard guard(lock_);
    trustChecks_.push_back(prompt);
    return trusted;
}

std::unique_ptr<Tap> FakeTapBackend::createTap(uint64_t mask, bool listenOnly, Callback callback,
                                               Delivered delivered) {
    if (failCreation) return nullptr;
    std::lock_guard guard(lock_);
    // Each feed is allocated on its own, so the references held by earlier taps stay valid when
    // the vector grows.
    feeds_.push_back(std::make_unique<FakeTapFeed>(mask, listenOnly));
    return std::make_unique<FakeTap>(*feeds_.back(), std::move(callback), std::move(delivered));
}

std::vector<bool> FakeTapBackend::trustChecks() const {
    std::lock_guard guard(lock_);
    return trustChecks_;
}

size_t FakeTapBackend::tapsCreated() const {
    std::lock_guard guard(lock_);
    return feeds_.size();
}

FakeTapFeed& FakeTapBackend::feed() {
    std::lock_guard guard(lock_);
    if (feeds_.empty()) throw std::logic_error("no tap was created");
    return *feeds_.back();
}

}  // namespace clickvane
