/*
 * Checks the record of how promptly clicks are handled: the counters that classify each click and
 * the log file that reports slow ones. A click yields two durations, the delay before the callback
 * and the time spent in it; either one at 100 ms or more is counted and written as a line. Log
 * tests use clocks they move by hand and a folder of their own. Lines are written through a queue,
 * so a test must flush the log or destroy it before reading the file.
 */
#include "core/tap_health_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/support_email.hpp"

namespace clickvane {

// Sits outside the unnamed namespace, beside the type it prints, so that GoogleTest finds it
// through the argument's namespace.
void PrintTo(const TapHealthStats& s, std::ostream* out) {
    *out << "{clicks " << s.clicks << ", slowHandler " << s.slowHandler << ", slowUpstream "
         << s.slowUpstream << ", timeouts " << s.timeouts << ", maxHandler " << s.maxHandler
         << ", maxUpstream " << s.maxUpstream << "}";
}

void PrintTo(const TapHealthStats::Finding& f, std::ostream* out) {
    *out << f.message("event");
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Finding = TapHealthStats::Finding;

constexpr uint64_t ms = 1'000'000;  // nanoseconds, which is also ticks at timebase 1/1

// ---- counters -------------------------------------------------------------------------------

TEST(TapHealthStats, RecordCountsAndReportsAtTheInclusiveThreshold) {
    struct Case {
        double handler;
        std::optional<double> upstream;
        std::vector<Finding> findings;
        TapHealthStats after;
    };
    // 0.099 s stays just under the limit and 0.1 s meets it exactly, which shows that the limit
    // itself counts as slow. When both durations are slow, the handler's finding comes first.
    const Case cases[] = {
        {0.099, 0.05, {}, {.clicks = 1, .maxHandler = 0.099, .maxUpstream = 0.05}},
        {0.1,
         std::nullopt,
         {Finding::slowHandler(0.1)},
         {.clicks = 1, .slowHandler = 1, .maxHandler = 0.1}},
        {0.02,
         0.1,
         {Finding::slowUpstream(0.1)},
         {.clicks = 1, .slowUpstream = 1, .maxHandler = 0.02, .maxUpstream = 0.1}},
        {0.3,
         0.2,
         {Finding::slowHandler(0.3), Finding::slowUpstream(0.2)},
         {.clicks = 1, .slowHandler = 1, .slowUpstream = 1, .maxHandler = 0.3, .maxUpstream = 0.2}},
    };
    for (const auto& c : cases) {
        // Fresh counters for each row, so the expected totals describe a single click.
        TapHealthStats stats;
        EXPECT_EQ(stats.record(c.handler, c.upstream), c.findings) << c.handler;
        EXPECT_EQ(stats, c.after) << c.handler;
    }
}

TEST(TapHealthStats, MaximaOnlyGrowAndMissingUpstreamLeavesItAlone) {
    TapHealthStats stats;
    // 0.2 s is over the limit and sets both the slow count and the maximum. The later 0.01 s must
    // not lower that maximum, and the click without an upstream delay still counts as a click.
    stats.record(0.05, 0.2);
    stats.record(0.01, 0.01);
    stats.record(0.02, std::nullopt);
    stats.recordTimeout();
    EXPECT_EQ(stats, (TapHealthStats{.clicks = 3,
                                     .slowUpstream = 1,
                                     .timeouts = 1,
                                     .maxHandler = 0.05,
                                     .maxUpstream = 0.2}));
}

TEST(TapHealthStats, SummaryRoundsToWholeMilliseconds) {
    // Durations are held in seconds: 0.0421 is 42.1 ms and prints as 42.
    const TapHealthStats stats{.clicks = 12,
                               .slowHandler = 1,
                               .slowUpstream = 2,
                               .timeouts = 0,
                               .maxHandler = 0.0421,
                               .maxUpstream = 0.25};
    EXPECT_EQ(stats.summary(),
              "summary: 12 clicks, max handler 42 ms (1 slow), max upstream 250 ms (2 slow), 0 tap "
              "timeouts");
    EXPECT_EQ(
        TapHealthStats{}.summary(),
        "summary: 0 clicks, max handler 0 ms (0 slow), max upstream 0 ms (0 slow), 0 tap timeouts");
}

// The event time is first compared with the tick clock. If it lies after that, it is taken as raw
// nanoseconds, and if it lies after both clocks there is no delay to report, so a negative one
// never appears.
TEST(TapHealthStats, UpstreamDelayTriesTicksThenRawNanoseconds) {
    struct Case {
        uint64_t event, ticks, nanos;
        Timebase timebase;
        std::optional<double> expected;
    };
    // With event 400 and ticks 500 the gap is 100 ticks: 100 ns at timebase 1/1, but 100 * 125 /
    // 3, about 4167 ns, at 125/3. With event 600 the ticks are already behind, so 700 - 600 gives
    // 100 ns, and the timebase does not apply.
    const Case cases[] = {
        {0, 500, 500, {}, std::nullopt},                  // no timestamp
        {400, 500, 10, {}, 100e-9},                       // in ticks
        {500, 500, 10, {}, 0.0},                          // same instant
        {400, 500, 10, {125, 3}, 100.0 * 125 / 3 / 1e9},  // ticks scaled by the timebase
        {600, 500, 700, {125, 3}, 100e-9},  // after the ticks: raw nanoseconds, unscaled
        {600, 500, 600, {}, 0.0},
        {800, 500, 700, {}, std::nullopt},  // after both clocks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TapHealthStats::upstreamDelay(c.event, c.ticks, c.nanos, c.timebase), c.expected)
            << c.event;
    }
}

TEST(TapHealthStats, FindingMessages) {
    // Seconds become whole milliseconds here too, so 0.1234 s reads as 123 ms.
    EXPECT_EQ(Finding::slowHandler(0.1234).message("left down"),
              "SLOW in Clickvane: left down took 123 ms");
    EXPECT_EQ(Finding::slowUpstream(1.5).message("right up"),
              "LATE before Clickvane: right up arrived 1500 ms after the hardware event");
}

// ---- the log --------------------------------------------------------------------------------

TEST(TapHealthLogPath, FollowsXdgStateHomeThenHomeThenTheUserDatabase) {
    // The three inputs are listed in order of preference, and a null pointer stands for one that
    // is not set. An empty or relative path is passed over like a missing one. The first choice is
    // used directly, while either home directory gets .local/state added to it.
    struct Case {
        const char* xdg;
        const char* home;
        const char* databaseHome;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"/var/state", "/home/ann", "/home/db", "/var/state/Clickvane/tap-health.log"},
        {"/var/state", nullptr, nullptr, "/var/state/Clickvane/tap-health.log"},
        {nullptr, "/home/ann", "/home/db", "/home/ann/.local/state/Clickvane/tap-health.log"},
        {"", "/home/ann", nullptr, "/home/ann/.local/state/Clickvane/tap-health.log"},
        {"relative/state", "/home/ann", nullptr, "/home/ann/.local/state/Clickvane/tap-health.log"},
        {nullptr, nullptr, "/home/db", "/home/db/.local/state/Clickvane/tap-health.log"},
        {nullptr, "", "/home/db", "/home/db/.local/state/Clickvane/tap-health.log"},
        {nullptr, "relative", "/home/db", "/home/db/.local/state/Clickvane/tap-health.log"},
        // Nowhere absolute to write: no log rather than one in the working directory.
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, "", "", std::nullopt},
        {"relative/state", "relative", "relative", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TapHealthLog::defaultPath(c.xdg, c.home, c.databaseHome), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)") << " "
            << (c.databaseHome ? c.databaseHome : "(none)");
    }
}

// Clocks that stand still until the test moves them; safe to read from any thread.
struct FakeTime {
    // The tick clock starts at 1,000,000 ms and the raw clock at 2,000,000 ms. A timestamp taken
    // from the raw clock therefore lies after the ticks, which is what leads to the raw
    // comparison.
    std::atomic<uint64_t> ticks{1'000'000 * ms};
    std::atomic<uint64_t> rawNanos{2'000'000 * ms};
    // Seconds east of UTC; 3600 is written as +01:00.
    std::atomic<int32_t> utcOffset{3600};
    FakeClock uptime{100};

    // 2024-03-05 14:07:09.123999 UTC: stamps keep whole milliseconds
    static constexpr std::chrono::sys_days day{std::chrono::year{2024} / 3 / 5};
    // The extra 999 microseconds would turn .123 into .124 if stamps were rounded instead of cut
    // off.
    static constexpr auto instant = day + 14h + 7min + 9s + 123ms + 999us;

    // The returned functions keep a pointer to this object, so it must outlive the log. In the
    // fixture it does: time_ is a member, while each log is local to a test.
    TapHealthLog::Clocks clocks(Timebase timebase = {}) {
        return {
            .ticks = [this] { return ticks.load(); },
            .timebase = timebase,
            .rawNanos = [this] { return rawNanos.load(); },
            .wallTime =
                [this] {
                    return WallTime{instant, utcOffset.load()};
                },
            .uptime = uptime,
        };
    }
};

class TapHealthLogTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs going on at the same time out of each other's
        // folders.
        folder_ = fs::path(testing::TempDir()) /
                  ("tap-health-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name. The folder is not
        // created here, so the log has to do that itself.
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path logPath() const { return folder_ / "Clickvane" / "tap-health.log"; }
    fs::path oldPath() const { return folder_ / "Clickvane" / "tap-health.old.log"; }

    static std::string contents(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The file's lines without their stamps.
    std::vector<std::string> messages(TapHealthLog& log) const {
        // Without this the file could be read while lines are still queued.
        log.flush();
        std::vector<std::string> result;
        std::istringstream lines(contents(log.path()));
        // Cuts after the first space, since the stamp itself contains none. A line with no space
        // at all is kept whole, because npos + 1 wraps to 0.
        for (std::string line; std::getline(lines, line);)
            result.push_back(line.substr(line.find(' ') + 1));
        return result;
    }

    static std::string startLine() {
        return "started (pid " + std::to_string(getpid()) + ", " +
               std::string(SupportEmail::appVersion) + ")";
    }

    fs::path folder_;
    FakeTime time_;
};

TEST_F(TapHealthLogTest, StartLineCreatesTheFolderAndIsStampedInLocalTime) {
    TapHealthLog log(logPath(), time_.clocks());
    // The offset changes straight after construction, yet the start line is expected at +01:00.
    // Its stamp must therefore be taken before the constructor returns, not when the line reaches
    // the file.
    time_.utcOffset = 0;
    log.writeSummary();
    time_.utcOffset = -(5 * 3600 + 30 * 60);
    log.writeSummary();
    log.flush();
    const std::string summary = TapHealthStats{}.summary();
    // One instant in three zones: 14:07 UTC is 15:07 at +01:00 and 08:37 at -05:30. Offset zero is
    // written as Z.
    EXPECT_EQ(contents(logPath()), "2024-03-05T15:07:09.123+01:00 " + startLine() + "\n" +
                                       "2024-03-05T14:07:09.123Z " + summary + "\n" +
                                       "2024-03-05T08:37:09.123-05:30 " + summary + "\n");
}

TEST_F(TapHealthLogTest, SlowAndLateClicksWriteLinesSlowFirst) {
    TapHealthLog log(logPath(), time_.clocks());
    const uint64_t start = log.nowTicks();
    // The clock moves on after start was read, so the first click appears to have been handled for
    // 120 ms.
    time_.ticks += 120 * ms;
    log.recordClick(start - 250 * ms, start, log.nowTicks(), "left down");  // slow and late
    // Handling and upstream delay are both 99 ms, one short of the limit, so this click adds to
    // the count but writes no line.
    const uint64_t callback = time_.ticks - 99 * ms;
    log.recordClick(callback - 99 * ms, callback, log.nowTicks(), "left up");  // neither
    // An event time of 0 means there is no timestamp, so only the handling time of exactly 100 ms
    // is judged.
    log.recordClick(0, time_.ticks - 100 * ms, log.nowTicks(), "right down");  // slow, no timestamp
    // Late by the raw clock: the timestamp lies after the ticks.
    log.recordClick(time_.rawNanos - 100 * ms, time_.ticks, log.nowTicks(), "right up");
    EXPECT_EQ(messages(log),
              (std::vector<std::string>{
                  startLine(),
                  "SLOW in Clickvane: left down took 120 ms",
                  "LATE before Clickvane: left down arrived 250 ms after the hardware event",
                  "SLOW in Clickvane: right down took 100 ms",
                  "LATE before Clickvane: right up arrived 100 ms after the hardware event",
              }));
    // Four clicks, two slow in each way. The maxima come from the first click, at 120 and 250 ms.
    EXPECT_EQ(log.stats(), (TapHealthStats{.clicks = 4,
                                           .slowHandler = 2,
                                           .slowUpstream = 2,
                                           .maxHandler = 0.12,
                                           .maxUpstream = 0.25}));
}

TEST_F(TapHealthLogTest, UpstreamIsMeasuredToTheStartOfTheCallback) {
    TapHealthLog log(logPath(), time_.clocks());
    const uint64_t start = log.nowTicks();
    time_.ticks += 90 * ms;  // handling time, not part of the upstream delay
    // The event precedes the callback by 60 ms. Measured to the end of handling it would be 150 ms
    // and be reported as late, so the absence of a second line shows where the measurement stops.
    log.recordClick(start - 60 * ms, start, log.nowTicks(), "left down");
    EXPECT_EQ(messages(log), std::vector<std::string>{startLine()});
    EXPECT_DOUBLE_EQ(log.stats().maxUpstream, 0.06);
}

TEST_F(TapHealthLogTest, HandlingTimeUsesTheTimebase) {
    TapHealthLog log(logPath(), time_.clocks({.numer = 3, .denom = 2}));
    // Taken as plain nanoseconds, 80 ms would be under the limit and no SLOW line would appear.
    // The line depends on the scaling.
    time_.ticks += 80 * ms;  // 120 ms at 3/2
    log.recordClick(0, time_.ticks - 80 * ms, log.nowTicks(), "left down");
    EXPECT_EQ(messages(log).back(), "SLOW in Clickvane: left down took 120 ms");
}

TEST_F(TapHealthLogTest, TimeoutsCountOnlyWhenNotCausedByUserInput) {
    TapHealthLog log(logPath(), time_.clocks());
    // The argument tells whether user input caused the disabling. Both calls write a line, but
    // only this one adds to the timeout count, hence the 1 in the summary.
    log.recordTimeout(false);
    log.recordTimeout(true);
    log.writeSummary();
    EXPECT_EQ(messages(log),
              (std::vector<std::string>{
                  startLine(),
                  "TIMEOUT: Linux disabled the tap because a callback took too long; re-enabled",
                  "tap disabled by user input; re-enabled",
                  "summary: 0 clicks, max handler 0 ms (0 slow), max upstream 0 ms (0 slow), 1 tap "
                  "timeouts",
              }));
}

TEST_F(TapHealthLogTest, SummaryComesWithTheFirstClickTenMinutesAfterTheLast) {
    TapHealthLog log(logPath(), time_.clocks());
    // Start and end are the same tick and there is no timestamp, so these clicks add only to the
    // count and write no lines of their own.
    const auto click = [&] { log.recordClick(0, log.nowTicks(), log.nowTicks(), "left down"); };
    time_.uptime.advance(300);
    log.writeSummary();  // on request: does not move the periodic one
    // 300 + 299.5 is 599.5 s since construction, half a second too early. Had the requested
    // summary restarted the interval, the next click would not be due either.
    time_.uptime.advance(299.5);
    click();
    time_.uptime.advance(0.5);
    // The click that brings the summary is already included in it, which is why it says 2.
    click();  // 600 s after construction
    click();
    // Time passing writes nothing by itself; the summary waits for the next click, the fourth.
    time_.uptime.advance(1000);
    click();
    // The interval restarts at the last periodic summary, at 1600 s, not at a fixed multiple of
    // ten minutes. Now, at 2199 s, the next one is still a second away.
    time_.uptime.advance(599);
    click();
    const auto summaryOf = [](int64_t clicks) {
        return "summary: " + std::to_string(clicks) +
               " clicks, max handler 0 ms (0 slow), max upstream 0 ms (0 slow), 0 tap timeouts";
    };
    EXPECT_EQ(messages(log),
              (std::vector<std::string>{startLine(), summaryOf(0), summaryOf(2), summaryOf(4)}));
}

TEST_F(TapHealthLogTest, RotatesOnlyAboveTheSizeLimit) {
    struct Case {
        uintmax_t size;
        bool rotates;
    };
    for (const auto [size, rotates] : {Case{1'000'000, false}, Case{1'000'001, true}}) {
        fs::remove_all(folder_);
        TapHealthLog log(logPath(), time_.clocks());
        // The start line must be on disk before the file is resized, or it could be appended
        // afterwards and spoil the exact size.
        log.flush();
        std::ofstream(oldPath()) << "an older log\n";
        // Extends the file to the wanted size without writing a million bytes of lines.
        fs::resize_file(logPath(), size);
        log.recordTimeout(true);
        log.flush();
        const std::string line =
            "2024-03-05T15:07:09.123+01:00 tap disabled by user input; re-enabled\n";
        if (rotates) {
            // The full log has taken the place of the older one, so at most one old log is kept.
            EXPECT_EQ(fs::file_size(oldPath()), size);
            // The line that triggered the rotation goes into the new file, and the start line is
            // not repeated there.
            EXPECT_EQ(contents(logPath()), line);
        } else {
            EXPECT_EQ(contents(oldPath()), "an older log\n");
            // The size is tested before the line is added, so a file at exactly the limit may
            // still grow past it.
            EXPECT_EQ(fs::file_size(logPath()), size + line.size());
        }
    }
}

TEST_F(TapHealthLogTest, FileErrorsLoseOnlyTheirLines) {
    fs::create_directories(folder_);
    // A regular file occupies the folder's name, so neither the folder nor the log can be created.
    std::ofstream(folder_ / "Clickvane") << "a file where the folder should be\n";
    TapHealthLog log(logPath(), time_.clocks());
    // The line for this click is lost, but the counters do not depend on the file and must still
    // record it.
    log.recordClick(0, log.nowTicks() - 200 * ms, log.nowTicks(), "left down");
    log.flush();
    EXPECT_FALSE(fs::exists(logPath()));
    EXPECT_EQ(log.stats().slowHandler, 1);

    // With the obstacle gone the next line creates the folder and file. Lines lost earlier, the
    // start line included, are not tried again.
    fs::remove(folder_ / "Clickvane");
    log.recordTimeout(false);
    EXPECT_EQ(messages(log),
              std::vector<std::string>{
                  "TIMEOUT: Linux disabled the tap because a callback took too long; re-enabled"});
}

TEST_F(TapHealthLogTest, TheLogAndItsFolderAreTheUsersAlone) {
    {
        TapHealthLog log(logPath(), time_.clocks());
        log.flush();
    }
    struct stat info {};
    ASSERT_EQ(::stat(logPath().c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the owner
    // of the file, plus search for the folder below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(logPath().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Something other than the log file in its place: nothing blocks (a FIFO without a reader would
// hang the queue, and the quit that waits for it) and nothing is written through it.
TEST_F(TapHealthLogTest, NothingButARegularFileIsAppendedTo) {
    const fs::path target = folder_ / "someone-elses-file";
    enum class Placed { fifo, fifoWithReader, symlink };
    // The three cases need different guards. A FIFO without a reader can block whoever opens it
    // for writing, one with a reader can be opened and written normally, and a symlink leads to a
    // regular file that belongs to someone else.
    for (Placed placed : {Placed::fifo, Placed::fifoWithReader, Placed::symlink}) {
        SCOPED_TRACE(int(placed));
        fs::remove_all(folder_);
        fs::create_directories(logPath().parent_path());
        std::ofstream(target) << "theirs\n";
        int reader = -1;
        if (placed == Placed::symlink) {
            fs::create_symlink(target, logPath());
        } else {
            ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0);
            // O_NONBLOCK lets this open return at once, although nobody has the FIFO open for
            // writing yet.
            if (placed == Placed::fifoWithReader)
                reader = ::open(logPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        {
            TapHealthLog log(logPath(), time_.clocks());
            log.recordTimeout(false);
            log.flush();
            // The report still counts, even though its line has nowhere to go.
            EXPECT_EQ(log.stats().timeouts, 1);
        }
        EXPECT_EQ(contents(target), "theirs\n");
        if (reader >= 0) {
            char byte;
            // With no data, read gives 0 when there is no writer, or -1 if one still has the FIFO
            // open. A result of 1 would mean that a byte of the log had arrived.
            EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing was written into it
            ::close(reader);
        }
    }
}

// Several readers report while the summary falls due again and again and summaries are asked for.
TEST_F(TapHealthLogTest, ConcurrentReportsKeepEveryCountAndLine) {
    constexpr int readers = 4;
    constexpr int clicksEach = 400;
    constexpr int summaryPeriods = 20;
    {
        // Four threads with 400 clicks each make 1600 in total. Every tenth is slow, which gives
        // 160, and every hundredth comes with a timeout, which gives 16.
        TapHealthLog log(logPath(), time_.clocks());
        std::vector<std::thread> threads;
        for (int reader = 0; reader < readers; ++reader) {
            threads.emplace_back([&] {
                for (int i = 0; i < clicksEach; ++i) {
                    const bool slow = i % 10 == 0;
                    // The tick clock is never moved in this test, so the two readings agree and a
                    // slow click lasts exactly 150 ms on whichever thread it runs.
                    log.recordClick(0, log.nowTicks() - (slow ? 150 : 1) * ms, log.nowTicks(),
                                    "left down");
                    if (i % 100 == 0) log.recordTimeout(false);
                }
            });
        }
        threads.emplace_back([&] {
            for (int period = 0; period < summaryPeriods; ++period) {
                // Makes a periodic summary due, which whichever click comes next may write. The
                // request below writes its own regardless.
                time_.uptime.advance(TapHealthLog::summaryInterval);
                log.writeSummary();
                std::this_thread::yield();
            }
        });
        // The threads use the log and the local constants by reference, so they must finish before
        // the totals are read and the log goes away.
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(log.stats(), (TapHealthStats{.clicks = readers * clicksEach,
                                               .slowHandler = readers * clicksEach / 10,
                                               .timeouts = readers * clicksEach / 100,
                                               .maxHandler = 0.15}));
    }  // the log writes everything queued before it goes

    // Lines from different threads may come in any order, so they are sorted by kind and counted.
    // A torn or mixed-up line would match no kind and raise other.
    int slow = 0, timeouts = 0, summaries = 0, other = 0;
    std::istringstream lines(contents(logPath()));
    for (std::string line; std::getline(lines, line);) {
        const std::string message = line.substr(line.find(' ') + 1);
        if (message == "SLOW in Clickvane: left down took 150 ms")
            ++slow;
        else if (message.starts_with("TIMEOUT: "))
            ++timeouts;
        else if (message.starts_with("summary: "))
            ++summaries;
        else
            ++other;
    }
    EXPECT_EQ(slow, readers * clicksEach / 10);
    EXPECT_EQ(timeouts, readers * clicksEach / 100);
    // With 20 periods there are between 20 and 40 summaries. The exact number depends on timing,
    // because a period may pass without a click to write its periodic one.
    EXPECT_GE(summaries, summaryPeriods);      // every request
    EXPECT_LE(summaries, 2 * summaryPeriods);  // and at most one periodic one per period
    EXPECT_EQ(other, 1);                       // the start line
}

}  // namespace
}  // namespace clickvane
