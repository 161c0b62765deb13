/*
 * Stands in for the multitouch framework and the hotplug monitor while the manager is tested. The
 * free functions have the shape of the framework's entry points; they turn the opaque reference
 * back into a FakeDevice and log the call in the single FakeFramework instance. A test presents
 * devices, lets the manager fetch them through createList, and compares the log from takeCalls
 * with what it expects. Lists stay owned by the instance until their release function is called.
 */
#include "fake_multitouch.hpp"

#include <memory>

#include "multitouch_bridge/multitouch_manager.hpp"

namespace clickvane::testing {

namespace {

const std::string& nameOf(MTDeviceRef ref) {
    return static_cast<FakeDevice*>(ref)->name;
}

void releaseList(MTDeviceArray* array) {
    FakeFramework::instance().release(array);
}

// Registering any other callback would deliver frames nowhere.
std::string callbackSuffix(MTContactCallback callback) {
    return callback == &MultitouchManager::contactCallback ? "" : " with a foreign callback";
}

void registerCallback(MTDeviceRef ref, MTContactCallback callback) {
    FakeFramework::instance().record("register " + nameOf(ref) + callbackSuffix(callback));
}

void unregister(MTDeviceRef ref, MTContactCallback callback) {
    FakeFramework::instance().record("unregister " + nameOf(ref) + callbackSuffix(callback));
}

int32_t start(MTDeviceRef ref, int32_t mode) {
    FakeFramework::instance().record("start " + nameOf(ref) + " " + std::to_string(mode));
    return 0;
}

int32_t stop(MTDeviceRef ref) {
    FakeFramework::instance().record("stop " + nameOf(ref));
    return 0;
}

FakeDevice& device(MTDeviceRef ref) {
    return *static_cast<FakeDevice*>(ref);
}

bool isBuiltIn(MTDeviceRef ref) {
    return device(ref).isBuiltIn;
}

int32_t familyID(MTDeviceRef ref, int32_t* out) {
    // A silent device still answers 0 but leaves the out-value as it was, so the caller must have
    // initialised it.
    if (device(ref).reportsProperties) *out = device(ref).familyID;
    return 0;
}

int32_t deviceID(MTDeviceRef ref, uint64_t* out) {
    if (device(ref).reportsProperties) *out = device(ref).deviceID;
    return 0;
}

int32_t surfaceDimensions(MTDeviceRef ref, int32_t* width, int32_t* height) {
    if (device(ref).reportsProperties) {
        *width = device(ref).width;
        *height = device(ref).height;
    }
    return 0;
}

}  // namespace

FakeFramework& FakeFramework::instance() {
    static FakeFramework framework;
    return framework;
}

MTAPI FakeFramework::api() {
    return MTAPI{
        .createList = [] { return instance().createList(); },
        .registerCallback = registerCallback,
        .unregister = unregister,
        .start = start,
        .stop = stop,
        .isBuiltIn = isBuiltIn,
        .familyID = familyID,
        .deviceID = deviceID,
        .surfaceDimensions = surfaceDimensions,
    };
}

void FakeFramework::reset() {
    std::lock_guard guard(lock_);
    // Lists not yet released stay in lists_, so whoever holds one can still read and release it
    // after a reset.
    present_.reset();
    calls_.clear();
    listsCreated_ = 0;
}

void FakeFramework::present(std::optional<std::vector<MTDeviceRef>> devices) {
    std::lock_guard guard(lock_);
    present_ = std::move(devices);
}

std::vector<std::string> FakeFramework::takeCalls() {
    std::lock_guard guard(lock_);
    return std::exchange(calls_, {});
}

void FakeFramework::record(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
}

MTDeviceArray* FakeFramework::createList() {
    std::lock_guard guard(lock_);
    // Pushed directly, because record() would lock the non-recursive lock_ a second time.
    calls_.push_back("createList");
    if (!present_) return nullptr;
    auto list = std::make_unique<List>(List{{}, *present_, ++listsCreated_});
    // The array points into the list's own copy of the items, so it is filled in once the List is
    // at its final heap address, and a later present() does not change it.
    list->array = {static_cast<int64_t>(list->items.size()), list->items.data(), releaseList};
    MTDeviceArray* array = &list->array;
    lists_.emplace(array, std::move(list));
    return array;
}

void FakeFramework::release(MTDeviceArray* array) {
    std::lock_guard guard(lock_);
    const auto found = lists_.find(array);
    // The entry is made before the erase because it reads the serial. A second release of the same
    // list is logged as unknown and erases nothing.
    calls_.push_back(found == lists_.end()
                         ? "release of an unknown list"
                         : "release list " + std::to_string(found->second->serial));
    lists_.erase(array);
}

bool FakeHotplug::start(std::function<void()> onChange) {
    std::lock_guard guard(lock_);
    ++starts;
    if (available) onChange_ = std::move(onChange);
    return available;
}

void FakeHotplug::stop() {
    std::lock_guard guard(lock_);
    ++stops;
    onChange_ = nullptr;
}

void FakeHotplug::notify() {
    // Held around the call, so stop() waits for a notification under way, as monitors promise.
    std::lock_guard guard(lock_);
    // The handler must not call start() or stop() on this object, since lock_ is held here.
    if (onChange_) onChange_();
}

}  // namespace clickvane::testing
