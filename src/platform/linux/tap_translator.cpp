/*
 * Turns the frames of one mouse into event records and turns the answers to those records back
 * into evdev events. Decoding comes first: it rebuilds the entries and a table that maps each
 * event's position to its entry. Encoding then needs the same span of events, because the entries
 * hold no copy of them. Location, held buttons and the scroll gesture carry over from frame to
 * frame, so frames must be decoded in order, including those for which nothing is written. Buttons
 * written down are tracked apart from buttons the mouse reports, so that they can be released
 * later.
 */
#include "platform/linux/tap_translator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace clickvane {

namespace {

namespace ScrollPhase {
constexpr int64_t began = 1;
constexpr int64_t changed = 2;
constexpr int64_t ended = 4;
}  // namespace ScrollPhase

/// A press or release of one of a mouse's buttons (autorepeat aside).
constexpr bool isButton(const input_event& event) {
    return event.type == EV_KEY && event.code >= BTN_MOUSE && event.code < BTN_JOYSTICK &&
           (event.value == 0 || event.value == 1);
}

constexpr bool isMotion(const input_event& event) {
    return event.type == EV_REL && (event.code == REL_X || event.code == REL_Y);
}

constexpr bool isWheel(const input_event& event) {
    return event.type == EV_REL &&
           (event.code == REL_WHEEL || event.code == REL_HWHEEL || event.code == REL_WHEEL_HI_RES ||
            event.code == REL_HWHEEL_HI_RES);
}

// Decoding makes no other kind of drag: motion with only the middle or a side button held passes
// through without a record.
constexpr bool isDrag(EventType type) {
    return type == EventType::leftMouseDragged || type == EventType::rightMouseDragged;
}

constexpr input_event makeEvent(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

/// One axis of a frame's wheel events.
struct WheelAxis {
    bool hasHiRes = false;  // the node reports this axis in high resolution too
    int64_t notches = 0;
    int64_t hiRes = 0;

    /// The movement in high-resolution units.
    int64_t highResolution() const {
        // One stream is used, not the sum, since both describe the same movement: 1 notch sent
        // along with 120 units is one line, not two. Without high resolution, 2 notches give 240.
        return hasHiRes ? hiRes : notches * TapTranslator::hiResPerNotch;
    }
};

int32_t clampedInt32(double value) {
    // fmax and fmin skip a NaN operand, so without this check NaN would come out as the lowest
    // int32. The clamp below matters as well, because casting a double outside the range of int32
    // is undefined.
    if (std::isnan(value)) return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::fmin(std::fmax(std::round(value), lowest), highest));
}

void setAxis(InputEvent& event, const WheelAxis& axis, IntegerField line, IntegerField point,
             DoubleField fixedPoint) {
    // 180 units give 1.5 lines: the line delta is 1 (integer division drops the fraction, towards
    // zero for negative movement too), the point delta 15 and the fixed-point delta 1.5. Only the
    // last keeps movement of any size exact enough to encode back, which is why encodeScroll reads
    // that one.
    const int64_t highResolution = axis.highResolution();
    const double lines = double(highResolution) / TapTranslator::hiResPerNotch;
    event.setIntegerField(line, highResolution / TapTranslator::hiResPerNotch);
    event.setIntegerField(point, clampedInt32(lines * TapTranslator::pointsPerLine));
    event.setDoubleField(fixedPoint, lines);
}

bool isTouching(const MTTouch& touch) {
    return isDown(touchPhase(touch.state).value_or(TouchPhase::notTracking));
}

/// The finger down that moves fastest, which is the one the driver scrolls for; none when no
/// finger is down.
std::optional<int32_t> movingFinger(std::span<const MTTouch> touches) {
    std::optional<int32_t> finger;
    // Starts below any squared speed, so a finger at rest (speed 0) is still picked when no other
    // moves. On a tie the earlier touch stays.
    float fastest = -1;
    for (const MTTouch& touch : touches) {
        const MTPoint v = touch.normalized.velocity;
        const float speed = v.x * v.x + v.y * v.y;
        if (!isTouching(touch) || speed <= fastest) continue;
        fastest = speed;
        finger = touch.pathIndex;
    }
    return finger;
}

bool sameDeltas(const InputEvent& a, const InputEvent& b) {
    // Equality is exact, doubles included: an answer handed back untouched still holds the values
    // setAxis stored, and the slightest edit counts as a change.
    for (auto field : {IntegerField::lineDeltaAxis1, IntegerField::lineDeltaAxis2,
                       IntegerField::pointDeltaAxis1, IntegerField::pointDeltaAxis2}) {
        if (a.integerField(field) != b.integerField(field)) return false;
    }
    return a.doubleField(DoubleField::fixedPointDeltaAxis1) ==
               b.doubleField(DoubleField::fixedPointDeltaAxis1) &&
           a.doubleField(DoubleField::fixedPointDeltaAxis2) ==
               b.doubleField(DoubleField::fixedPointDeltaAxis2);
}

}  // namespace

InputEvent TapTranslator::record(EventType type, uint64_t timestamp) const {
    InputEvent event;
    event.type = type;
    // The location is that of the moment of the call. From 0, a frame of REL_X 5, left press,
    // REL_X 3 puts the press at 5 and the drag at 8.
    event.location = location_;
    event.timestamp = timestamp;
    return event;
}

void TapTranslator::addEntry(std::optional<InputEvent> record, size_t event) {
    // Taken before the push, so the size is the index the new entry is about to get.
    entryOf_[event] = static_cast<uint16_t>(entries_.size());
    entries_.push_back({std::move(record)});
}

bool TapTranslator::scrollOver(std::span<const MTTouch> touches, uint64_t timestamp) const {
    if (!lastScroll_) return false;
    // Same limit as scrollDeadline, so a frame and the timer agree on when a gesture without a
    // finger is over.
    if (!scrollFinger_) return timestamp >= *lastScroll_ + scrollQuietNanoseconds;
    // With a finger to follow, time plays no part: the gesture lasts through a pause of any
    // length. It is over once the frame does not list that finger as down, whether it is marked as
    // lifted or absent, so an empty span ends it too.
    return std::none_of(touches.begin(), touches.end(), [this](const MTTouch& touch) {
        return touch.pathIndex == *scrollFinger_ && isTouching(touch);
    });
}

void TapTranslator::decode(std::span<const input_event> events, std::span<const MTTouch> touches,
                           uint64_t timestamp) {
    entries_.clear();
    entryOf_.assign(events.size(), noEntry);
    frameScroll_ = {};
    // Comes before the wheel events are looked at: ending the old gesture clears lastScroll_, so
    // wheel events in this same frame begin a new one.
    if (scrollOver(touches, timestamp)) {
        // Must be read before endScroll, which resets scrollFinger_.
        frameScroll_.lifted = scrollFinger_.has_value();
        // Pushed directly, not through addEntry, because no event of the frame belongs to it.
        // Passing its original events through therefore writes nothing.
        entries_.push_back({endScroll(timestamp)});
    }

    uint16_t drag = noEntry;
    uint16_t scroll = noEntry;
    for (size_t i = 0; i < events.size(); ++i) {
        const input_event& event = events[i];
        if (isButton(event)) {
            decodeButton(event, i, timestamp);
        } else if (isMotion(event)) {
            (event.code == REL_X ? location_.x : location_.y) += event.value;
            if (!leftHeld_ && !rightHeld_) {
                addEntry(std::nullopt, i);
            } else if (drag == noEntry) {
                // An index, not a reference, since later entries may reallocate the vector. The
                // first motion event under a held button settles the type for the whole frame, and
                // left wins when both are held.
                drag = static_cast<uint16_t>(entries_.size());
                addEntry(
                    record(leftHeld_ ? EventType::leftMouseDragged : EventType::rightMouseDragged,
                           timestamp),
                    i);
            } else {
                entryOf_[i] = drag;
            }
        } else if (isWheel(event)) {
            if (scroll == noEntry) {
                scroll = static_cast<uint16_t>(entries_.size());
                addEntry(std::nullopt, i);  // filled in below, once every wheel event is seen
            } else {
                entryOf_[i] = scroll;
            }
        } else {
            addEntry(std::nullopt, i);
        }
    }
    // A drag carries where the frame's motion ended.
    if (drag != noEntry) entries_[drag].record->location = location_;
    // Waits for the end of the loop because it sums all wheel events and takes the location after
    // the frame's last motion.
    if (scroll != noEntry) decodeScroll(events, touches, timestamp);
}

void TapTranslator::decodeButton(const input_event& event, size_t index, uint64_t timestamp) {
    const bool down = event.value == 1;
    EventType type = down ? EventType::otherMouseDown : EventType::otherMouseUp;
    if (event.code == BTN_LEFT) {
        // Updated at once, so motion later in the same frame already counts as a drag, or no
        // longer does.
        leftHeld_ = down;
        type = down ? EventType::leftMouseDown : EventType::leftMouseUp;
    } else if (event.code == BTN_RIGHT) {
        rightHeld_ = down;
        type = down ? EventType::rightMouseDown : EventType::rightMouseUp;
    }
    InputEvent button = record(type, timestamp);
    // Numbered as the buttons' codes are: left 0, right 1, middle 2, then the side buttons.
    button.setIntegerField(IntegerField::buttonNumber, event.code - BTN_MOUSE);
    button.setIntegerField(IntegerField::clickState, 1);
    addEntry(button, index);
}

void TapTranslator::decodeScroll(std::span<const input_event> events,
                                 std::span<const MTTouch> touches, uint64_t timestamp) {
    WheelAxis vertical{.hasHiRes = hiRes_.vertical};
    WheelAxis horizontal{.hasHiRes = hiRes_.horizontal};
    uint16_t entry = noEntry;
    for (size_t i = 0; i < events.size(); ++i) {
        const input_event& event = events[i];
        if (!isWheel(event)) continue;
        // Every wheel event of the frame maps to the same entry, so it does not matter which one
        // sets this last. The caller makes sure there is at least one.
        entry = entryOf_[i];
        switch (event.code) {
            case REL_WHEEL:
                vertical.notches += event.value;
                break;
            case REL_HWHEEL:
                horizontal.notches += event.value;
                break;
            case REL_WHEEL_HI_RES:
                vertical.hiRes += event.value;
                break;
            default:
                horizontal.hiRes += event.value;
                break;
        }
    }
    InputEvent scroll = record(EventType::scrollWheel, timestamp);
    setAxis(scroll, vertical, IntegerField::lineDeltaAxis1, IntegerField::pointDeltaAxis1,
            DoubleField::fixedPointDeltaAxis1);
    setAxis(scroll, horizontal, IntegerField::lineDeltaAxis2, IntegerField::pointDeltaAxis2,
            DoubleField::fixedPointDeltaAxis2);
    // The wheel is the mouse's touch surface, not a notched wheel.
    scroll.setIntegerField(IntegerField::continuous, 1);
    scroll.setIntegerField(IntegerField::scrollPhase,
                           lastScroll_ ? ScrollPhase::changed : ScrollPhase::began);
    // Has to be read before lastScroll_ is set further down, or no gesture would ever count as
    // begun.
    frameScroll_.began = !lastScroll_;
    frameScroll_.moved = true;
    frameScroll_.vertical = vertical.highResolution();
    frameScroll_.horizontal = horizontal.highResolution();
    if (!lastScroll_) {
        // Chosen once per gesture: another finger that moves faster later on does not take over.
        // If none is down, the quiet time ends the gesture instead.
        scrollFinger_ = movingFinger(touches);
        // A new gesture follows the driver's streams until its movement is changed.
        rewritingWheel_ = false;
        // endScroll leaves the remainders alone, so momentum records encoded after the lift go on
        // counting towards the same notch.
        wheelRemainder_[0] = wheelRemainder_[1] = 0;
    }
    lastScroll_ = timestamp;
    entries_[entry].record = scroll;
}

std::optional<uint64_t> TapTranslator::scrollDeadline() const {
    if (!lastScroll_ || scrollFinger_) return std::nullopt;
    return *lastScroll_ + scrollQuietNanoseconds;
}

// Does not check that a gesture is under way; callers find that out first through scrollOver or
// scrollDeadline.
InputEvent TapTranslator::endScroll(uint64_t timestamp) {
    InputEvent end = record(EventType::scrollWheel, timestamp);
    end.setIntegerField(IntegerField::continuous, 1);
    end.setIntegerField(IntegerField::scrollPhase, ScrollPhase::ended);
    lastScroll_.reset();
    scrollFinger_.reset();
    return end;
}

void TapTranslator::encode(size_t index, std::span<const input_event> events,
                           const std::optional<InputEvent>& answer, std::vector<input_event>& out) {
    const std::optional<InputEvent>& original = entries_[index].record;
    // Only an entry with a record can be dropped. One without a record is written although its
    // answer is none, and past this line and the next the answer is known to hold a value.
    if (original && !answer) return;
    if (!original || isDrag(original->type)) return writeOriginals(index, events, out);
    if (answer->type == EventType::scrollWheel) {
        // A changed phase alone leaves the driver's streams as they are. Once the movement
        // changed, the driver's notches no longer match what is written: from then on they are
        // derived, and a notch of its own is dropped.
        if (!rewritingWheel_ && sameDeltas(*answer, *original))
            return writeOriginals(index, events, out);
        rewritingWheel_ = true;
        return encodeScroll(*answer, out);
    }
    // This is also how the middle and side buttons get written, as encodeButton has no case for
    // them.
    if (*answer == *original) return writeOriginals(index, events, out);
    encodeButton(*answer, out);
}

void TapTranslator::writeOriginals(size_t index, std::span<const input_event> events,
                                   std::vector<input_event>& out) {
    for (size_t i = 0; i < events.size(); ++i) {
        // An entry's events need not be adjacent: with left held, REL_X, a button, REL_Y writes
        // both motions first and the button after them.
        if (entryOf_[i] == index) write(events[i], out);
    }
}

void TapTranslator::encodeButton(const InputEvent& answer, std::vector<input_event>& out) {
    // The type alone picks the code, so a left press answered with rightMouseDown is written as
    // BTN_RIGHT.
    switch (answer.type) {
        case EventType::leftMouseDown:
            return write(makeEvent(EV_KEY, BTN_LEFT, 1), out);
        case EventType::leftMouseUp:
            return write(makeEvent(EV_KEY, BTN_LEFT, 0), out);
        case EventType::rightMouseDown:
            return write(makeEvent(EV_KEY, BTN_RIGHT, 1), out);
        case EventType::rightMouseUp:
            return write(makeEvent(EV_KEY, BTN_RIGHT, 0), out);
        default:
            return;  // a press never becomes anything else, and the other buttons never change
    }
}

void TapTranslator::encodeScroll(const InputEvent& answer, std::vector<input_event>& out) {
    const auto axis = [&](DoubleField fixedPoint, int32_t& remainder, uint16_t notchCode,
                          uint16_t hiResCode) {
        const int32_t hiRes = clampedInt32(answer.doubleField(fixedPoint) * hiResPerNotch);
        if (hiRes == 0) return;
        // Whole notches follow the high-resolution stream, as the kernel's own wheels do, so
        // readers of either code scroll the same distance.
        remainder = clampedInt32(double(remainder) + hiRes);
        // With 100 units left over, a step of 50 makes 150: one notch is written and 30 units
        // stay. Division truncates towards zero, so -150 gives -1 and leaves -30.
        const int32_t notches = remainder / hiResPerNotch;
        remainder -= notches * hiResPerNotch;
        if (notches != 0) write(makeEvent(EV_REL, notchCode, notches), out);
        write(makeEvent(EV_REL, hiResCode, hiRes), out);
    };
    axis(DoubleField::fixedPointDeltaAxis1, wheelRemainder_[0], REL_WHEEL, REL_WHEEL_HI_RES);
    axis(DoubleField::fixedPointDeltaAxis2, wheelRemainder_[1], REL_HWHEEL, REL_HWHEEL_HI_RES);
}

void TapTranslator::write(const input_event& event, std::vector<input_event>& out) {
    if (event.type == EV_KEY && event.code >= BTN_MOUSE && event.code < BTN_JOYSTICK &&
        (event.value == 0 || event.value == 1)) {
        // The range holds 16 codes, so each has its bit in the mask. It follows what is written,
        // not what the mouse reports: a dropped press sets no bit, and a left press rewritten as
        // right sets the right one.
        const uint32_t bit = uint32_t{1} << (event.code - BTN_MOUSE);
        writtenHeld_ = event.value == 1 ? writtenHeld_ | bit : writtenHeld_ & ~bit;
    }
    out.push_back(event);
}

void TapTranslator::releaseHeld(std::vector<input_event>& out) {
    for (uint16_t offset = 0; offset < BTN_JOYSTICK - BTN_MOUSE; ++offset) {
        if ((writtenHeld_ & (uint32_t{1} << offset)) != 0)
            out.push_back(makeEvent(EV_KEY, static_cast<uint16_t>(BTN_MOUSE + offset), 0));
    }
    // Cleared here because the releases bypass write; a second call then appends nothing.
    writtenHeld_ = 0;
}

}  // namespace clickvane
