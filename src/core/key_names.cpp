/*
 * Gives virtual key codes their printed names and builds the text of a whole shortcut. A readable
 * list of pairs is spread at compile time into an array indexed by code; the name lookup reads
 * that array, and the description puts modifier names in front of what the lookup returns.
 */
#include "core/key_names.hpp"

#include <array>
#include <utility>

#include "core/platform_wording.hpp"

namespace clickvane::KeyNames {

namespace {

constexpr std::pair<uint16_t, std::string_view> kNamedKeys[] = {
    {0, "A"},    {11, "B"},   {8, "C"},     {2, "D"},      {14, "E"},    {3, "F"},   {5, "G"},
    {4, "H"},    {34, "I"},   {38, "J"},    {40, "K"},     {37, "L"},    {46, "M"},  {45, "N"},
    {31, "O"},   {35, "P"},   {12, "Q"},    {15, "R"},     {1, "S"},     {17, "T"},  {32, "U"},
    {9, "V"},    {13, "W"},   {7, "X"},     {16, "Y"},     {6, "Z"},

    {18, "1"},   {19, "2"},   {20, "3"},    {21, "4"},     {23, "5"},    {22, "6"},  {26, "7"},
    {28, "8"},   {25, "9"},   {29, "0"},

    {33, "["},   {30, "]"},   {48, "⇥"},    {49, "Space"}, {36, "↩"},    {53, "⎋"},  {51, "⌫"},
    {123, "←"},  {124, "→"},  {125, "↓"},   {126, "↑"},

    {122, "F1"}, {120, "F2"}, {99, "F3"},   {118, "F4"},   {96, "F5"},   {97, "F6"}, {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"},  {111, "F12"},
};
// Changing the list means changing this count as well. It does not notice a repeated code, where
// the later row would win.
static_assert(std::size(kNamedKeys) == 59);

// Every named code is below 127, so a direct index replaces a search. Built at
// compile time: nothing to initialise on first use.
constexpr size_t kTableSize = 127;
// Codes without a row keep an empty view, which the lookup takes as "no name". A row with code 127
// or more would stop the build.
constexpr auto kNameByCode = [] {
    std::array<std::string_view, kTableSize> table{};
    for (auto [code, name] : kNamedKeys)
        table[code] = name;
    return table;
}();

constexpr std::pair<uint64_t, std::string_view> kModifierNames[] = {
    {ModifierFlags::control, wording::control},
    {ModifierFlags::option, wording::option},
    {ModifierFlags::shift, wording::shift},
    {ModifierFlags::command, wording::command},
};

}  // namespace

std::optional<std::string_view> name(uint16_t keyCode) {
    // The range test must come first, since it guards the array access.
    if (keyCode >= kTableSize || kNameByCode[keyCode].empty()) return std::nullopt;
    return kNameByCode[keyCode];
}

std::string describe(uint16_t keyCode, uint64_t modifiers) {
    std::string text;
    // The order of the table sets the order of the text, and each name brings its own "+": code
    // 123 with flags 0x140000 gives "Ctrl+Super+←".
    for (auto [flag, modifierName] : kModifierNames) {
        if (modifiers & flag) text += modifierName;
    }
    if (auto keyName = name(keyCode)) {
        text += *keyName;
    } else {
        text += "key " + std::to_string(keyCode);
    }
    return text;
}

}  // namespace clickvane::KeyNames
