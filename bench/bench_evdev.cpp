/*
 * Measures the conversions between evdev events and the program's own records: assembling one
 * touch report, translating a button press and release, and translating scaled scroll frames. The
 * two translator benchmarks follow the same path: decode fills the translator's entries, the
 * benchmark alters a copy of each record as its answer, and encode writes the events for that
 * entry. Inputs and output buffers are prepared before the measured loop.
 */
#include <benchmark/benchmark.h>
#include <linux/input.h>

#include <vector>

#include "alloc_counter.hpp"
#include "core/event_tap_controller.hpp"
#include "evdev_events.hpp"
#include "platform/linux/frame_assembler.hpp"
#include "platform/linux/tap_translator.hpp"

namespace clickvane {
namespace {

using bench::magicMouseAxes;
using bench::makeEvent;

// One report of the driver: three fingers moving and the switch closing.
void BM_AssembleThreeTouchesAndAButton(benchmark::State& state) {
    FrameAssembler assembler(magicMouseAxes());
    std::vector<input_event> report;
    for (int32_t slot = 0; slot < 3; ++slot) {
        report.push_back(makeEvent(EV_ABS, ABS_MT_SLOT, slot));
        report.push_back(makeEvent(EV_ABS, ABS_MT_TRACKING_ID, 10 + slot));
        report.push_back(makeEvent(EV_ABS, ABS_MT_POSITION_X, -600 + 500 * slot));
        report.push_back(makeEvent(EV_ABS, ABS_MT_POSITION_Y, 300));
        report.push_back(makeEvent(EV_ABS, ABS_MT_TOUCH_MAJOR, 400));
        report.push_back(makeEvent(EV_ABS, ABS_MT_TOUCH_MINOR, 320));
    }
    report.push_back(makeEvent(EV_KEY, BTN_LEFT, 1));
    report.push_back(makeEvent(EV_SYN, SYN_REPORT, 0));
    int64_t microseconds = 0;
    bench::runCountingAllocations(state, [&] {
        microseconds += 11'000;
        // The closing SYN_REPORT is rebuilt 11 ms later each time, so successive reports never
        // share a timestamp.
        report.back() = makeEvent(EV_SYN, SYN_REPORT, 0, microseconds);
        // Each slot has six events and its ABS_MT_POSITION_Y is the fourth, so slot 2's is at 2 *
        // 6 + 3 = 15. Changing the order of the pushes above breaks this index. The value cycles
        // through 300 to 306.
        for (int32_t slot = 0; slot < 3; ++slot)
            report[size_t(slot) * 6 + 3].value = 300 + int32_t(microseconds / 11'000 % 7);
        // Each push overwrites the result, so what remains is the answer to the SYN_REPORT that
        // ends the report.
        const EvdevFrame* frame = nullptr;
        for (const input_event& event : report)
            frame = assembler.push(event);
        benchmark::DoNotOptimize(frame);
    });
}
BENCHMARK(BM_AssembleThreeTouchesAndAButton);

// A press to its record and the tap's answer back to the event written.
void BM_TranslateButtonAndBack(benchmark::State& state) {
    TapTranslator translator;
    const input_event events[2] = {makeEvent(EV_KEY, BTN_LEFT, 1), makeEvent(EV_KEY, BTN_LEFT, 0)};
    std::vector<input_event> out;
    // Reserved before counting starts; clear keeps the capacity, so writing up to eight events
    // does not make the vector allocate.
    out.reserve(8);
    uint64_t timestamp = 0;
    bench::runCountingAllocations(state, [&] {
        for (const input_event& event : events) {
            translator.decode({&event, 1}, {}, timestamp += 1000);
            // A copy, so changing the type leaves the translator's entry as decoded. The
            // dereference relies on the button event having produced a record.
            InputEvent answer = *translator.entries()[0].record;
            answer.type = answer.type == EventType::leftMouseDown ? EventType::rightMouseDown
                                                                  : EventType::rightMouseUp;
            out.clear();
            translator.encode(0, {&event, 1}, answer, out);
            benchmark::DoNotOptimize(out.data());
        }
    });
    // Each iteration handles a press and a release, so the item rate is per event while
    // allocs/iter covers the pair.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TranslateButtonAndBack);

// A slow scroll's frames at twice the speed: a high-resolution step, a lone notch, then nothing,
// while one finger slides and another rests. Each frame is decoded, answered scaled and written.
void BM_TranslateScaledScroll(benchmark::State& state) {
    TapTranslator translator({.vertical = true, .horizontal = true});
    // The kernel counts 120 high-resolution units to a notch, so 12 is a tenth of one.
    const std::vector<input_event> frames[3] = {
        {makeEvent(EV_REL, REL_WHEEL_HI_RES, 12)}, {makeEvent(EV_REL, REL_WHEEL, 1)}, {}};
    MTTouch touches[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        touches[i].pathIndex = i + 1;
        touches[i].state = rawValue(TouchPhase::touching);
    }
    // The second finger slides; the first keeps the zero velocity of its initializer and so rests.
    touches[1].normalized.velocity = {0, 0.2f};
    std::vector<input_event> out;
    out.reserve(8);
    uint64_t timestamp = 0;
    bench::runCountingAllocations(state, [&] {
        for (const auto& events : frames) {
            translator.decode(events, touches, timestamp += 11'000'000);
            out.clear();
            for (size_t i = 0; i < translator.entries().size(); ++i) {
                // An entry without a record is not scaled but still goes to encode, with an empty
                // answer.
                std::optional<InputEvent> answer = translator.entries()[i].record;
                if (answer) EventTapController::scale(*answer, 2, 1);
                translator.encode(i, events, answer, out);
            }
            benchmark::DoNotOptimize(out.data());
        }
    });
    // Counts frames, the empty one included, not events written.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_TranslateScaledScroll);

}  // namespace
}  // namespace clickvane
