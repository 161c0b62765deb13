#pragma once

// From the virtual key codes and modifier flags shortcuts are stored with to evdev keys.

#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace clickvane::LinuxKeys {

/// The evdev key at the same place of an ANSI keyboard; none for a code without one.
std::optional<uint16_t> keyFor(uint16_t keyCode);

/// The virtual key code at the place of evdev `key`; none for a key without one.
std::optional<uint16_t> keyCodeFor(uint16_t key);

/// The evdev key of a key name as desktop settings write it ("d", "F2", "Left", "Page_Up");
/// none for names this table lacks.
std::optional<uint16_t> keyNamed(std::string_view name);

/// Every key the table can press, modifiers included: what a virtual keyboard must offer.
std::vector<uint16_t> allKeys();

/// One press of `key` with `flags` as evdev key events, one per frame: Ctrl, Alt, Shift and Super
/// down in that order, the key down and up, the modifiers up in reverse. Other flag bits are
/// ignored.
std::vector<input_event> chord(uint16_t key, uint64_t flags);

}  // namespace clickvane::LinuxKeys
