/*
 * Loads the multitouch library at run time and resolves its functions by name into a table of
 * pointers. The first failure throws a MultitouchError carrying a kind, the raw detail and a
 * readable description, so load does not return a partly bound table.
 */
#include "multitouch_bridge/mt_api.hpp"

#include <dlfcn.h>

#include <utility>

namespace clickvane {

MultitouchError::MultitouchError(Kind kind, std::string payload, std::string description)
    : kind_(kind), payload_(std::move(payload)), description_(std::move(description)) {}

MultitouchError MultitouchError::frameworkUnavailable(std::string message) {
    // The description must be built first, because the return statement moves `message` away.
    std::string description = "The multitouch library could not be loaded: " + message;
    return {Kind::frameworkUnavailable, std::move(message), std::move(description)};
}

MultitouchError MultitouchError::symbolMissing(std::string name) {
    std::string description =
        "The multitouch library is missing " + name + "; this version of it is not supported";
    return {Kind::symbolMissing, std::move(name), std::move(description)};
}

namespace {

// The cast takes its type from the destination field. dlsym checks only the name, so the field's
// declared signature must match the library's function.
template <typename Function>
void bind(void* library, const char* name, Function& entry) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) throw MultitouchError::symbolMissing(name);
    entry = reinterpret_cast<Function>(symbol);
}

}  // namespace

MTAPI MTAPI::load(const std::string& libraryPath) {
    // RTLD_NOW makes unresolved functions fail here instead of at a first call. The handle stays
    // open because the returned pointers are valid only while the library is loaded.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW);
    if (library == nullptr) {
        // dlerror clears the error as it reports it and may return null, so it is read once and
        // checked before becoming a string.
        const char* message = dlerror();
        throw MultitouchError::frameworkUnavailable(message != nullptr ? message : "");
    }
    MTAPI api{};
    bind(library, "MTDeviceCreateList", api.createList);
    bind(library, "MTRegisterContactFrameCallback", api.registerCallback);
    bind(library, "MTUnregisterContactFrameCallback", api.unregister);
    bind(library, "MTDeviceStart", api.start);
    bind(library, "MTDeviceStop", api.stop);
    bind(library, "MTDeviceIsBuiltIn", api.isBuiltIn);
    bind(library, "MTDeviceGetFamilyID", api.familyID);
    bind(library, "MTDeviceGetDeviceID", api.deviceID);
    bind(library, "MTDeviceGetSensorSurfaceDimensions", api.surfaceDimensions);
    return api;
}

}  // namespace clickvane
