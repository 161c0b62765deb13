#include "platform/linux/tap_mouse.hpp"

#include <algorithm>

namespace clickvane {

namespace {

bool isPress(const TapTranslator::Entry& entry) {
    if (!entry.record) return false;
    const EventType type = entry.record->type;
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown ||
           type == EventType::otherMouseDown;
}

bool isLanding(const MTTouch& touch) {
    return touch.state == rawValue(TouchPhase::makeTouch);
}

}  // namespace

std::span<const input_event> TapMouse::frame(std::span<const input_event> events,
                                             std::span<const MTTouch> touches, uint64_t timestamp,
                                             bool grabbed, bool enabled) {
    output_.clear();
    translator_.decode(events, touches, timestamp);
    const auto& entries = translator_.entries();
    if (!forwards_) {
        for (const auto& entry : entries) {
            if (entry.record) ask_(*entry.record);
        }
        return {};
    }
    const TapTranslator::FrameScroll& scroll = translator_.frameScroll();
    // Anything that touches the mouse stops the wheel, and the tap hears of it before the touch.
    const bool touched = scroll.began || std::ranges::any_of(touches, isLanding) ||
                         std::ranges::any_of(entries, isPress);
    if (touched) stopGlide(timestamp);
    if (scroll.moved)
        glider_.scrolled(timestamp, {double(scroll.vertical), double(scroll.horizontal)});
    if (grabbed) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::optional<InputEvent>& record = entries[i].record;
            translator_.encode(i, events, record ? ask_(*record) : std::nullopt, output_);
        }
    }
    if (scroll.lifted && !touched) glider_.lifted(timestamp);
    follow(enabled, timestamp);
    return output_;
}

std::optional<uint64_t> TapMouse::deadline(bool enabled) const {
    if (forwards_ && wasEnabled_ && !enabled) return 0;
    const std::optional<uint64_t> scrollEnd = translator_.scrollDeadline();
    const std::optional<uint64_t> glideStep = glider_.deadline();
    if (!scrollEnd || !glideStep) return scrollEnd ? scrollEnd : glideStep;
    return std::min(*scrollEnd, *glideStep);
}

std::span<const input_event> TapMouse::onDeadline(uint64_t now, bool enabled) {
    output_.clear();
    if (forwards_) follow(enabled, now);
    // The end carries no movement: whatever the answer, nothing is written for it.
    if (const auto due = translator_.scrollDeadline(); due && *due <= now)
        ask_(translator_.endScroll(now));
    if (const auto step = glider_.due(now, translator_.location())) writeMomentum(*step);
    return output_;
}

void TapMouse::unplugged(uint64_t now) {
    output_.clear();
    stopGlide(now);
}

std::span<const input_event> TapMouse::releaseHeld() {
    output_.clear();
    translator_.releaseHeld(output_);
    return output_;
}

void TapMouse::follow(bool enabled, uint64_t now) {
    // A switched-off tap is letting the mouse go: whatever its virtual mouse still holds would
    // never be released, and a glide would scroll on unasked.
    if (!enabled) {
        stopGlide(now);
        translator_.releaseHeld(output_);
    }
    wasEnabled_ = enabled;
}

void TapMouse::stopGlide(uint64_t timestamp) {
    if (const auto end = glider_.stop(timestamp, translator_.location())) writeMomentum(*end);
}

void TapMouse::writeMomentum(const InputEvent& record) {
    const std::optional<InputEvent> answer = ask_(record);
    if (answer) return translator_.encodeScroll(*answer, output_);
    // The tap drops the glide (inertia off, or no scroll it allowed): it would drop every step.
    stopGlide(record.timestamp);
}

}  // namespace clickvane
