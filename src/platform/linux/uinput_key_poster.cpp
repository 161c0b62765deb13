/*
 * Plays key chords and button clicks through two virtual devices, a keyboard and a pointer.
 * Posting takes lock_ and then calls makeDevices, which fills in whichever device is missing, so
 * one that could not be made earlier gets another chance. While inactive both stay null and
 * presses are dropped.
 */
#include "platform/linux/uinput_key_poster.hpp"

#include "platform/linux/input_devices.hpp"
#include "platform/linux/linux_keys.hpp"

namespace clickvane {

namespace {

UinputDevice::Blueprint keyboardBlueprint() {
    UinputDevice::Blueprint blueprint;
    blueprint.name = "Clickvane keyboard";
    blueprint.phys = std::string(ownPhysPrefix) + "keyboard";
    // The kernel discards events whose code the device did not declare, so the whole table is
    // announced up front.
    for (uint16_t key : LinuxKeys::allKeys())
        blueprint.codes.emplace_back(EV_KEY, key);
    return blueprint;
}

UinputDevice::Blueprint pointerBlueprint() {
    UinputDevice::Blueprint blueprint;
    blueprint.name = "Clickvane pointer";
    blueprint.phys = std::string(ownPhysPrefix) + "pointer";
    blueprint.properties = {INPUT_PROP_POINTER};
    for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA})
        blueprint.codes.emplace_back(EV_KEY, button);
    // No motion is sent from here, but udev recognises a mouse by these two axes together with its
    // buttons.
    for (unsigned axis : {REL_X, REL_Y})
        blueprint.codes.emplace_back(EV_REL, axis);
    return blueprint;
}

/// One event per frame, as a hand on the keys would make them.
void writeEach(UinputDevice& device, const std::vector<input_event>& events) {
    for (const input_event& event : events)
        device.write({&event, 1});
}

}  // namespace

UinputKeyPoster::UinputKeyPoster() {
    std::lock_guard guard(lock_);
    makeDevices();
}

void UinputKeyPoster::setActive(bool active) {
    std::lock_guard guard(lock_);
    // Set first, since makeDevices does nothing while this is false.
    active_ = active;
    if (active) {
        makeDevices();
    } else {
        keyboard_.reset();
        pointer_.reset();
    }
}

void UinputKeyPoster::makeDevices() {
    if (!active_) return;
    if (!keyboard_) keyboard_ = UinputDevice::create(keyboardBlueprint());
    if (!pointer_) pointer_ = UinputDevice::create(pointerBlueprint());
}

void UinputKeyPoster::postKeyPress(uint16_t keyCode, uint64_t flags) {
    const auto key = LinuxKeys::keyFor(keyCode);
    if (!key) return;
    std::lock_guard guard(lock_);
    makeDevices();
    if (keyboard_) writeEach(*keyboard_, LinuxKeys::chord(*key, flags));
}

void UinputKeyPoster::postButtonClick(uint16_t button) {
    input_event press{};
    press.type = EV_KEY;
    press.code = button;
    press.value = 1;
    input_event release = press;
    release.value = 0;
    std::lock_guard guard(lock_);
    makeDevices();
    // Two frames leave here: value 1 and a report, then value 0 and a report.
    if (pointer_) writeEach(*pointer_, {press, release});
}

}  // namespace clickvane
