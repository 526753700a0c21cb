// BIOS key words of the PC keyboard (US layout): characters with their scan codes, function
// and cursor keys with Shift, Ctrl and Alt, key names as key scripts write them, and the
// conversion of host text (UTF-8) to the PC's CP437 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Modifier bits as xterm counts them (its parameter minus one).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;

// Scan code of the key that types this character (0 for characters of the numeric pad).
uint8_t ScanOfChar(uint8_t ch);
// Key word of a typed CP437 character (with the scan code of its key).
uint16_t KeyForChar(uint8_t ch);
// Alt with a letter or digit (0 then the scan code); nullopt for other characters.
std::optional<uint16_t> AltKey(char c);
// Ctrl with a letter: the control character and the letter's scan code.
std::optional<uint16_t> CtrlKey(char c);
// F1..F12 with modifiers (Alt wins over Ctrl, Ctrl over Shift, as in the BIOS).
uint16_t FunctionKey(int n, int mods);

enum class NavKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };
uint16_t NavigationKey(NavKey k, int mods);

// A key script's key name (F1, S-F7, C-F2, A-F10, Up, PgDn, Enter, Esc, Tab, Backspace, Space,
// S-Tab, a single character, A-x, C-x, C-Left, A-Up ...); nullopt for an unknown name.
std::optional<uint16_t> KeyByName(std::string_view name);

// CP437 code of a Unicode character, or -1 when CP437 has none.
int UnicodeToCp437(char32_t c);
// Decodes one UTF-8 character from the front of s: returns the number of bytes used (0 when s
// holds only the start of a character) and sets *c (U+FFFD for a malformed byte).
size_t DecodeUtf8(std::string_view s, char32_t* c);

}  // namespace platform
