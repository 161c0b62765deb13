/*
 * Converts recording dates to and from text, builds file names and notes from them and the label,
 * and puts a session's lines into replay order. `formatDate` and `parseDate` share one fixed
 * pattern, whose length and separators decide what is accepted; `fileName` builds on `formatDate`.
 * `replayOrder` yields pointers into the session rather than copies, and sorts them by the time
 * `timeKey` finds for their line.
 */
#include "touch_engine/recording.hpp"

#include <algorithm>
#include <limits>

#include "touch_engine/json/writer.hpp"

namespace clickvane::Recording {

namespace {

using namespace std::chrono;

// The date form used in meta lines and (with "-" for ":") in file names.
constexpr std::string_view kDatePattern = "dddd-dd-ddTdd:dd:ddZ";

// Pads with zeros and keeps only the lowest `width` digits: 7 at width 2 gives "07", 123 gives
// "23". `value` must not be negative, as the remainder would then fall below '0'.
void appendDigits(std::string& out, int value, int width) {
    int divisor = 1;
    for (int i = 1; i < width; ++i)
        divisor *= 10;
    for (; divisor > 0; divisor /= 10)
        out += char('0' + value / divisor % 10);
}

// Checks nothing itself: the caller must have made sure that the range lies inside `text` and
// holds digits only.
int readDigits(std::string_view text, size_t at, size_t width) {
    int value = 0;
    for (size_t i = at; i < at + width; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The frame is looked at first, matching `replayOrder`, so a line holding both sorts by the
// frame's timestamp.
double timeKey(const RecordLine& line) {
    if (line.frame) return line.frame->timestamp;
    if (line.click) return line.click->t;
    return -std::numeric_limits<double>::infinity();
}

}  // namespace

std::string formatDate(sys_seconds moment) {
    // `floor` rounds toward the past, which keeps the time of day non-negative before 1970: one
    // second before the epoch is 23:59:59 on 1969-12-31.
    sys_days day = floor<days>(moment);
    year_month_day date{day};
    hh_mm_ss time{moment - day};
    int year = int(date.year());
    if (year < 0 || year > 9999) throw json::EncodeError("date outside years 0-9999");
    std::string text;
    text.reserve(kDatePattern.size());
    appendDigits(text, year, 4);
    text += '-';
    appendDigits(text, int(unsigned(date.month())), 2);
    text += '-';
    appendDigits(text, int(unsigned(date.day())), 2);
    text += 'T';
    appendDigits(text, int(time.hours().count()), 2);
    text += ':';
    appendDigits(text, int(time.minutes().count()), 2);
    text += ':';
    appendDigits(text, int(time.seconds().count()), 2);
    text += 'Z';
    return text;
}

std::optional<sys_seconds> parseDate(std::string_view text) {
    if (text.size() != kDatePattern.size()) return std::nullopt;
    // Must pass before any `readDigits` call below. A 'd' in the pattern stands for one ASCII
    // digit; other characters must match exactly.
    for (size_t i = 0; i < text.size(); ++i) {
        bool digitWanted = kDatePattern[i] == 'd';
        bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (digitWanted ? !isDigit : text[i] != kDatePattern[i]) return std::nullopt;
    }
    year_month_day date{year{readDigits(text, 0, 4)}, month{unsigned(readDigits(text, 5, 2))},
                        day{unsigned(readDigits(text, 8, 2))}};
    int hour = readDigits(text, 11, 2), minute = readDigits(text, 14, 2),
        second = readDigits(text, 17, 2);
    // `ok()` knows month lengths and leap years. Without it, 2025-02-30 would convert silently to
    // March 2. A leap second written as 60 is refused.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

// Throws like `formatDate` for a year it cannot write.
std::string fileName(sys_seconds moment, std::optional<Side> label) {
    std::string name = formatDate(moment);
    std::replace(name.begin(), name.end(), ':', '-');
    name += '-';
    name += label ? rawValue(*label) : "unlabelled";
    name += ".jsonl";
    return name;
}

std::string note(std::optional<Side> label) {
    return std::string("Clickvane label=") + std::string(label ? rawValue(*label) : "none");
}

std::vector<ReplayStep> replayOrder(const Session& session) {
    std::vector<ReplayStep> steps;
    steps.reserve(session.size());
    for (size_t i = 0; i < session.size(); ++i) {
        const RecordLine& line = session[i];
        if (line.frame) {
            steps.push_back({&*line.frame, nullptr, i});
        } else if (line.click) {
            steps.push_back({nullptr, &*line.click, i});
        }
    }
    // Lines without a frame or click would sort first and be skipped, so
    // leaving them out keeps the order. Sessions are nearly always in time
    // order already; the sort is stable, so equal times keep file order.
    auto earlier = [&](const ReplayStep& a, const ReplayStep& b) {
        // Steps carry no time of their own, so `line` leads back to it. A frame at 1.0, a click at
        // 1.0 and a frame at 0.9 replay as the last frame, the first frame, then the click.
        return timeKey(session[a.line]) < timeKey(session[b.line]);
    };
    if (!std::is_sorted(steps.begin(), steps.end(), earlier)) {
        std::stable_sort(steps.begin(), steps.end(), earlier);
    }
    return steps;
}

SurfaceSize surface(const Session& session) {
    for (const RecordLine& line : session) {
        if (line.meta) return line.meta->surface;
    }
    return SurfaceSize::magicMouse();
}

}  // namespace clickvane::Recording
