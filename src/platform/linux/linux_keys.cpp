/*
 * Translates between numeric key codes, key names and evdev keys, and builds the events that press
 * and release a key with its modifiers. One table holds the code pairs: an array filled from it at
 * compile time answers the forward lookup, while the reverse lookup and the list of keys walk the
 * table itself, so a new row reaches all three. Names have their own tables and lead straight to
 * evdev keys. Nothing here keeps state or sends events; callers get values back.
 */
#include "platform/linux/linux_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/key_names.hpp"

namespace clickvane::LinuxKeys {

namespace {

// Each code may appear once, since a later row would overwrite an earlier one in the array below.
// Codes without a row, such as 52, have no key. Evdev names stand for key positions on a US
// layout, so the character typed depends on the active layout.
constexpr std::pair<uint16_t, uint16_t> keyTable[] = {
    {0, KEY_A},          {1, KEY_S},          {2, KEY_D},           {3, KEY_F},
    {4, KEY_H},          {5, KEY_G},          {6, KEY_Z},           {7, KEY_X},
    {8, KEY_C},          {9, KEY_V},          {10, KEY_102ND},      {11, KEY_B},
    {12, KEY_Q},         {13, KEY_W},         {14, KEY_E},          {15, KEY_R},
    {16, KEY_Y},         {17, KEY_T},         {18, KEY_1},          {19, KEY_2},
    {20, KEY_3},         {21, KEY_4},         {22, KEY_6},          {23, KEY_5},
    {24, KEY_EQUAL},     {25, KEY_9},         {26, KEY_7},          {27, KEY_MINUS},
    {28, KEY_8},         {29, KEY_0},         {30, KEY_RIGHTBRACE}, {31, KEY_O},
    {32, KEY_U},         {33, KEY_LEFTBRACE}, {34, KEY_I},          {35, KEY_P},
    {36, KEY_ENTER},     {37, KEY_L},         {38, KEY_J},          {39, KEY_APOSTROPHE},
    {40, KEY_K},         {41, KEY_SEMICOLON}, {42, KEY_BACKSLASH},  {43, KEY_COMMA},
    {44, KEY_SLASH},     {45, KEY_N},         {46, KEY_M},          {47, KEY_DOT},
    {48, KEY_TAB},       {49, KEY_SPACE},     {50, KEY_GRAVE},      {51, KEY_BACKSPACE},
    {53, KEY_ESC},       {55, KEY_LEFTMETA},  {56, KEY_LEFTSHIFT},  {57, KEY_CAPSLOCK},
    {58, KEY_LEFTALT},   {59, KEY_LEFTCTRL},  {60, KEY_RIGHTSHIFT}, {61, KEY_RIGHTALT},
    {62, KEY_RIGHTCTRL}, {64, KEY_F17},       {65, KEY_KPDOT},      {67, KEY_KPASTERISK},
    {69, KEY_KPPLUS},    {71, KEY_NUMLOCK},   {72, KEY_VOLUMEUP},   {73, KEY_VOLUMEDOWN},
    {74, KEY_MUTE},      {75, KEY_KPSLASH},   {76, KEY_KPENTER},    {78, KEY_KPMINUS},
    {79, KEY_F18},       {80, KEY_F19},       {81, KEY_KPEQUAL},    {82, KEY_KP0},
    {83, KEY_KP1},       {84, KEY_KP2},       {85, KEY_KP3},        {86, KEY_KP4},
    {87, KEY_KP5},       {88, KEY_KP6},       {89, KEY_KP7},        {90, KEY_F20},
    {91, KEY_KP8},       {92, KEY_KP9},       {96, KEY_F5},         {97, KEY_F6},
    {98, KEY_F7},        {99, KEY_F3},        {100, KEY_F8},        {101, KEY_F9},
    {103, KEY_F11},      {105, KEY_F13},      {106, KEY_F16},       {107, KEY_F14},
    {109, KEY_F10},      {111, KEY_F12},      {113, KEY_F15},       {114, KEY_INSERT},
    {115, KEY_HOME},     {116, KEY_PAGEUP},   {117, KEY_DELETE},    {118, KEY_F4},
    {119, KEY_END},      {120, KEY_F2},       {121, KEY_PAGEDOWN},  {122, KEY_F1},
    {123, KEY_LEFT},     {124, KEY_RIGHT},    {125, KEY_DOWN},      {126, KEY_UP},
};

// One more than the highest code, 126. A row with a larger code needs a larger size, or the
// compile-time fill below fails to build.
constexpr size_t tableSize = 127;
// Unfilled entries stay 0, which evdev reserves and assigns to no key, so 0 can mark a gap.
constexpr auto keyByCode = [] {
    std::array<uint16_t, tableSize> table{};
    for (auto [code, key] : keyTable)
        table[code] = key;
    return table;
}();

// In the order they are pressed.
constexpr std::pair<uint64_t, uint16_t> modifierKeys[] = {
    {ModifierFlags::control, KEY_LEFTCTRL},
    {ModifierFlags::option, KEY_LEFTALT},
    {ModifierFlags::shift, KEY_LEFTSHIFT},
    {ModifierFlags::command, KEY_LEFTMETA},
};

// A value of 1 presses the key and 0 releases it. The time stamp stays zero.
input_event keyEvent(uint16_t key, int32_t value) {
    input_event event{};
    event.type = EV_KEY;
    event.code = key;
    event.value = value;
    return event;
}

}  // namespace

std::optional<uint16_t> keyFor(uint16_t keyCode) {
    // The range test must come first, as it guards the array read.
    if (keyCode >= tableSize || keyByCode[keyCode] == 0) return std::nullopt;
    return keyByCode[keyCode];
}

// Code 0 is a valid result, for KEY_A, so callers must test the optional and not the number.
std::optional<uint16_t> keyCodeFor(uint16_t key) {
    for (auto [code, mapped] : keyTable) {
        if (mapped == key) return code;
    }
    return std::nullopt;
}

std::optional<uint16_t> keyNamed(std::string_view name) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    // The position of a letter here is its index in `letterKeys`. The tables are needed because
    // evdev numbers letters by keyboard row, puts KEY_0 after KEY_9, and leaves a gap between F10
    // and F11.
    static constexpr uint16_t letterKeys[] = {
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    static constexpr uint16_t digitKeys[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                             KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    static constexpr uint16_t functionKeys[] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                                KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
    static constexpr std::pair<std::string_view, uint16_t> named[] = {
        {"Left", KEY_LEFT},      {"Right", KEY_RIGHT},         {"Up", KEY_UP},
        {"Down", KEY_DOWN},      {"Home", KEY_HOME},           {"End", KEY_END},
        {"Page_Up", KEY_PAGEUP}, {"Page_Down", KEY_PAGEDOWN},  {"Tab", KEY_TAB},
        {"space", KEY_SPACE},    {"Return", KEY_ENTER},        {"Escape", KEY_ESC},
        {"Delete", KEY_DELETE},  {"BackSpace", KEY_BACKSPACE}, {"Insert", KEY_INSERT},
    };
    if (name.size() == 1) {
        // Setting this bit turns 'D' (0x44) into 'd' (0x64), and no character other than a letter
        // becomes one.
        const char c = static_cast<char>(name[0] | 0x20);  // GTK writes "d" and "D" alike
        if (const size_t letter = letters.find(c); letter != std::string_view::npos)
            return letterKeys[letter];
        if (name[0] >= '0' && name[0] <= '9') return digitKeys[name[0] - '0'];
        return std::nullopt;
    }
    // "F" alone was already taken as a letter. At most two digits follow, so the number cannot
    // overflow: "F12" gives index 11, while "F0" and "F13" give none.
    if (name.size() <= 3 && name[0] == 'F') {
        unsigned number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + unsigned(c - '0');
        }
        if (number >= 1 && number <= 12) return functionKeys[number - 1];
        return std::nullopt;
    }
    // These names must match exactly, including case: "space" is found, "Space" is not.
    for (auto [text, key] : named) {
        if (text == name) return key;
    }
    return std::nullopt;
}

// This covers every key that keyNamed() and the modifier table can produce. A key added to either
// needs a row in `keyTable` to keep that true.
std::vector<uint16_t> allKeys() {
    std::vector<uint16_t> keys;
    for (auto [code, key] : keyTable)
        keys.push_back(key);
    return keys;
}

std::vector<input_event> chord(uint16_t key, uint64_t flags) {
    std::vector<uint16_t> held;
    for (auto [flag, modifier] : modifierKeys) {
        // A modifier that is itself the key is left out, or it would be pressed twice. Flags
        // without a row in `modifierKeys` are ignored.
        if ((flags & flag) != 0 && modifier != key) held.push_back(modifier);
    }
    std::vector<input_event> events;
    for (uint16_t modifier : held)
        events.push_back(keyEvent(modifier, 1));
    events.push_back(keyEvent(key, 1));
    events.push_back(keyEvent(key, 0));
    // Releases run in reverse, so modifiers enclose the key: control and shift with C give control
    // down, shift down, C down, C up, shift up, control up. The list holds no SYN_REPORT.
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
        events.push_back(keyEvent(*modifier, 0));
    return events;
}

}  // namespace clickvane::LinuxKeys
