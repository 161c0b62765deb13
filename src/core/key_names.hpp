#pragma once

// Virtual key codes and modifier flag bits as shortcuts are stored in the
// settings, and the short text that shows a shortcut to the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace clickvane {

/// Virtual key codes of the ANSI layout that the built-in actions press.
namespace KeyCode {
inline constexpr uint16_t leftArrow = 123;
inline constexpr uint16_t rightArrow = 124;
inline constexpr uint16_t downArrow = 125;
inline constexpr uint16_t upArrow = 126;
inline constexpr uint16_t f11 = 103;
inline constexpr uint16_t leftBracket = 33;
inline constexpr uint16_t rightBracket = 30;
}  // namespace KeyCode

/// Event flag bits carried by a posted key press.
namespace ModifierFlags {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
inline constexpr uint64_t numericPad = 0x200000;
inline constexpr uint64_t secondaryFn = 0x800000;
}  // namespace ModifierFlags

namespace KeyNames {

/// The key's printed name; none for a code outside the table.
std::optional<std::string_view> name(uint16_t keyCode);

/// Modifier names in the order control, option, shift, command ("Ctrl+Alt+Shift+Super+")
/// followed by the key's name, or by "key " and the code when the key has no name. Other flag
/// bits are ignored.
std::string describe(uint16_t keyCode, uint64_t modifiers);

}  // namespace KeyNames

}  // namespace clickvane
