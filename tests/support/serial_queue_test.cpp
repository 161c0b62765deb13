/*
 * Exercises a serial work queue and the clocks that time its delayed work. Most tests queue work
 * that appends to a log, then call sync(), which returns after earlier due work has run, so the
 * test thread can read the log without a lock. Tests of delayed work mostly inject a FakeClock and
 * move it by hand, so due times are hit exactly without sleeping. Where the worker must be held at
 * a known point, a promise serves as a gate.
 */
#include "support/serial_queue.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace clickvane {
namespace {

// Work only the test thread and the queue's worker touch; the worker's writes are read after a
// sync(), which orders them.
struct Log {
    std::vector<std::string> entries;
    SerialQueue::Work add(std::string entry) {
        // The entry is copied into the closure but the Log is held by pointer, so the Log must
        // outlive the queued work.
        return [this, entry] { entries.push_back(entry); };
    }
};

TEST(SerialQueue, RunsAsyncWorkInOrderOnItsOwnNamedThread) {
    SerialQueue queue("Clickvane.multitouch");
    Log log;
    for (const char* entry : {"a", "b", "c"})
        queue.async(log.add(entry));

    std::string threadName;
    bool onQueue = false;
    queue.sync([&] {
        // Linux limits a thread name to 15 characters plus the terminator, so of the 20 characters
        // given to the queue only "Clickvane.multi" comes back.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        onQueue = queue.isCurrent();
    });
    EXPECT_EQ(log.entries, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(threadName, "Clickvane.multi");
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsInline) {
    SerialQueue queue("test");
    Log log;
    queue.sync([&] {
        // This block already runs on the worker. The inner async() only queues, so "later" waits
        // for the whole block, while the inner sync() must run at once: waiting for its turn would
        // deadlock.
        queue.async(log.add("later"));
        queue.sync(log.add("inline"));
        log.add("after inline")();
    });
    queue.sync([] {});
    EXPECT_EQ(log.entries, (std::vector<std::string>{"inline", "after inline", "later"}));
}

TEST(SerialQueue, SyncPassesAnExceptionToTheCaller) {
    SerialQueue queue("test");
    // The exception crosses from the worker to the calling thread. The sync() after it shows that
    // the worker survived.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    Log log;
    queue.sync(log.add("still running"));
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(SerialQueue, DelayedWorkRunsWhenTheClockReachesItsTimeInDueOrder) {
    FakeClock clock(100);
    SerialQueue queue("test", clock);
    Log log;
    // With the clock at 100 these fall due at 102, 101 and 101, and the two that tie keep their
    // order of submission. A negative delay counts as due at once.
    queue.after(2, log.add("2 s"));
    queue.after(1, log.add("1 s, first"));
    queue.after(1, log.add("1 s, second"));
    queue.after(-5, log.add("negative"));

    queue.sync([] {});
    EXPECT_EQ(log.entries, (std::vector<std::string>{"negative"}));

    // 100.75 is still short of 101. The next step lands exactly on 101, which must count as due.
    clock.advance(0.75);
    queue.sync([] {});
    EXPECT_EQ(log.entries.size(), 1u);

    clock.advance(0.25);
    queue.sync([] {});
    EXPECT_EQ(log.entries, (std::vector<std::string>{"negative", "1 s, first", "1 s, second"}));

    clock.advance(5);
    queue.sync([] {});
    EXPECT_EQ(log.entries.back(), "2 s");
}

TEST(SerialQueue, CancelStopsWorkThatHasNotStarted) {
    FakeClock clock;
    SerialQueue queue("test", clock);
    Log log;
    const auto pending = queue.after(1, log.add("pending"));
    const auto kept = queue.after(1, log.add("kept"));
    EXPECT_TRUE(queue.cancel(pending));
    EXPECT_FALSE(queue.cancel(pending));

    clock.advance(1);
    queue.sync([] {});
    EXPECT_EQ(log.entries, (std::vector<std::string>{"kept"}));
    // Work that has already run can no longer be cancelled, and 0 matches no pending work.
    EXPECT_FALSE(queue.cancel(kept));
    EXPECT_FALSE(queue.cancel(0));
}

TEST(SerialQueue, CancelStopsWorkThatIsDueButWaitingBehindOtherWork) {
    FakeClock clock;
    SerialQueue queue("test", clock);
    Log log;
    std::promise<void> gate;
    std::promise<void> blocked;
    // Once blocked is set, the worker is inside this work and can start nothing else until the
    // gate opens. That lets the delayed work fall due without starting.
    queue.async([&] {
        blocked.set_value();
        gate.get_future().wait();
    });
    blocked.get_future().wait();

    const auto token = queue.after(1, log.add("due"));
    clock.advance(1);
    EXPECT_TRUE(queue.cancel(token));
    gate.set_value();
    queue.sync([] {});
    EXPECT_TRUE(log.entries.empty());
}

TEST(SerialQueue, DelayedWorkRunsOnTheMonotonicClock) {
    SerialQueue queue("test");
    std::promise<double> ranAt;
    // Read before submission, so the measured span can only be longer than the delay. There is no
    // upper bound because a loaded machine may run the work late.
    const double submitted = MonotonicClock::instance().now();
    queue.after(0.02, [&] { ranAt.set_value(MonotonicClock::instance().now()); });
    EXPECT_GE(ranAt.get_future().get() - submitted, 0.02);
}

TEST(SerialQueue, DestructionRunsSubmittedWorkAndDropsWorkNotYetDue) {
    FakeClock clock;
    // Declared outside the inner scope because the queue's destructor still runs work that writes
    // to the log and waits on the gate.
    Log log;
    std::promise<void> gate;
    {
        SerialQueue queue("test", clock);
        queue.async([&] { gate.get_future().wait(); });
        queue.async(log.add("queued"));
        queue.after(0, log.add("due"));
        queue.after(1, log.add("not due"));
        gate.set_value();
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"queued", "due"}));
}

TEST(SerialQueue, WorkSubmittedFromManyThreadsAllRuns) {
    SerialQueue queue("test");
    int count = 0;  // touched only on the queue
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                queue.async([&] { ++count; });
        });
    }
    for (auto& thread : threads)
        thread.join();
    int seen = 0;
    // The submitters have joined, so this sync() stands behind 4 * 250 = 1000 increments. The
    // counter is not atomic; the queue alone keeps increments from overlapping.
    queue.sync([&] { seen = count; });
    EXPECT_EQ(seen, 1000);
}

TEST(FakeClock, MovesOnlyForwardAndOnlyWhenAdvanced) {
    FakeClock clock(5);
    int jumps = 0;
    const auto key = clock.addListener([&] { ++jumps; });
    clock.advance(1.5);
    // A negative step leaves the time at 5 + 1.5 = 6.5 but still calls the listener, hence two
    // jumps.
    clock.advance(-3);
    EXPECT_EQ(clock.now(), 6.5);
    EXPECT_EQ(jumps, 2);
    clock.removeListener(key);
    clock.advance(1);
    EXPECT_EQ(jumps, 2);
    // A fake time has no matching steady-clock time to sleep until.
    EXPECT_FALSE(clock.steadyTimeAt(10));
}

TEST(MonotonicClock, NeverGoesBackwards) {
    const auto& clock = MonotonicClock::instance();
    const double first = clock.now();
    EXPECT_GT(first, 0);
    EXPECT_GE(clock.now(), first);
}

}  // namespace
}  // namespace clickvane
