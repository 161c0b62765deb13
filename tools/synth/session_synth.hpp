#pragma once

// Deterministic, realistic learn-mode sessions for tests, benchmarks and
// tools. The same options give the same session, to the byte, on every
// platform: the generator uses its own random numbers and plain arithmetic.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "touch_engine/recording.hpp"

namespace clickvane::synth {

/// What the user is asked to press: always left, always right, a random side
/// per click, or nothing recorded (a random side, no label).
enum class LabelMode { left, right, mixed, none };

struct SynthOptions {
    uint64_t seed = 1;
    int clicks = 20;  // presses; a double click counts as two
    LabelMode label = LabelMode::mixed;
    std::chrono::sys_seconds created =
        std::chrono::sys_days{std::chrono::March / 1 / 2025} + std::chrono::hours{12};
    int32_t familyID = 112;
    double startTime = 3600.0;  // frame clock of the first touch, s
};

/// A session as the application records it: the meta line, then frames at
/// about 90 per second with timing jitter and the click lines in the order
/// the event tap delivers them (a few milliseconds after the press, so they
/// can follow a frame that is newer than the click).
///
/// Each press is made with one to three fingers down: the pressing finger
/// either just landed or has been down a while and flattens under pressure
/// (size and axes rise over the last ~0.1 s); other fingers rest on the
/// opposite side (and a third further out). Some presses are double clicks.
/// `label` is the side the presser is on; `systemSide` is a rough stand-in
/// for the system's decision (the side of the biggest contact), so it errs
/// on some multi-finger clicks; `appliedSide` is absent.
Session synthesizeSession(const SynthOptions& options);

/// The bytes of a recording file holding `session`.
std::string sessionText(const Session& session);

/// Writes `session` as a recording file at `path`, replacing any file there.
/// Throws `std::filesystem::filesystem_error` when it cannot be written.
void writeSession(const Session& session, const std::filesystem::path& path);

}  // namespace clickvane::synth
