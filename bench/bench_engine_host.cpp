/*
 * Measures feeding one three-finger frame to the engine host and taking a snapshot of a host whose
 * log has been filled. LiveHost prepares both: it applies the settings, announces the mouse and
 * then feeds 90 frames on a fake clock, so no real time has to pass. The frame benchmark carries
 * on from that history with the same feed call.
 */
#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "core/engine_host.hpp"
#include "support/clock.hpp"

namespace clickvane {
namespace {

const MultitouchDevice kMouse{1, 112, false, SurfaceSize::magicMouse()};

/// Moves three fingers a little, in place, so that feeding allocates nothing.
void placeFingers(TouchFrame& frame, int i, double t) {
    frame.timestamp = t;
    frame.frame = i;
    frame.contacts.resize(3);
    for (int k = 0; k < 3; ++k) {
        // The wobble runs from 0 to 0.020 and repeats every 11 frames: i = 5, k = 1 gives 38 % 11
        // = 5, so 0.010. It stays far below the 0.25 between fingers, so their order never
        // changes.
        float wobble = 0.002f * float((i * 7 + k * 3) % 11);
        frame.contacts[k] = Contact{k + 1,
                                    TouchPhase::touching,
                                    0.25f + 0.25f * k + wobble,
                                    0.5f + wobble,
                                    0,
                                    0,
                                    0.6f,
                                    9,
                                    7,
                                    0.1f};
    }
}

/// A host that has seen one second of three fingers at 90 frames per second.
struct LiveHost {
    explicit LiveHost(bool gestures) {
        Settings settings;
        settings.gestures.enabled = gestures;
        host.apply(settings);
        host.devicesChanged({kMouse});
        for (; frame < 90; ++frame)
            feed();
    }
    // Reads the frame number but does not advance it; the caller must increment it after each
    // call.
    void feed() {
        clock.advance(1.0 / 90);
        // Stamped 8 ms behind the clock: the first frame arrives at about 100.011 and carries
        // about 100.003.
        placeFingers(next, frame, clock.now() - 0.008);
        host.handle(kMouse, next);
    }
    TouchFrame next;
    // Must stay above the host, which takes it in its initializer: members are initialized in
    // declaration order.
    FakeClock clock{100.0};
    EngineHost host{clock};
    int frame = 0;
};

void BM_HostHandleFrame(benchmark::State& state) {
    LiveHost live(true);
    bench::runCountingAllocations(state, [&] {
        live.feed();
        ++live.frame;
    });
}
BENCHMARK(BM_HostHandleFrame);

void BM_Snapshot(benchmark::State& state) {
    LiveHost live(false);
    for (size_t i = 0; i < EngineHost::maxLogLines; ++i) {
        live.host.log(
            "click → RIGHT (was LEFT)  [presser score 0.50 vs 0.00]  #3 x=0.71 active "
            "Δsize=+0.12 score=0.50; #2 x=0.30 resting Δsize=+0.01 score=0.00");
    }
    bench::runCountingAllocations(state, [&] { benchmark::DoNotOptimize(live.host.snapshot()); });
}
BENCHMARK(BM_Snapshot);

}  // namespace
}  // namespace clickvane
