#include "platform/linux/uinput_key_poster.hpp"

#include "platform/linux/input_devices.hpp"
#include "platform/linux/linux_keys.hpp"

namespace clickvane {

namespace {

UinputDevice::Spec keyboardSpec() {
    UinputDevice::Spec spec;
    spec.name = "Clickvane keyboard";
    spec.phys = std::string(ownPhysPrefix) + "keyboard";
    for (uint16_t key : LinuxKeys::allKeys())
        spec.codes.emplace_back(EV_KEY, key);
    return spec;
}

UinputDevice::Spec pointerSpec() {
    UinputDevice::Spec spec;
    spec.name = "Clickvane pointer";
    spec.phys = std::string(ownPhysPrefix) + "pointer";
    spec.properties = {INPUT_PROP_POINTER};
    for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA})
        spec.codes.emplace_back(EV_KEY, button);
    for (unsigned axis : {REL_X, REL_Y})
        spec.codes.emplace_back(EV_REL, axis);
    return spec;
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

void UinputKeyPoster::makeDevices() {
    if (!keyboard_) keyboard_ = UinputDevice::create(keyboardSpec());
    if (!pointer_) pointer_ = UinputDevice::create(pointerSpec());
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
    if (pointer_) writeEach(*pointer_, {press, release});
}

}  // namespace clickvane
