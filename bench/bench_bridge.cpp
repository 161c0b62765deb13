// The device bridge's frame path: one sensor frame from the framework to the frame handler.

#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"

namespace clickvane {
namespace {

// A framework with one device that answers every question with nothing.
int deviceStorage;
// The address of deviceStorage is all that identifies the device: the list hands it out here and
// the benchmark passes the same address to deliver.
MTDeviceRef const deviceRefs[] = {&deviceStorage};
MTDeviceArray deviceArray{1, deviceRefs, nullptr};

MTAPI oneDeviceAPI() {
    // registerCallback drops the callback it is given, so the frames come from the benchmark's own
    // deliver calls. The familyID lambda stores 112 and, through the comma operator, returns 0;
    // deviceID and surfaceDimensions return 0 without writing their outputs.
    return MTAPI{
        .createList = [] { return &deviceArray; },
        .registerCallback = [](MTDeviceRef, MTContactCallback) {},
        .unregister = [](MTDeviceRef, MTContactCallback) {},
        .start = [](MTDeviceRef, int32_t) { return 0; },
        .stop = [](MTDeviceRef) { return 0; },
        .isBuiltIn = [](MTDeviceRef) { return false; },
        .familyID = [](MTDeviceRef, int32_t* family) { return *family = 112, 0; },
        .deviceID = [](MTDeviceRef, uint64_t*) { return 0; },
        .surfaceDimensions = [](MTDeviceRef, int32_t*, int32_t*) { return 0; },
    };
}

MTTouch touch(int32_t pathIndex, float x, float y) {
    MTTouch t{};
    t.pathIndex = pathIndex;
    t.state = 4;
    t.normalized.position = {x, y};
    t.zTotal = 0.8f;
    t.majorAxis = 10;
    t.minorAxis = 8;
    return t;
}

void BM_DeliverFrame(benchmark::State& state) {
    // Declared before the manager that is given it, so it is destroyed after it.
    SerialQueue queue(MultitouchManager::queueLabel);
    MultitouchManager manager({.loadAPI = oneDeviceAPI, .hotplug = nullptr}, queue);
    manager.start(
        [](MultitouchDevice, TouchFrame frame) { benchmark::DoNotOptimize(frame.contacts.data()); },
        nullptr);
    // Built once, outside the measured loop; between deliveries just the timestamp and the frame
    // number change.
    const MTTouch touches[] = {touch(1, 0.3f, 0.4f), touch(2, 0.5f, 0.6f), touch(3, 0.7f, 0.5f)};
    int32_t frame = 0;
    bench::runCountingAllocations(state, [&] {
        // Frames are 8 ms apart, so frame 125 is stamped 1.0 s.
        manager.deliver(&deviceStorage, touches, 3, frame * 0.008, frame);
        ++frame;
    });
}
BENCHMARK(BM_DeliverFrame);

}  // namespace
}  // namespace clickvane
