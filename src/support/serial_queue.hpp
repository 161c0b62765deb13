#pragma once

// A named serial queue: one worker thread runs submitted work one item at a time, in order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/clock.hpp"

namespace clickvane {

class SerialQueue {
  public:
    using Work = std::function<void()>;

    /// Names one piece of delayed work, for cancel(). Never 0.
    using Token = uint64_t;

    /// Starts the worker thread, named after `label` (cut to the 15 characters Linux keeps).
    /// Delayed work is timed on `clock`, which must outlive the queue.
    explicit SerialQueue(std::string label, Clock& clock = MonotonicClock::instance());

    /// Runs the work already submitted that is due, drops delayed work that is not yet due, and
    /// joins the worker. Must not be called from the queue itself.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    Clock& clock() const { return clock_; }

    /// Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    /// Runs `work` on the queue after everything submitted before it; returns at once.
    /// Work must not throw.
    void async(Work work);

    /// Runs `work` on the queue and waits for it; an exception it throws reaches the caller.
    /// Called from the queue itself, it runs `work` at once on the calling thread.
    void sync(const Work& work);

    /// Runs `work` on the queue once `delay` seconds have passed on the clock (a negative or NaN
    /// delay counts as 0). Work runs in the order it falls due; async work falls due when it is
    /// submitted, and delayed work that falls due at the same time runs in submission order.
    Token after(double delay, Work work);

    /// Cancels delayed work that has not started. Returns whether it was still pending; work that
    /// is running, has run or was cancelled before is left alone.
    bool cancel(Token token);

  private:
    using DueKey = std::pair<double, Token>;  // due time, then submission order

    void run();
    void promoteDueLocked();

    const std::string label_;
    Clock& clock_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<Token, Work>> ready_;  // token 0 for work submitted with async
    std::map<DueKey, Work> delayed_;
    Token nextToken_ = 1;
    bool stopping_ = false;

    Clock::ListenerKey clockListener_ = 0;
    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace clickvane
