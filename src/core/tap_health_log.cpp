#include "core/tap_health_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include "core/platform_wording.hpp"
#include "core/support_email.hpp"
#include "support/clock.hpp"
#include "support/private_folder.hpp"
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
    const std::optional<fs::path> home = userHome();
    return defaultPath(std::getenv("XDG_STATE_HOME"), home ? home->c_str() : nullptr, nullptr);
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
      file_(
          std::make_shared<const File>(File{path_, fs::path(path_).replace_extension(".old.log")})),
      clocks_(std::move(clocks)),
      lastSummary_(clocks_.uptime.now()),
      queue_(std::make_unique<SerialQueue>("Clickvane.tapHealth")) {
    write("started (pid " + std::to_string(getpid()) + ", " + appVersion() + ")");
}

TapHealthLog::~TapHealthLog() {
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    queue_->async([drained] { drained->set_value(); });
    if (done.wait_for(quitWait) == std::future_status::ready) return;
    // The worker is stuck in the kernel (a hung network folder): joining it could hold the quit
    // forever. Its work holds only the shared file, so it is left to end with the process.
    [[maybe_unused]] SerialQueue* abandoned = queue_.release();
}

void TapHealthLog::recordClick(uint64_t eventTimestamp, uint64_t startTicks, uint64_t endTicks,
                               std::string_view kind) {
    const double handler = clocks_.timebase.seconds(endTicks - startTicks);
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
    queue_->sync([] {});
}

// The stamp is the moment of the call; the file work waits on the queue.
void TapHealthLog::write(std::string_view message) {
    std::string line = isoTimestamp(clocks_.wallTime());
    line.append(" ").append(message).append("\n");
    queue_->async([file = file_, line = std::move(line)] { file->append(line); });
}

// Every file error is swallowed: it costs this line and nothing else. Only a regular file of the
// user's own is appended to: the log is never followed through a link, and a FIFO or device must
// not block.
void TapHealthLog::File::append(const std::string& line) const {
    if (makeFolders(path.parent_path()) != 0) return;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uintmax_t>(info.st_size) > rotationSize) {
        ::rename(path.c_str(), oldPath.c_str());  // replaces an older one
    }
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
        std::string_view left = line;
        while (!left.empty()) {
            const ssize_t count = ::write(fd, left.data(), left.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            left.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
}

}  // namespace clickvane
