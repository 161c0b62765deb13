#include "core/tap_health_log.hpp"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "core/platform_wording.hpp"
#include "core/support_email.hpp"
#include "support/clock.hpp"
#include "touch_engine/text_format.hpp"

namespace clickvane {

namespace fs = std::filesystem;

namespace {

// YYYY-MM-DDThh:mm:ss.sss followed by ±hh:mm, or Z in UTC.
std::string isoTimestamp(const WallTime& time) {
    using namespace std::chrono;
    const auto local = floor<milliseconds>(time.instant) + seconds(time.utcOffsetSeconds);
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    std::string text =
        format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", int(date.year()),
               unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
               clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
    if (time.utcOffsetSeconds == 0) return text + "Z";
    const int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
    formatTo(text, "{}{:02}:{:02}", time.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
             offsetMinutes % 60);
    return text;
}

// The home folder from the user database, for a session without HOME.
std::string passwdHome() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !entry.pw_dir)
        return {};
    return entry.pw_dir;
}

std::string appVersion() {
    return SupportEmail::appVersion.empty() ? "dev" : std::string(SupportEmail::appVersion);
}

}  // namespace

TapHealthLog::Clocks TapHealthLog::Clocks::system() {
    return {
        .ticks = [] { return clockNanoseconds(CLOCK_MONOTONIC); },
        .timebase = {1, 1},
        .rawNanos = [] { return clockNanoseconds(CLOCK_MONOTONIC_RAW); },
        .wallTime = WallTime::local,
        .uptime = MonotonicClock::instance(),
    };
}

std::optional<fs::path> TapHealthLog::defaultPath() {
    const char* home = std::getenv("HOME");
    const bool homeUsable = home && fs::path(home).is_absolute();
    const std::string databaseHome = homeUsable ? std::string() : passwdHome();
    return defaultPath(std::getenv("XDG_STATE_HOME"), home, databaseHome.c_str());
}

std::optional<fs::path> TapHealthLog::defaultPath(const char* xdgStateHome, const char* home,
                                                  const char* databaseHome) {
    // A relative folder would be taken from the working directory, wherever that happens to be:
    // it is invalid and ignored.
    const auto absolute = [](const char* folder) {
        return folder && fs::path(folder).is_absolute() ? std::optional<fs::path>(folder)
                                                        : std::nullopt;
    };
    std::optional<fs::path> state = absolute(xdgStateHome);
    if (!state) {
        std::optional<fs::path> homeFolder = absolute(home);
        if (!homeFolder) homeFolder = absolute(databaseHome);
        if (!homeFolder) return std::nullopt;
        state = *homeFolder / ".local" / "state";
    }
    return *state / "Clickvane" / "tap-health.log";
}

TapHealthLog::TapHealthLog(fs::path path, Clocks clocks)
    : path_(std::move(path)),
      oldPath_(fs::path(path_).replace_extension(".old.log")),
      clocks_(std::move(clocks)),
      lastSummary_(clocks_.uptime.now()),
      queue_("Clickvane.tapHealth") {
    write("started (pid " + std::to_string(getpid()) + ", " + appVersion() + ")");
}

void TapHealthLog::recordClick(uint64_t eventTimestamp, uint64_t startTicks,
                               std::string_view kind) {
    const double handler = clocks_.timebase.seconds(clocks_.ticks() - startTicks);
    // Upstream delay runs to the start of the callback, so it never includes our own handling.
    const auto upstream = TapHealthStats::upstreamDelay(eventTimestamp, startTicks,
                                                        clocks_.rawNanos(), clocks_.timebase);
    const double uptime = clocks_.uptime.now();

    std::vector<TapHealthStats::Finding> findings;
    std::optional<std::string> summary;
    {
        std::lock_guard guard(lock_);
        findings = stats_.record(handler, upstream);
        if (uptime - lastSummary_ >= summaryInterval) {
            lastSummary_ = uptime;
            summary = stats_.summary();
        }
    }
    for (const auto& finding : findings)
        write(finding.message(kind));
    if (summary) write(*summary);
}

void TapHealthLog::recordTimeout(bool userInput) {
    if (userInput) {
        write("tap disabled by user input; re-enabled");
        return;
    }
    {
        std::lock_guard guard(lock_);
        stats_.recordTimeout();
    }
    write(wording::tapTimeout);
}

void TapHealthLog::writeSummary() {
    write(stats().summary());
}

TapHealthStats TapHealthLog::stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

void TapHealthLog::flush() {
    queue_.sync([] {});
}

// The stamp is the moment of the call; the file work waits on the queue.
void TapHealthLog::write(std::string_view message) {
    std::string line = isoTimestamp(clocks_.wallTime());
    line.append(" ").append(message).append("\n");
    queue_.async([this, line = std::move(line)] { append(line); });
}

// Every file error is swallowed: it costs this line and nothing else.
void TapHealthLog::append(const std::string& line) const {
    std::error_code error;
    fs::create_directories(path_.parent_path(), error);
    const uintmax_t size = fs::file_size(path_, error);
    if (!error && size > rotationSize) fs::rename(path_, oldPath_, error);  // replaces an older one
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    file << line;
}

}  // namespace clickvane
