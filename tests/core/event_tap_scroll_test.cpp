/*
 * Drives an EventTapController with scroll events and checks which ones it passes, rewrites or
 * drops under each scroll filter setting. Most tests set a filter through the host, place or move
 * a finger through the fixture, dispatch a sequence of events and compare the results one by one,
 * where an empty optional means a dropped event. The controller keeps state between dispatches,
 * such as the gesture in progress and the buttons held down, so the order of events matters and
 * some tests continue from what their first half left behind. The last test calls the scaling
 * function directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/event_tap_controller.hpp"
#include "event_tap_fixture.hpp"

namespace clickvane {
namespace {

// Values for the scrollPhase field. Inertia events carry kNone here and a non-zero momentum phase
// instead.
constexpr int64_t kNone = 0, kBegan = 1, kChanged = 2, kEnded = 4, kCancelled = 8, kMayBegin = 128;

/// A scroll event from a touch surface; `momentum` non-zero makes it an inertia event.
InputEvent scrollEvent(int64_t phase, int64_t momentum = 0) {
    InputEvent event;
    event.type = EventType::scrollWheel;
    // Continuous set to 1 marks a touch surface; the pass-through test resets it to 0 to get a
    // notched wheel, which the filter leaves alone.
    event.setIntegerField(IntegerField::continuous, 1);
    event.setIntegerField(IntegerField::scrollPhase, phase);
    event.setIntegerField(IntegerField::momentumPhase, momentum);
    // The units carry different amounts and the axes opposite signs, so comparing whole events
    // also catches a change made to the wrong axis or unit.
    event.setDoubleField(DoubleField::fixedPointDeltaAxis1, 1.5);
    event.setIntegerField(IntegerField::pointDeltaAxis1, 3);
    event.setIntegerField(IntegerField::lineDeltaAxis1, 1);
    event.setDoubleField(DoubleField::fixedPointDeltaAxis2, -0.5);
    event.setIntegerField(IntegerField::pointDeltaAxis2, -3);
    event.setIntegerField(IntegerField::lineDeltaAxis2, -1);
    return event;
}

class EventTapScroll : public EventTapFixture {
  protected:
    void SetUp() override {
        EventTapFixture::SetUp();
        setOptions([](EventTapController::Options& o) { o.scroll = true; });
        // A gesture that begins with no finger on the mouse counts as another device's and passes
        // unfiltered, so every test has to start with a finger down.
        rest();
    }
    void filter(auto&& change) {
        // Starts from default settings on each call, so a second call replaces the changes of the
        // first instead of adding to them.
        Settings settings;
        change(settings.scroll.filter);
        host.apply(settings);
    }
    /// One finger lying still on the mouse.
    void rest() { hold({fingerAt(1, 0.5f)}, 0.5); }
    /// Moves that finger 2.5 mm from where it rested.
    void moveFinger() { hold({fingerAt(1, 0.55f)}, 0.02); }

    /// Sends `events` and expects each to come out as the matching entry (none: dropped).
    void expectScrolls(const std::vector<InputEvent>& events,
                       const std::vector<std::optional<InputEvent>>& expected) {
        // Stops before the loop could index past the end of `expected`. A failed ASSERT returns
        // only from this helper; the calling test goes on.
        ASSERT_EQ(events.size(), expected.size());
        for (size_t i = 0; i < events.size(); ++i) {
            // All events go through the same controller, so a result can depend on the events sent
            // before it, including those of an earlier call.
            EXPECT_EQ(tap.dispatch(events[i]), expected[i]) << "event " << i;
        }
    }
};

// A complete finger gesture followed by two inertia events, used where the whole sequence should
// survive or fail together.
const std::vector<InputEvent> kGesture = {scrollEvent(kMayBegin), scrollEvent(kBegan),
                                          scrollEvent(kChanged),  scrollEvent(kEnded),
                                          scrollEvent(kNone, 1),  scrollEvent(kNone, 2)};

std::vector<std::optional<InputEvent>> unchanged(const std::vector<InputEvent>& events) {
    return {events.begin(), events.end()};
}

// Three rows ask for drift suppression and no momentum while the finger rests, which would drop
// most of this gesture if the filter applied. The identity row uses the neutral values instead, so
// there the filter is active but has nothing to change.
TEST_F(EventTapScroll, PassesUnchangedUnlessTweaksApply) {
    struct Case {
        const char* name;
        bool scroll;
        bool modify;
        bool identity;
        bool notched;
    };
    const Case cases[] = {
        {"tweaks off", false, true, false, false},
        {"listen-only", true, false, false, false},
        {"identity configuration", true, true, true, false},
        {"notched wheel", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOptions([&](EventTapController::Options& o) {
            o.scroll = c.scroll;
            o.modify = c.modify;
        });
        filter([&](ScrollFilter::Config& f) {
            f.suppressRestingDrift = !c.identity;
            f.momentum = c.identity ? 1.0 : 0.0;
        });
        std::vector<InputEvent> events = kGesture;
        for (InputEvent& event : events) {
            if (c.notched) event.setIntegerField(IntegerField::continuous, 0);
        }
        // Momentum is the tap's own glide, a scroll tweak: without tweaks there is none.
        std::vector<std::optional<InputEvent>> expected = unchanged(events);
        for (size_t i = 0; i < events.size(); ++i) {
            const bool momentum = events[i].integerField(IntegerField::momentumPhase) != 0;
            // Only the first two rows reach this: their last two events are expected as dropped,
            // while the identity and notched rows keep all six.
            if (momentum && (!c.scroll || !c.modify)) expected[i].reset();
        }
        expectScrolls(events, expected);
    }
}

// Ownership is settled when the gesture begins. Both filter settings here would drop events of the
// mouse's own gesture, so any event that goes missing shows that the exemption was lost.
TEST_F(EventTapScroll, GestureStartedWhileTheMouseIsUntouchedIsNeverTouched) {
    filter([](ScrollFilter::Config& f) {
        f.suppressRestingDrift = true;
        f.momentum = 0;
    });
    // Lifts the finger that SetUp put down, so the began arrives with no contact on the mouse.
    hold({}, 0.02);
    const std::vector<InputEvent> events = {scrollEvent(kBegan), scrollEvent(kChanged)};
    expectScrolls(events, unchanged(events));

    // A finger lands, but the gesture and its inertia stay another device's.
    hold({fingerAt(1, 0.5f)}, 0.5);
    // This local hides the fixture's rest() for the remainder of the test. Its last event would be
    // dropped under a momentum of 0 if the gesture were the mouse's.
    const std::vector<InputEvent> rest = {scrollEvent(kChanged), scrollEvent(kEnded),
                                          scrollEvent(kNone, 1)};
    expectScrolls(rest, unchanged(rest));
}

// A hand on a trackpad does not make the mouse's own scroll another device's.
TEST_F(EventTapScroll, TrackpadContactsDoNotExemptTheMousesScroll) {
    filter([](ScrollFilter::Config& f) { f.suppressRestingDrift = true; });
    // The finger from SetUp stays on the mouse while a contact arrives from a second device, so
    // the began must still be dropped as resting drift.
    host.handle(kTapTestTrackpad, TouchFrame{clock.now(), 1, {fingerAt(9, 0.5f)}});
    expectScrolls({scrollEvent(kBegan)}, {std::nullopt});
}

TEST_F(EventTapScroll, RestingDriftHoldsBackTheStartUntilAFingerMoves) {
    filter([](ScrollFilter::Config& f) { f.suppressRestingDrift = true; });
    // The may-begin goes out at once; only the began and the movement after it are held back while
    // the finger rests.
    expectScrolls({scrollEvent(kMayBegin), scrollEvent(kBegan), scrollEvent(kChanged)},
                  {scrollEvent(kMayBegin), std::nullopt, std::nullopt});
    moveFinger();
    // The began was dropped earlier, so the first changed after the finger moves is sent as a
    // began. The receiver then sees a gesture that opens properly, and the later events pass as
    // they are, inertia included.
    expectScrolls(
        {scrollEvent(kChanged), scrollEvent(kChanged), scrollEvent(kEnded), scrollEvent(kNone, 1)},
        {scrollEvent(kBegan), scrollEvent(kChanged), scrollEvent(kEnded), scrollEvent(kNone, 1)});
    EXPECT_FALSE(tap.scrollGesture().inGesture);
}

TEST_F(EventTapScroll, GestureThatNeverPassesEndsAsCancelledOnlyAfterAPassedMayBegin) {
    filter([](ScrollFilter::Config& f) { f.suppressRestingDrift = true; });
    // The receiver has seen a may-begin but no began, so the ended is turned into a cancelled to
    // close what was announced. Inertia of a gesture that never passed is dropped with it.
    expectScrolls({scrollEvent(kMayBegin), scrollEvent(kBegan), scrollEvent(kChanged),
                   scrollEvent(kEnded), scrollEvent(kNone, 1), scrollEvent(kNone, 2)},
                  {scrollEvent(kMayBegin), std::nullopt, std::nullopt, scrollEvent(kCancelled),
                   std::nullopt, std::nullopt});
    // Nothing was announced this time, so there is nothing to close and even the ended is dropped.
    // This also shows that the earlier may-begin is not remembered across gestures.
    expectScrolls(
        {scrollEvent(kBegan), scrollEvent(kChanged), scrollEvent(kEnded), scrollEvent(kNone, 1)},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // A may-begin counts only for the began that follows it in the same gesture.
    expectScrolls(
        {scrollEvent(kMayBegin), scrollEvent(kCancelled), scrollEvent(kBegan), scrollEvent(kEnded)},
        {scrollEvent(kMayBegin), scrollEvent(kCancelled), std::nullopt, std::nullopt});
}

TEST_F(EventTapScroll, MomentumFollowsTheInertiaSetting) {
    filter([](ScrollFilter::Config& f) { f.momentum = 0; });
    // A momentum of 0 removes the inertia only; the finger's own part of the gesture passes
    // untouched.
    expectScrolls({scrollEvent(kBegan), scrollEvent(kEnded), scrollEvent(kNone, 1)},
                  {scrollEvent(kBegan), scrollEvent(kEnded), std::nullopt});

    filter([](ScrollFilter::Config& f) { f.momentum = 0.5; });
    InputEvent halved = scrollEvent(kNone, 2);
    halved.setDoubleField(DoubleField::fixedPointDeltaAxis1, 0.75);
    halved.setIntegerField(IntegerField::pointDeltaAxis1, 2);  // 1.5, away from zero
    // Half a line is 0.5, which rounds away from zero to 1, so a single line survives the halving.
    // The second axis mirrors this: -0.5 becomes -1.
    halved.setIntegerField(IntegerField::lineDeltaAxis1, 1);
    halved.setDoubleField(DoubleField::fixedPointDeltaAxis2, -0.25);
    halved.setIntegerField(IntegerField::pointDeltaAxis2, -2);
    halved.setIntegerField(IntegerField::lineDeltaAxis2, -1);
    expectScrolls({scrollEvent(kBegan), scrollEvent(kEnded), scrollEvent(kNone, 2)},
                  {scrollEvent(kBegan), scrollEvent(kEnded), halved});
}

/// A glide's event `phase` at `ms` milliseconds, moving `lines` down.
InputEvent glideEvent(int64_t phase, double lines, uint64_t ms) {
    InputEvent event = scrollEvent(kNone, phase);
    // Timestamps are in nanoseconds: 1100 ms is stored as 1,100,000,000.
    event.timestamp = ms * 1'000'000;
    event.setDoubleField(DoubleField::fixedPointDeltaAxis1, lines);
    // Ten points to a line, so 1.5 lines give 15 points. The cast would cut off a fraction, but
    // the values used here leave none.
    event.setIntegerField(IntegerField::pointDeltaAxis1, int64_t(lines * 10));
    // Clears what scrollEvent filled in, so that the fixed-point and point deltas of the first
    // axis are the glide's only movement.
    event.setIntegerField(IntegerField::lineDeltaAxis1, 0);
    event.setDoubleField(DoubleField::fixedPointDeltaAxis2, 0);
    event.setIntegerField(IntegerField::pointDeltaAxis2, 0);
    event.setIntegerField(IntegerField::lineDeltaAxis2, 0);
    return event;
}

TEST_F(EventTapScroll, AGlideIsOneLogLineOfWhatWasDelivered) {
    struct Case {
        const char* name;
        double momentum;
        std::vector<std::string> logged;  // the glide's lines, without their time of day
    };
    // The glide runs from 1000 to 1250 ms, hence 0.25 s, and moves 2 + 1.5 + 0.5 + 0 = 4 lines. At
    // a momentum of 0.5 the log must show the 2 lines delivered, not the 4 received. A speed of 2
    // applied by mistake would double these figures.
    const Case cases[] = {
        {"full", 1, {"glide: 0.25 s, 4.0 lines"}},
        {"halved", 0.5, {"glide: 0.25 s, 2.0 lines"}},
        {"switched off", 0, {"glide dropped: inertia disabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter([&](ScrollFilter::Config& f) {
            f.momentum = c.momentum;
            f.speed = 2;  // never applies to momentum
        });
        tap.dispatch(scrollEvent(kBegan));
        tap.dispatch(scrollEvent(kEnded));
        // The log keeps growing from case to case, so only lines added after this point are
        // compared; anything the finger gesture logged is left out.
        const size_t before = log().size();
        const std::vector<InputEvent> glide = {
            glideEvent(MomentumPhase::began, 2, 1000),
            glideEvent(MomentumPhase::continued, 1.5, 1100),
            glideEvent(MomentumPhase::continued, 0.5, 1200),
            glideEvent(MomentumPhase::ended, 0, 1250),
        };
        for (const InputEvent& event : glide)
            tap.dispatch(event);
        const std::vector<std::string> lines = log();
        ASSERT_EQ(lines.size(), before + c.logged.size());
        // Only the end of each line is compared, because its start holds the time of day. The two
        // spaces are part of the match, so a longer message with the same ending fails.
        for (size_t i = 0; i < c.logged.size(); ++i)
            EXPECT_TRUE(lines[before + i].ends_with("  " + c.logged[i])) << lines[before + i];
    }
}

TEST_F(EventTapScroll, SpeedAndAccelerationScaleOrdinaryEvents) {
    filter([](ScrollFilter::Config& f) { f.speed = 2; });
    // Speed multiplies every unit on both axes: 1.5 becomes 3.0, 3 becomes 6 and 1 becomes 2.
    InputEvent doubled = scrollEvent(kBegan);
    doubled.setDoubleField(DoubleField::fixedPointDeltaAxis1, 3.0);
    doubled.setIntegerField(IntegerField::pointDeltaAxis1, 6);
    doubled.setIntegerField(IntegerField::lineDeltaAxis1, 2);
    doubled.setDoubleField(DoubleField::fixedPointDeltaAxis2, -1.0);
    doubled.setIntegerField(IntegerField::pointDeltaAxis2, -6);
    doubled.setIntegerField(IntegerField::lineDeltaAxis2, -2);
    expectScrolls({scrollEvent(kBegan)}, {doubled});

    // The filter is built from defaults again, so the speed of 2 no longer applies here.
    filter([](ScrollFilter::Config& f) { f.acceleration = 2; });
    // Acceleration is an exponent on the size of the delta, with the sign kept: 1.5 becomes 2.25,
    // -0.5 becomes -0.25 and -3 becomes -9.
    InputEvent squared = scrollEvent(kChanged);
    squared.setDoubleField(DoubleField::fixedPointDeltaAxis1, 2.25);
    squared.setIntegerField(IntegerField::pointDeltaAxis1, 9);
    squared.setDoubleField(DoubleField::fixedPointDeltaAxis2, -0.25);
    squared.setIntegerField(IntegerField::pointDeltaAxis2, -9);
    squared.setIntegerField(IntegerField::lineDeltaAxis2, -1);  // lines are never accelerated
    // This changed continues the gesture begun above, so a new filter setting takes effect in the
    // middle of a gesture.
    expectScrolls({scrollEvent(kChanged)}, {squared});
}

TEST_F(EventTapScroll, HeldButtonSuppressesTheGestureButNotLaterInertia) {
    filter([](ScrollFilter::Config& f) { f.suppressWhileButtonDown = true; });
    // The button is down before the gesture begins, so all of it is dropped, together with the
    // inertia that follows while the button is still held.
    tap.dispatch(mouseEvent(EventType::leftMouseDown));
    expectScrolls(
        {scrollEvent(kBegan), scrollEvent(kChanged), scrollEvent(kEnded), scrollEvent(kNone, 1)},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    tap.dispatch(mouseEvent(EventType::leftMouseUp));

    expectScrolls({scrollEvent(kBegan), scrollEvent(kEnded)},
                  {scrollEvent(kBegan), scrollEvent(kEnded)});
    // The button goes down only after the gesture has passed and ended. Its inertia belongs to a
    // gesture that was let through, so it passes too.
    tap.dispatch(mouseEvent(EventType::leftMouseDown));
    expectScrolls({scrollEvent(kNone, 1)}, {scrollEvent(kNone, 1)});
}

// The driver's middle click (and a side button) passes unchanged, and counts as a held button
// until every button is up.
TEST_F(EventTapScroll, AHeldMiddleOrSideButtonSuppressesScrollingLikeAnyButton) {
    filter([](ScrollFilter::Config& f) { f.suppressWhileButtonDown = true; });
    const auto other = [](EventType type, int64_t button) {
        InputEvent event = mouseEvent(type);
        event.setIntegerField(IntegerField::buttonNumber, button);
        return event;
    };
    const InputEvent middle = other(EventType::otherMouseDown, 2);
    EXPECT_EQ(tap.dispatch(middle), middle);
    EXPECT_TRUE(tap.heldButtons().contains(int64_t{2}));
    // Button 3 goes down before button 2 comes up, so one button is held all along. Releasing the
    // middle button alone must not end the suppression.
    tap.dispatch(other(EventType::otherMouseDown, 3));
    tap.dispatch(other(EventType::otherMouseUp, 2));
    expectScrolls({scrollEvent(kBegan), scrollEvent(kEnded)}, {std::nullopt, std::nullopt});

    const InputEvent sideUp = other(EventType::otherMouseUp, 3);
    EXPECT_EQ(tap.dispatch(sideUp), sideUp);
    // Suppression depends on this set being empty, so the next gesture passes only after the last
    // release.
    EXPECT_TRUE(tap.heldButtons().empty());
    expectScrolls({scrollEvent(kBegan)}, {scrollEvent(kBegan)});
}

TEST(EventTapScale, RoundsHalvesAwayFromZeroAndSaturates) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t point;
        double factor;
        double exponent;
        int64_t scaled;
    };
    // 1 × 0.5 gives 0.5 and rounds to 1; 3 × 0.5 gives 1.5 and rounds to 2. Results beyond the
    // range of int64_t stop at its limits, which must happen before the conversion, since
    // converting a double that does not fit is undefined behaviour in C++. A result that is not a
    // number becomes 0.
    const Case cases[] = {
        {1, 0.5, 1, 1},     {-1, 0.5, 1, -1},         {3, 0.5, 1, 2},
        {max, 2, 1, max},   {min, 2, 1, min},         {min, 1, 1, min},  // -2^63 fits exactly
        {10, 1, 400, max},                                               // infinity
        {-10, 1, 400, min}, {10, std::nan(""), 1, 0}, {10, 0, 400, 0},   // 0 × infinity
    };
    for (const Case& c : cases) {
        InputEvent event;
        event.setIntegerField(IntegerField::pointDeltaAxis2, c.point);
        event.setIntegerField(IntegerField::lineDeltaAxis2, c.point);
        EventTapController::scale(event, c.factor, c.exponent);
        EXPECT_EQ(event.integerField(IntegerField::pointDeltaAxis2), c.scaled)
            << c.point << " × " << c.factor << " ^ " << c.exponent;
        const int64_t line = event.integerField(IntegerField::lineDeltaAxis2);
        // Lines take the factor but not the exponent, so they match the point result only in rows
        // where the exponent is 1.
        if (c.exponent == 1) {
            EXPECT_EQ(line, c.scaled);
        }
    }
}

}  // namespace
}  // namespace clickvane
