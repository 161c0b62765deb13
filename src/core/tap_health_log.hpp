#pragma once

// The event tap's latency log: it measures every button event the tap handles, keeps running
// counters, and appends a line to a small text file for every slow or late event, every time the
// tap was switched off, and a summary with the first event ten minutes after the last one. The
// file is written on a queue of its own so the tap never waits for the disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/tap_health_stats.hpp"
#include "support/clock.hpp"
#include "support/serial_queue.hpp"
#include "support/wall_time.hpp"

namespace clickvane {

class TapHealthLog {
  public:
    /// Where the log reads the time; tests pass clocks they move by hand.
    struct Clocks {
        std::function<uint64_t()> ticks;     // the tick clock the tap's start ticks come from
        Timebase timebase;                   // converts `ticks` to nanoseconds
        std::function<uint64_t()> rawNanos;  // nanoseconds of the raw clock, for event timestamps
        std::function<WallTime()> wallTime;  // stamps the lines
        Clock& uptime;                       // system uptime, which paces the summary

        /// CLOCK_MONOTONIC nanoseconds as ticks (timebase 1/1), CLOCK_MONOTONIC_RAW, the local
        /// wall clock, and the monotonic clock's seconds as uptime.
        static Clocks system();
    };

    /// A file this large or smaller is appended to; a larger one is set aside first.
    static constexpr uintmax_t rotationSize = 1'000'000;
    /// Seconds of uptime between two periodic summaries.
    static constexpr double summaryInterval = 600;

    /// `$XDG_STATE_HOME/Clickvane/tap-health.log`, with `~/.local/state` when the variable is
    /// unset or not an absolute path. The home folder is HOME, or the user database's when HOME
    /// is unset, empty or relative. None when no absolute folder is known: there is then no log.
    static std::optional<std::filesystem::path> defaultPath();
    /// The same from given values of XDG_STATE_HOME, HOME and the user database's home folder
    /// (null or empty when unset or missing).
    static std::optional<std::filesystem::path> defaultPath(const char* xdgStateHome,
                                                            const char* home,
                                                            const char* databaseHome);

    /// Longest the destructor waits for queued lines: a file that stalls must not hold up quitting.
    static constexpr std::chrono::seconds quitWait{2};

    /// Logs to `path` (its folder, and any missing parent, is created private to the user when the
    /// first line is written) and writes the start line. The file is created with mode 0600; a
    /// symbolic link, a FIFO or anything else but a regular file in its place is left alone and
    /// the line is lost.
    explicit TapHealthLog(std::filesystem::path path, Clocks clocks = Clocks::system());

    /// Writes what is still queued, waiting at most `quitWait`; lines not written by then are lost.
    ~TapHealthLog();

    TapHealthLog(const TapHealthLog&) = delete;
    TapHealthLog& operator=(const TapHealthLog&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// The tick clock, read when the tap's callback begins and ends; pass them back as
    /// `startTicks` and `endTicks`.
    uint64_t nowTicks() const { return clocks_.ticks(); }

    /// Measures one handled button event: `eventTimestamp` is the event's own timestamp (0 when it
    /// has none), `startTicks` and `endTicks` the tick clock when the tap callback began and
    /// ended, `kind` "left down", "left up", "right down" or "right up". Writes a line only for a
    /// slow or late event, and the summary once `summaryInterval` has passed since the last one.
    void recordClick(uint64_t eventTimestamp, uint64_t startTicks, uint64_t endTicks,
                     std::string_view kind);

    /// The tap was switched off: for a slow callback (counted) or by user input (only logged).
    void recordTimeout(bool userInput);

    /// Writes the summary line now, without moving the periodic summary.
    void writeSummary();

    TapHealthStats stats() const;

    /// Waits until every line submitted so far has been written (or lost to a file error).
    void flush();

  private:
    /// The file the queue appends to; shared with the queued work, which may outlive the log when
    /// quitting gives up on it.
    struct File {
        std::filesystem::path path;
        std::filesystem::path oldPath;  // where a full log is set aside

        void append(const std::string& line) const;
    };

    void write(std::string_view message);

    const std::filesystem::path path_;
    const std::shared_ptr<const File> file_;
    const Clocks clocks_;

    // Several readers may report at once; this guards the counters and the summary's pacing.
    mutable std::mutex lock_;
    TapHealthStats stats_;
    double lastSummary_;  // uptime of the last periodic summary

    std::unique_ptr<SerialQueue> queue_;  // last: drains its file work before the members above go
};

}  // namespace clickvane
