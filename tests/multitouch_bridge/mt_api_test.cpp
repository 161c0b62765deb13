/*
 * Checks the layer next to the framework's C interface: turning a raw touch record into a Contact,
 * the error texts, and loading the function table. The conversion is fed both through named fields
 * and through raw bytes, so the mapping and the memory layout are each pinned down. The loading
 * tests open shared libraries built from the fake framework, with and without MTDeviceStart, and
 * recognise each bound function by its distinctive answer.
 */
#include "multitouch_bridge/mt_api.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace clickvane {
namespace {

// The values all differ, so two swapped fields cannot go unnoticed, and each is exact in binary,
// so plain equality is enough.
TEST(MTTouch, ConvertsEveryReadFieldAsItIs) {
    MTTouch touch{};
    touch.pathIndex = 7;
    touch.state = 3;
    touch.normalized = {.position = {0.25f, 0.75f}, .velocity = {-0.5f, 1.5f}};
    touch.zTotal = 0.125f;
    touch.angle = 1.25f;
    touch.majorAxis = 10.5f;
    touch.minorAxis = 8.25f;
    EXPECT_EQ(toContact(touch), (Contact{.id = 7,
                                         .phase = TouchPhase::makeTouch,
                                         .x = 0.25f,
                                         .y = 0.75f,
                                         .vx = -0.5f,
                                         .vy = 1.5f,
                                         .size = 0.125f,
                                         .majorAxis = 10.5f,
                                         .minorAxis = 8.25f,
                                         .angle = 1.25f}));
}

TEST(MTTouch, StateOutsideTheKnownPhasesIsNotTracking) {
    // State 7 is the last known phase; 8 and -1 lie just beyond either end of the range and fall
    // back to the phase of state 0.
    for (const auto& [state, phase] : {std::pair{0, TouchPhase::notTracking},
                                       {7, TouchPhase::outOfRange},
                                       {8, TouchPhase::notTracking},
                                       {-1, TouchPhase::notTracking}}) {
        MTTouch touch{};
        touch.state = state;
        EXPECT_EQ(toContact(touch).phase, phase) << "state " << state;
    }
}

TEST(MTTouch, ReadsFromTheFrameworksByteLayout) {
    // The offsets are written out by hand instead of being taken from MTTouch, so a reordered
    // member or changed padding in the struct makes a value land in the wrong field.
    unsigned char bytes[96] = {};
    const int32_t pathIndex = 5;
    const int32_t state = 4;
    const float position[2] = {0.5f, 0.25f};
    const float zTotal = 2.5f;
    const float minorAxis = 6.0f;
    std::memcpy(bytes + 16, &pathIndex, 4);
    std::memcpy(bytes + 20, &state, 4);
    std::memcpy(bytes + 32, position, 8);
    std::memcpy(bytes + 48, &zTotal, 4);
    std::memcpy(bytes + 64, &minorAxis, 4);
    MTTouch touch;
    // This reads sizeof touch bytes, so the buffer must never be smaller than MTTouch.
    std::memcpy(&touch, bytes, sizeof touch);
    const Contact contact = toContact(touch);
    EXPECT_EQ(contact.id, 5);
    EXPECT_EQ(contact.phase, TouchPhase::touching);
    EXPECT_EQ(contact.x, 0.5f);
    EXPECT_EQ(contact.y, 0.25f);
    EXPECT_EQ(contact.size, 2.5f);
    EXPECT_EQ(contact.minorAxis, 6.0f);
}

TEST(MultitouchError, DescriptionTexts) {
    EXPECT_EQ(MultitouchError::frameworkUnavailable("no such file").description(),
              "The multitouch library could not be loaded: no such file");
    const auto missing = MultitouchError::symbolMissing("MTDeviceStart");
    EXPECT_EQ(missing.description(),
              "The multitouch library is missing MTDeviceStart; this version of it is not "
              "supported");
    EXPECT_STREQ(missing.what(), missing.description().c_str());
}

// Frame numbers the fake library's register and unregister pass back through the callback.
int32_t lastCallbackFrame = 0;
// The callback has no context parameter, so the frame number has to go into a global.
int32_t recordFrame(MTDeviceRef, const MTTouch*, int32_t, double, int32_t frame) {
    lastCallbackFrame = frame;
    return 0;
}

TEST(MTAPILoad, BindsEverySymbolToItsField) {
    const MTAPI api = MTAPI::load(FAKE_FRAMEWORK_PATH);
    const MTDeviceArray* list = api.createList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    // The fake calls back before it returns, so the frame number can be checked at once: 1 from
    // register, 2 from unregister.
    api.registerCallback(nullptr, recordFrame);
    EXPECT_EQ(lastCallbackFrame, 1);
    api.unregister(nullptr, recordFrame);
    EXPECT_EQ(lastCallbackFrame, 2);
    // The fake adds 40 to the mode, so 42 shows that the argument 2 arrived as well as that the
    // right symbol is bound.
    EXPECT_EQ(api.start(nullptr, 2), 42);
    EXPECT_EQ(api.stop(nullptr), 50);
    EXPECT_TRUE(api.isBuiltIn(nullptr));
    int32_t family = 0;
    EXPECT_EQ(api.familyID(nullptr, &family), 70);
    EXPECT_EQ(family, 112);
    uint64_t id = 0;
    EXPECT_EQ(api.deviceID(nullptr, &id), 80);
    EXPECT_EQ(id, 0x1234u);
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(api.surfaceDimensions(nullptr, &width, &height), 90);
    EXPECT_EQ(width, 5152);
    EXPECT_EQ(height, 9056);
}

TEST(MTAPILoad, ReportsTheFirstMissingSymbol) {
    try {
        MTAPI::load(FAKE_FRAMEWORK_WITHOUT_START_PATH);
        // Without this, a load that wrongly succeeded would skip the catch block and the test
        // would pass having checked nothing.
        FAIL() << "loaded a library without MTDeviceStart";
    } catch (const MultitouchError& error) {
        EXPECT_EQ(error, MultitouchError::symbolMissing("MTDeviceStart"));
    }
}

TEST(MTAPILoad, ReportsTheLoadersMessageWhenTheLibraryDoesNotOpen) {
    const std::string path = std::string(FAKE_FRAMEWORK_PATH) + ".absent";
    try {
        MTAPI::load(path);
        FAIL() << "loaded a library that does not exist";
    } catch (const MultitouchError& error) {
        EXPECT_EQ(error.kind(), MultitouchError::Kind::frameworkUnavailable);
        // Only the path is looked for, because the rest of the text is the loader's own wording.
        EXPECT_NE(error.payload().find(path), std::string::npos) << error.payload();
        EXPECT_EQ(error.description(),
                  "The multitouch library could not be loaded: " + error.payload());
    }
}

}  // namespace
}  // namespace clickvane
