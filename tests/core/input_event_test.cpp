/*
 * Checks the input event value type: which event types the tap mask admits, that its fields keep
 * separate storage, and that equality notices a change in a field. The tests build events
 * directly, so no event source is needed. Integer and double fields go through separate setters
 * and getters, while type, location and timestamp are plain members.
 */
#include "core/input_event.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace clickvane {
namespace {

TEST(InputEvent, TapMaskHoldsButtonAndScrollTypesOnly) {
    for (auto type :
         {EventType::leftMouseDown, EventType::leftMouseUp, EventType::rightMouseDown,
          EventType::rightMouseUp, EventType::leftMouseDragged, EventType::rightMouseDragged,
          EventType::scrollWheel, EventType::otherMouseDown, EventType::otherMouseUp}) {
        EXPECT_TRUE(inEventTapMask(type)) << rawValue(type);
    }
    EXPECT_FALSE(inEventTapMask(static_cast<EventType>(5)));  // mouse moved
    EXPECT_FALSE(inEventTapMask(EventType::tapDisabledByTimeout));
    EXPECT_FALSE(inEventTapMask(EventType::tapDisabledByUserInput));
}

// Every field has its own storage: writing one leaves all others alone.
TEST(InputEvent, FieldsAreIndependent) {
    const IntegerField integers[] = {
        IntegerField::clickState,      IntegerField::buttonNumber, IntegerField::lineDeltaAxis1,
        IntegerField::lineDeltaAxis2,  IntegerField::continuous,   IntegerField::pointDeltaAxis1,
        IntegerField::pointDeltaAxis2, IntegerField::scrollPhase,  IntegerField::momentumPhase,
    };
    InputEvent event;
    // Nine fields receive -4 to 4 in array order, so no two hold the same number: clickState gets
    // -4 and momentumPhase gets 4. Negative values also show that the sign is kept.
    int64_t value = -4;
    for (auto field : integers)
        event.setIntegerField(field, value++);
    event.setDoubleField(DoubleField::fixedPointDeltaAxis1, 1.25);
    event.setDoubleField(DoubleField::fixedPointDeltaAxis2, -0.5);

    // Reading starts after the last write, so a setter that overwrote an earlier field shows up
    // here.
    value = -4;
    for (auto field : integers)
        EXPECT_EQ(event.integerField(field), value++) << int(field);
    EXPECT_EQ(event.doubleField(DoubleField::fixedPointDeltaAxis1), 1.25);
    EXPECT_EQ(event.doubleField(DoubleField::fixedPointDeltaAxis2), -0.5);
}

TEST(InputEvent, CopiesCompareByEveryField) {
    static_assert(std::is_trivially_copyable_v<InputEvent>);
    InputEvent event;
    event.type = EventType::scrollWheel;
    event.location = {10.5, 20};
    event.timestamp = 123456789;
    event.setIntegerField(IntegerField::pointDeltaAxis2, 3);
    InputEvent copy = event;
    EXPECT_EQ(copy, event);
    // The double field was untouched until now, so it is the sole difference between the two.
    copy.setDoubleField(DoubleField::fixedPointDeltaAxis1, 0.1);
    EXPECT_NE(copy, event);
}

}  // namespace
}  // namespace clickvane
