#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "core/engine_host.hpp"
#include "core/event_tap_controller.hpp"
#include "support/clock.hpp"

namespace clickvane {
namespace {

const MultitouchDevice kMouse{1, 112, false, SurfaceSize::magicMouse()};

/// The handlers are measured without a tap, so the backend is never asked for one.
class NoTapBackend final : public TapBackend {
  public:
    bool isTrusted(bool) override { return false; }
    std::unique_ptr<Tap> createTap(uint64_t, bool, Callback, Delivered) override { return nullptr; }
};

/// A host that has seen a second of three fingers (one of them fresh) and a tap over it.
struct LiveTap {
    explicit LiveTap(Settings settings = {}) {
        host.apply(settings);
        host.devicesChanged({kMouse});
        for (int i = 0; i < 90; ++i) {
            clock.advance(1.0 / 90);
            TouchFrame frame{clock.now() - 0.008, i, {}};
            for (int k = 0; k < 3; ++k) {
                // The third finger lands for the last 0.2 s: a clear presser on the right.
                if (k == 2 && i < 72) continue;
                frame.contacts.push_back(Contact{k + 1, TouchPhase::touching, 0.2f + 0.3f * k, 0.5f,
                                                 0, 0, 0.6f, 9, 7, 0.1f});
            }
            host.handle(kMouse, frame);
        }
    }

    FakeClock clock{100.0};
    EngineHost host{clock};
    NoTapBackend backend;
    EventTapController tap{host, nullptr, backend, clock};
};

// One press end to end: classification, click record, decision-log line, rewrite. Each press lands
// far from the last so none continues a multi-click.
void BM_HandleDown(benchmark::State& state) {
    LiveTap live;
    InputEvent press;
    press.type = EventType::leftMouseDown;
    double x = 0;
    bench::runCountingAllocations(state, [&] {
        press.location.x = x += 10;
        benchmark::DoNotOptimize(live.tap.dispatch(press));
    });
}
BENCHMARK(BM_HandleDown);

// One ordinary scroll event of an allowed gesture, scaled.
void BM_HandleScroll(benchmark::State& state) {
    Settings settings;
    settings.scroll.filter.speed = 2;
    LiveTap live(settings);
    EventTapController::Options options;
    options.scroll = true;
    live.tap.setOptions(options);

    InputEvent scroll;
    scroll.type = EventType::scrollWheel;
    scroll.setIntegerField(IntegerField::continuous, 1);
    scroll.setIntegerField(IntegerField::scrollPhase, 1);
    live.tap.dispatch(scroll);  // the gesture's start, which allows it
    scroll.setIntegerField(IntegerField::scrollPhase, 2);
    scroll.setIntegerField(IntegerField::pointDeltaAxis1, 3);
    scroll.setDoubleField(DoubleField::fixedPointDeltaAxis1, 1.5);
    bench::runCountingAllocations(state,
                                  [&] { benchmark::DoNotOptimize(live.tap.dispatch(scroll)); });
}
BENCHMARK(BM_HandleScroll);

}  // namespace
}  // namespace clickvane
