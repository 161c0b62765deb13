#include "platform/linux/tap_mouse.hpp"

namespace clickvane {

std::span<const input_event> TapMouse::frame(std::span<const input_event> events,
                                             uint64_t timestamp, bool grabbed, bool enabled) {
    output_.clear();
    translator_.decode(events, timestamp);
    const auto& entries = translator_.entries();
    if (!forwards_) {
        for (const auto& entry : entries) {
            if (entry.record) ask_(*entry.record);
        }
        return {};
    }
    if (grabbed) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::optional<InputEvent>& record = entries[i].record;
            translator_.encode(i, events, record ? ask_(*record) : std::nullopt, output_);
        }
    }
    follow(enabled);
    return output_;
}

std::optional<uint64_t> TapMouse::deadline(bool enabled) const {
    if (forwards_ && wasEnabled_ && !enabled) return 0;
    return translator_.scrollDeadline();
}

std::span<const input_event> TapMouse::onDeadline(uint64_t now, bool enabled) {
    output_.clear();
    if (forwards_) follow(enabled);
    // The end carries no movement: whatever the answer, nothing is written for it.
    if (const auto due = translator_.scrollDeadline(); due && *due <= now)
        ask_(translator_.endScroll(now));
    return output_;
}

std::span<const input_event> TapMouse::releaseHeld() {
    output_.clear();
    translator_.releaseHeld(output_);
    return output_;
}

void TapMouse::follow(bool enabled) {
    // A switched-off tap is letting the mouse go: whatever its virtual mouse still holds would
    // never be released.
    if (!enabled) translator_.releaseHeld(output_);
    wasEnabled_ = enabled;
}

}  // namespace clickvane
