#include <benchmark/benchmark.h>

#include <linux/input.h>

#include <vector>

#include "alloc_counter.hpp"
#include "evdev_events.hpp"
#include "platform/linux/glide.hpp"
#include "platform/linux/tap_mouse.hpp"

namespace clickvane {
namespace {

// One step of a glide as the tap's timer takes it every frame: the next step of a fast flick
// forwards as a momentum record, the glide started again from its lift whenever it has run out.
void BM_GlideStep(benchmark::State& state) {
    Glider lifted;
    uint64_t timestamp = 0;
    for (int i = 0; i < 18; ++i) {
        timestamp += 11'111'111;
        lifted.scrolled(timestamp, {60, 0});
    }
    lifted.lifted(timestamp);
    if (!lifted.active()) {
        state.SkipWithError("a fast flick should glide");
        return;
    }
    Glider glider = lifted;
    bench::runCountingAllocations(state, [&] {
        if (!glider.active()) glider = lifted;
        benchmark::DoNotOptimize(glider.due(*glider.deadline(), {}));
    });
}
BENCHMARK(BM_GlideStep);

// The lift: the finger's speed over the last 50 ms of a scroll at 90 frames a second.
void BM_LiftVelocity(benchmark::State& state) {
    LiftVelocity meter;
    uint64_t timestamp = 0;
    for (size_t i = 0; i < LiftVelocity::capacity; ++i) {
        timestamp += 11'111'111;
        meter.add(timestamp, {60, -4});
    }
    bench::runCountingAllocations(state, [&] {
        benchmark::DoNotOptimize(
            Glide::afterLift(meter.at(timestamp), meter.frameInterval(timestamp)));
    });
}
BENCHMARK(BM_LiftVelocity);

/// A mouse whose finger flicks the wheel forwards and lifts, through a tap that passes every
/// record (the scroll filter's share is measured with the event tap's).
struct Flicker {
    Flicker() {
        finger[0].pathIndex = 1;
        finger[0].normalized.velocity = {0, 0.5f};
    }

    /// Flicks again; returns when the glide's first step is due.
    uint64_t flick() {
        touch(TouchPhase::makeTouch, {});
        for (int i = 0; i < 12; ++i)
            touch(TouchPhase::touching, wheel);
        touch(TouchPhase::breakTouch, {});
        return *mouse.deadline(true);
    }

    void touch(TouchPhase phase, std::span<const input_event> events) {
        finger[0].state = rawValue(phase);
        timestamp += frameNanoseconds;
        mouse.frame(events, finger, timestamp, true, true);
    }

    static constexpr uint64_t frameNanoseconds = 11'111'111;
    TapMouse mouse{true, [](const InputEvent& record) { return std::optional(record); },
                   TapTranslator::HiResAxes{.vertical = true, .horizontal = true}};
    const std::vector<input_event> wheel{bench::makeEvent(EV_REL, REL_WHEEL_HI_RES, 240)};
    std::vector<MTTouch> finger = std::vector<MTTouch>(1);
    uint64_t timestamp = 0;
};

// One step of a glide as a mouse's reader takes it when its deadline comes: the step made, asked
// about and written as wheel events. A fast flick glides for about 3 s, 270 steps; whenever the
// glide has run out, the finger flicks again (13 frames, a few per cent of the time).
void BM_TapGlideStep(benchmark::State& state) {
    Flicker flicker;
    // One whole glide first, so that the written events' buffer has grown.
    for (auto due = std::optional(flicker.flick()); due; due = flicker.mouse.deadline(true))
        flicker.mouse.onDeadline(*due, true);
    bench::runCountingAllocations(state, [&] {
        const std::optional<uint64_t> due = flicker.mouse.deadline(true);
        const uint64_t now = due ? *due : flicker.flick();
        benchmark::DoNotOptimize(flicker.mouse.onDeadline(now, true).data());
    });
}
BENCHMARK(BM_TapGlideStep);

}  // namespace
}  // namespace clickvane
