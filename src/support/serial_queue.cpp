#include "support/serial_queue.hpp"

#include <pthread.h>

#include <algorithm>
#include <future>

namespace clickvane {

namespace {

// Linux keeps 15 characters of a thread's name.
constexpr size_t threadNameLength = 15;

thread_local const SerialQueue* currentQueue = nullptr;

}  // namespace

SerialQueue::SerialQueue(std::string label, Clock& clock)
    : label_(std::move(label)), clock_(clock) {
    // A jump of a fake clock moves the work it made due to the ready list at once, so work
    // submitted after the jump runs after it.
    clockListener_ = clock_.addListener([this] {
        std::lock_guard guard(lock_);
        promoteDueLocked();
        wake_.notify_one();
    });
    worker_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    clock_.removeListener(clockListener_);
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

bool SerialQueue::isCurrent() const {
    return currentQueue == this;
}

void SerialQueue::async(Work work) {
    {
        std::lock_guard guard(lock_);
        promoteDueLocked();
        ready_.emplace_back(0, std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    // The caller waits for the result, so the work may refer to its locals.
    std::promise<void> done;
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

SerialQueue::Token SerialQueue::after(double delay, Work work) {
    if (!(delay > 0)) delay = 0;
    Token token = 0;
    {
        std::lock_guard guard(lock_);
        token = nextToken_++;
        delayed_.emplace(DueKey{clock_.now() + delay, token}, std::move(work));
        promoteDueLocked();
    }
    wake_.notify_one();
    return token;
}

bool SerialQueue::cancel(Token token) {
    if (token == 0) return false;
    std::lock_guard guard(lock_);
    const auto delayed = std::find_if(delayed_.begin(), delayed_.end(), [&](const auto& entry) {
        return entry.first.second == token;
    });
    if (delayed != delayed_.end()) {
        delayed_.erase(delayed);
        return true;
    }
    // Due but not yet started.
    const auto ready = std::find_if(ready_.begin(), ready_.end(),
                                    [&](const auto& entry) { return entry.first == token; });
    if (ready == ready_.end()) return false;
    ready_.erase(ready);
    return true;
}

// Work joins the ready list in the order it falls due; everything that is due moves there before
// new work is queued behind it.
void SerialQueue::promoteDueLocked() {
    if (delayed_.empty()) return;
    const double now = clock_.now();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
        auto entry = delayed_.extract(delayed_.begin());
        ready_.emplace_back(entry.key().second, std::move(entry.mapped()));
    }
}

void SerialQueue::run() {
    currentQueue = this;
    pthread_setname_np(pthread_self(), label_.substr(0, threadNameLength).c_str());

    std::unique_lock lock(lock_);
    while (true) {
        promoteDueLocked();
        if (!ready_.empty()) {
            Work work = std::move(ready_.front().second);
            ready_.pop_front();
            lock.unlock();
            work();
            work = nullptr;  // its captures die off the lock, like the work itself
            lock.lock();
            continue;
        }
        if (stopping_) return;
        if (delayed_.empty()) {
            wake_.wait(lock);
        } else if (auto until = clock_.steadyTimeAt(delayed_.begin()->first.first)) {
            wake_.wait_until(lock, *until);
        } else {
            wake_.wait(lock);
        }
    }
}

}  // namespace clickvane
