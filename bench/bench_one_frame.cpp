// One frame of the mouse, from the assembled evdev frame to the events its virtual mouse writes:
// the touches through the multitouch manager into the engine host, the press through the tap's
// decision, the answer encoded. This is what each mouse's reader does per frame before it writes,
// so its time is the tap's share of the latency; what follows the write (the decision's log line)
// is done but not timed. Neither may allocate.

#include <benchmark/benchmark.h>
#include <linux/input.h>

#include <chrono>
#include <vector>

#include "alloc_counter.hpp"
#include "core/engine_host.hpp"
#include "core/event_tap_controller.hpp"
#include "evdev_events.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"
#include "platform/linux/frame_assembler.hpp"
#include "platform/linux/tap_mouse.hpp"
#include "support/clock.hpp"
#include "support/serial_queue.hpp"

namespace clickvane {
namespace {

using bench::magicMouseAxes;
using bench::makeEvent;

/// A framework with one Magic Mouse that never calls back by itself: the benchmark delivers.
int theMouse = 0;
MTDeviceRef const mouseRefs[] = {&theMouse};
MTDeviceArray mouseList{1, mouseRefs, nullptr};

MTAPI oneMouseAPI() {
    return MTAPI{
        .createList = [] { return &mouseList; },
        .registerCallback = [](MTDeviceRef, MTContactCallback) {},
        .unregister = [](MTDeviceRef, MTContactCallback) {},
        .start = [](MTDeviceRef, int32_t) { return int32_t{0}; },
        .stop = [](MTDeviceRef) { return int32_t{0}; },
        .isBuiltIn = [](MTDeviceRef) { return false; },
        .familyID =
            [](MTDeviceRef, int32_t* family) {
                *family = 112;
                return int32_t{0};
            },
        .deviceID =
            [](MTDeviceRef, uint64_t* id) {
                *id = 1;
                return int32_t{0};
            },
        .surfaceDimensions =
            [](MTDeviceRef, int32_t* width, int32_t* height) {
                *width = 5152;
                *height = 9056;
                return int32_t{0};
            },
    };
}

/// Nothing is asked of the backend: the benchmark plays the tap's part.
class NoTapBackend final : public TapBackend {
  public:
    bool isTrusted(bool) override { return true; }
    std::unique_ptr<Tap> createTap(uint64_t, bool, Callback, Delivered) override { return nullptr; }
};

/// The mouse's reader, with two fingers resting and a third pressing on the right, which the
/// mouse reports as a left press.
struct Reader {
    Reader() {
        host.apply(Settings{});
        manager.start(
            [this](const MultitouchDevice& device, const TouchFrame& frame) {
                host.handle(device, frame);
            },
            [this](const std::vector<MultitouchDevice>& devices) { host.devicesChanged(devices); });
        queue.sync([] {});
        for (int32_t slot = 0; slot < 3; ++slot) {
            report.push_back(makeEvent(EV_ABS, ABS_MT_SLOT, slot));
            report.push_back(makeEvent(EV_ABS, ABS_MT_TRACKING_ID, 10 + slot));
            report.push_back(makeEvent(EV_ABS, ABS_MT_POSITION_X, -700 + 600 * slot));
            report.push_back(makeEvent(EV_ABS, ABS_MT_POSITION_Y, 300));
            report.push_back(makeEvent(EV_ABS, ABS_MT_TOUCH_MAJOR, 400));
            report.push_back(makeEvent(EV_ABS, ABS_MT_TOUCH_MINOR, 320));
        }
        // The mouse moves, so no press continues a multi-click.
        report.push_back(makeEvent(EV_REL, REL_X, 40));
        report.push_back(makeEvent(EV_KEY, BTN_LEFT, 1));
        report.push_back(makeEvent(EV_SYN, SYN_REPORT, 0));
        // Long enough for the decision log to be full and every reused buffer to have grown to
        // the longest line and the most fingers: from then on a frame allocates nothing.
        for (size_t i = 0; i < 20 * EngineHost::maxLogLines; ++i)
            benchmark::DoNotOptimize(frame().size());
    }

    ~Reader() { manager.stop(); }

    /// One report: the fingers wobble a little and the switch closes or opens.
    std::span<const input_event> frame() {
        microseconds += 11'000;
        clock.advance(0.011);
        pressed = !pressed;
        report[report.size() - 2].value = pressed ? 1 : 0;
        report.back() = makeEvent(EV_SYN, SYN_REPORT, 0, microseconds);
        for (size_t slot = 0; slot < 3; ++slot)
            report[slot * 6 + 3].value = 300 + int32_t(microseconds / 11'000 % 5);
        const EvdevFrame* assembled = nullptr;
        for (const input_event& event : report)
            assembled = assembler.push(event);
        manager.deliver(&theMouse, assembled->touches.data(),
                        static_cast<int32_t>(assembled->touches.size()), assembled->timestamp,
                        assembled->frame);
        return mouse.frame(assembled->events, assembled->touches,
                           eventNanoseconds(assembled->report), true, true);
    }

    FakeClock clock{100.0};
    // The queue runs nothing per frame; on a clock of its own it is not woken by every advance.
    FakeClock queueClock{100.0};
    SerialQueue queue{MultitouchManager::queueLabel, queueClock};
    MultitouchManager manager{{.loadAPI = oneMouseAPI, .hotplug = nullptr}, queue};
    EngineHost host{clock};
    NoTapBackend backend;
    EventTapController controller{host, nullptr, backend, clock};
    TapMouse mouse{true, [this](const InputEvent& record) { return controller.dispatch(record); }};
    FrameAssembler assembler{magicMouseAxes()};
    std::vector<input_event> report;
    int64_t microseconds = 0;
    bool pressed = false;
};

void BM_OneFrameReadToWrite(benchmark::State& state) {
    Reader reader;
    using Clock = std::chrono::steady_clock;
    bench::runCountingAllocations(state, [&] {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(reader.frame().data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        reader.host.finishLog();
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneFrameReadToWrite)->UseManualTime();

}  // namespace
}  // namespace clickvane
