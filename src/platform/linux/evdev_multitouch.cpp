#include "platform/linux/evdev_multitouch.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/linux/evdev_node.hpp"
#include "platform/linux/udev_hotplug_monitor.hpp"

// Named by the library's link options, so that linking the library always brings this file in
// and its backend is installed before main.
extern "C" const int clickvane_evdev_multitouch_linked = 1;

namespace clickvane {

namespace {

/// The list createList hands out: it keeps its nodes open until released.
struct NodeList : MTDeviceArray {
    std::vector<std::shared_ptr<EvdevNode>> nodes;
    std::vector<MTDeviceRef> refs;
};

EvdevNode& nodeOf(MTDeviceRef ref) {
    return *static_cast<EvdevNode*>(ref);
}

MTDeviceArray* createList() {
    auto* list = new NodeList{};
    list->nodes = NodeDirectory::touchNodes();
    for (const auto& node : list->nodes)
        list->refs.push_back(node.get());
    list->count = static_cast<int64_t>(list->refs.size());
    list->items = list->refs.data();
    list->release = [](MTDeviceArray* array) { delete static_cast<NodeList*>(array); };
    return list;
}

void registerCallback(MTDeviceRef ref, MTContactCallback callback) {
    nodeOf(ref).setFrameCallback(callback);
}

void unregisterCallback(MTDeviceRef ref, MTContactCallback) {
    nodeOf(ref).setFrameCallback(nullptr);
}

int32_t start(MTDeviceRef ref, int32_t) {
    return nodeOf(ref).startFrames() ? 0 : -1;
}

int32_t stop(MTDeviceRef ref) {
    nodeOf(ref).stopFrames();
    return 0;
}

bool isBuiltIn(MTDeviceRef ref) {
    return nodeOf(ref).description().isBuiltIn;
}

int32_t familyID(MTDeviceRef ref, int32_t* family) {
    *family = nodeOf(ref).description().familyID;
    return 0;
}

int32_t deviceID(MTDeviceRef ref, uint64_t* id) {
    *id = nodeOf(ref).description().deviceID;
    return 0;
}

int32_t surfaceDimensions(MTDeviceRef ref, int32_t* width, int32_t* height) {
    // Hundredths of a millimetre.
    const SurfaceSize surface = nodeOf(ref).description().axes.surface;
    *width = static_cast<int32_t>(std::lround(surface.width * 100));
    *height = static_cast<int32_t>(std::lround(surface.height * 100));
    return 0;
}

const bool installed = [] {
    MultitouchManager::setPlatformBackend(evdevMultitouchBackend);
    return true;
}();

}  // namespace

MTAPI evdevMTAPI() {
    return MTAPI{
        .createList = createList,
        .registerCallback = registerCallback,
        .unregister = unregisterCallback,
        .start = start,
        .stop = stop,
        .isBuiltIn = isBuiltIn,
        .familyID = familyID,
        .deviceID = deviceID,
        .surfaceDimensions = surfaceDimensions,
    };
}

MultitouchManager::Backend evdevMultitouchBackend() {
    return {.loadAPI = evdevMTAPI, .hotplug = std::make_shared<UdevHotplugMonitor>()};
}

}  // namespace clickvane
