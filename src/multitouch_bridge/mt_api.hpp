#pragma once

// The multitouch framework's entry points, resolved from a shared library at run time or filled
// with functions of our own.

#include <cstdint>
#include <exception>
#include <string>

#include "multitouch_bridge/mt_touch.hpp"

namespace clickvane {

/// The framework's opaque reference to one device; may be null.
using MTDeviceRef = void*;

/// The device array the framework hands over from createList. Its references stay valid until the
/// array is given back with its own release function (none when it needs no freeing).
struct MTDeviceArray {
    int64_t count;
    MTDeviceRef const* items;
    void (*release)(MTDeviceArray* array);
};

/// Called by the framework, on a thread of its own, for every sensor frame of a started device.
/// The touches are valid only during the call.
using MTContactCallback = int32_t (*)(MTDeviceRef device, const MTTouch* touches, int32_t count,
                                      double timestamp, int32_t frame);

/// Why binding to the framework failed. Its description is the text shown wherever it appears.
class MultitouchError : public std::exception {
  public:
    enum class Kind { frameworkUnavailable, symbolMissing };

    /// The library did not open; `message` is the dynamic loader's.
    static MultitouchError frameworkUnavailable(std::string message);
    /// The library lacks the symbol `name`.
    static MultitouchError symbolMissing(std::string name);

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const MultitouchError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

  private:
    MultitouchError(Kind kind, std::string payload, std::string description);

    Kind kind_;
    std::string payload_;
    std::string description_;
};

/// The framework's entry points, in the order they are looked up.
struct MTAPI {
    MTDeviceArray* (*createList)();  // every device present now, or null
    void (*registerCallback)(MTDeviceRef device,
                             MTContactCallback callback);  // "register" is a keyword
    void (*unregister)(MTDeviceRef device, MTContactCallback callback);
    int32_t (*start)(MTDeviceRef device, int32_t mode);
    int32_t (*stop)(MTDeviceRef device);
    bool (*isBuiltIn)(MTDeviceRef device);
    int32_t (*familyID)(MTDeviceRef device, int32_t* familyID);
    int32_t (*deviceID)(MTDeviceRef device, uint64_t* deviceID);
    int32_t (*surfaceDimensions)(MTDeviceRef device, int32_t* width, int32_t* height);

    /// Where the framework lives on the system it was made for.
    static constexpr const char* frameworkPath =
        "/System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";

    /// Opens the library at `libraryPath` with immediate binding and looks the nine symbols up in
    /// order. Throws frameworkUnavailable if it does not open, or symbolMissing with the first
    /// absent name. The library is never closed.
    static MTAPI load(const std::string& libraryPath = frameworkPath);
};

}  // namespace clickvane
