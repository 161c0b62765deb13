#pragma once

// Recordings: the lines of a learn-mode session file, and the rules every
// consumer of a session shares (how it is read, replayed and named).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "touch_engine/touch_frame.hpp"

namespace clickvane {

/// The header of a session: its first line.
struct RecordingMeta {
    std::chrono::sys_seconds created{};  // wall-clock start, whole seconds, UTC
    int32_t familyID = 0;                // device family of the mouse that produced the frames
    SurfaceSize surface;
    std::string note;  // the app writes "Clickvane label=" and left, right or none

    bool operator==(const RecordingMeta&) const = default;
};

/// One physical button press seen while recording.
struct ClickRecord {
    double t = 0;  // the press, on the frames' clock
    Side systemSide = Side::left;
    std::optional<Side> label;        // what the user was asked to press
    std::optional<Side> appliedSide;  // what was delivered while correction was active

    bool operator==(const ClickRecord&) const = default;
};

/// One line of a recording file. Lines the system writes carry exactly one
/// member; a line read back may carry none or several.
struct RecordLine {
    std::optional<RecordingMeta> meta;
    std::optional<TouchFrame> frame;
    std::optional<ClickRecord> click;

    RecordLine() = default;
    explicit RecordLine(RecordingMeta m) : meta(std::move(m)) {}
    explicit RecordLine(TouchFrame f) : frame(std::move(f)) {}
    explicit RecordLine(ClickRecord c) : click(c) {}

    bool operator==(const RecordLine&) const = default;
};

/// The lines of one recording file, in file order.
using Session = std::vector<RecordLine>;

/// One step of a replay: exactly one of `frame` and `click` is set, pointing
/// into the session it came from (which must outlive the step).
struct ReplayStep {
    const TouchFrame* frame = nullptr;   // feed it to the tracker
    const ClickRecord* click = nullptr;  // look at the tracker at `click->t`
    std::size_t line = 0;                // index of the line in the session
};

namespace Recording {

/// The text of one line: compact, keys sorted at every level, numbers in their
/// shortest round-trip form, ending in LF. Throws `json::EncodeError` for a
/// non-finite number or a date that has no four-digit year.
std::string encodeLine(const RecordLine& line);

/// One line object (without its LF); throws `json::DecodeError`.
RecordLine decodeLine(std::string_view text);

/// The session held by the bytes of a whole file. Empty lines and lines made
/// only of spaces are skipped; any other line that is not a valid line object
/// makes the whole session unreadable (`json::DecodeError` naming the line) —
/// except an unterminated last line, which is what a write cut short by a
/// crash leaves behind, and is dropped, and a line cut short and followed by a
/// whole one on the same line, of which only the whole one is kept.
Session parse(std::string_view bytes);

/// The largest recording `read` takes: an hour of learn mode is about 100 MB,
/// and reading must stop long before a damaged or endless file (a sparse
/// file, a device) exhausts memory.
inline constexpr std::size_t maxFileBytes = std::size_t{1} << 30;

/// Reads a whole file, to its end whatever size it claims, and parses it.
/// Throws `std::filesystem::filesystem_error` (with the path) when the file
/// cannot be read or holds more than `maxFileBytes` (`EFBIG`), the parse
/// error, or `std::bad_alloc`.
Session read(const std::filesystem::path& path);
/// `read` for a file found in a folder rather than named by the user: only a
/// regular file is read, and opening it never waits (anything else, a FIFO
/// named like a recording included, throws with `EINVAL`).
Session readFound(const std::filesystem::path& path);

/// The frame and click lines of a session in the order they are replayed: by
/// time (a frame's timestamp, else a click's `t`), equal times in file order.
/// A line with a frame replays as that frame only; lines with neither are left
/// out.
std::vector<ReplayStep> replayOrder(const Session& session);
/// The steps point into the session: keep it alive while replaying.
std::vector<ReplayStep> replayOrder(Session&& session) = delete;

/// The surface of the first meta line, or the Magic Mouse's when there is none.
SurfaceSize surface(const Session& session);

/// "2025-03-01T12:34:56Z". Throws `json::EncodeError` outside years 0…9999.
std::string formatDate(std::chrono::sys_seconds moment);
/// Reads exactly the form `formatDate` writes; none for anything else.
std::optional<std::chrono::sys_seconds> parseDate(std::string_view text);

/// The file name of a recording started at `moment`:
/// "2025-03-01T12-34-56Z-right.jsonl", or "...-unlabelled.jsonl" without a label.
std::string fileName(std::chrono::sys_seconds moment, std::optional<Side> label);

/// The meta note for a session label: "Clickvane label=" and left, right or none.
std::string note(std::optional<Side> label);

}  // namespace Recording

}  // namespace clickvane
