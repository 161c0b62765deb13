#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "alloc_counter.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/gesture_recognizer.hpp"
#include "touch_engine/scroll_filter.hpp"

namespace clickvane {
namespace {

constexpr double kFrameInterval = 1.0 / 90;
constexpr int kSecond = 90;

/// Frame `i` of three fingers that each circle 3 mm around their own spot once
/// a second: never resting, and never travelling far enough to swipe.
TouchFrame circlingFingers(int i) {
    const double angle = 2 * std::numbers::pi * i / kSecond;
    const SurfaceSize surface = SurfaceSize::magicMouse();
    TouchFrame frame{i * kFrameInterval, i, {}};
    for (int k = 0; k < 3; ++k) {
        const float x = 0.3f + 0.2f * k + float(3 * std::cos(angle) / surface.width);
        const float y = 0.5f + float(3 * std::sin(angle) / surface.height);
        frame.contacts.push_back(
            Contact{k + 1, TouchPhase::touching, x, y, 0, 0, 0.6f, 9, 7, 0.1f});
    }
    return frame;
}

/// Frame `i` of two fingers lying still and, right of them, one that scrolls
/// forward at 20 mm/s after a first half second of rest.
TouchFrame scrollingBesideRestingFingers(int i) {
    const double t = i * kFrameInterval;
    const float scrolled = float(std::max(0.0, t - 0.5) * 20 / SurfaceSize::magicMouse().height);
    TouchFrame frame{t, i, {}};
    frame.contacts.push_back(Contact{1, TouchPhase::touching, 0.25f, 0.5f, 0, 0, 0.6f, 9, 7, 0});
    frame.contacts.push_back(Contact{2, TouchPhase::touching, 0.45f, 0.5f, 0, 0, 0.6f, 9, 7, 0});
    frame.contacts.push_back(
        Contact{3, TouchPhase::touching, 0.65f, 0.4f + scrolled, 0, 0, 0.6f, 9, 7, 0});
    return frame;
}

void BM_GestureUpdate(benchmark::State& state) {
    // An attempt that never times out, so every update takes the whole path:
    // down tracks, set comparison, centroid and both axis tests.
    GestureRecognizer::Config config;
    config.maxDuration = 1e9;
    GestureRecognizer recognizer(config);
    ContactTracker tracker;
    for (int i = 0; i < kSecond; ++i) {
        tracker.ingest(circlingFingers(i));
        recognizer.update(tracker, tracker.lastFrameTime(), false);
    }
    if (recognizer.candidateIDs().size() != 3 || recognizer.fired()) {
        state.SkipWithError("the fingers should form one unfired attempt");
        return;
    }
    const double now = tracker.lastFrameTime();
    bench::runCountingAllocations(
        state, [&] { benchmark::DoNotOptimize(recognizer.update(tracker, now, false)); });
}
BENCHMARK(BM_GestureUpdate);

void BM_ScrollEvaluate(benchmark::State& state) {
    ScrollFilter::Config config;
    config.suppressRestingDrift = true;
    const ScrollFilter filter(config);
    ContactTracker tracker;
    for (int i = 0; i < kSecond; ++i)
        tracker.ingest(scrollingBesideRestingFingers(i));
    const double now = tracker.lastFrameTime();
    // The moving finger is the rightmost, so the drift test looks at all three.
    if (!std::holds_alternative<ScrollFilter::Pass>(
            filter.evaluate(tracker, now, false, false, false))) {
        state.SkipWithError("the scrolling finger should let the event pass");
        return;
    }
    bench::runCountingAllocations(state, [&] {
        benchmark::DoNotOptimize(filter.evaluate(tracker, now, false, false, false));
    });
}
BENCHMARK(BM_ScrollEvaluate);

}  // namespace
}  // namespace clickvane
