/*
 * Turns characters and key names into BIOS key words, and host text into CP437 codes. KeyByName
 * strips the modifier prefixes of a name and hands the rest to the function, navigation, Alt or
 * Ctrl lookup, each of which picks a scan code and packs it with KeyWord. For quoted text a caller
 * runs DecodeUtf8, then UnicodeToCp437, then KeyForChar on each character. Nothing here touches
 * the key buffer; the only state is constant lookup tables.
 */
#include "platform/machine/key_names.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "platform/machine/keyboard.h"
#include "platform/video/video.h"

namespace platform {
namespace {

// Scan codes of the printable ASCII characters 0x20-0x7E on a US keyboard.
constexpr uint8_t kAsciiScan[95] = {0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
                                    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
                                    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
                                    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
                                    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
                                    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
                                    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
                                    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
                                    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
                                    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
                                    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
                                    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // xyz{|}~

struct NavCodes {
  uint8_t plain, ctrl, alt;
};
// Rows stand in the order of NavKey, whose value is the index; a change to one must be made in the
// other.
constexpr NavCodes kNav[10] = {{0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B},
                               {0x4D, 0x74, 0x9D}, {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F},
                               {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2},
                               {0x53, 0x93, 0xA3}};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

uint8_t ScanOfChar(uint8_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) return kAsciiScan[ch - 0x20];
  switch (ch) {
    case 8:
      return scan::kBackspace;
    case 9:
      return scan::kTab;
    case 10:
    case 13:
      return scan::kEnter;
    case 27:
      return scan::kEsc;
  }
  // The other control characters come from Ctrl with a letter, so they get that letter's key: 3
  // looks up 'c' and gives 0x2E. Codes 8, 9, 10 and 13 have left through the switch, as keys of
  // their own.
  if (ch >= 1 && ch <= 26) return kAsciiScan['a' + ch - 1 - 0x20];
  return 0;
}

uint16_t KeyForChar(uint8_t ch) {
  return KeyWord(ScanOfChar(ch), ch);
}

std::optional<uint16_t> AltKey(char c) {
  unsigned char u = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
  if (u >= 'a' && u <= 'z') return KeyWord(ScanOfChar(u), 0);
  // The digit row runs on from 0x78 in keyboard order: Alt-1 is 0x78, Alt-9 is 0x80, then 0, minus
  // and equals follow.
  if (u >= '1' && u <= '9') return KeyWord(uint8_t(0x78 + (u - '1')), 0);
  if (u == '0') return KeyWord(0x81, 0);
  if (u == '-') return KeyWord(0x82, 0);
  if (u == '=') return KeyWord(0x83, 0);
  return std::nullopt;
}

std::optional<uint16_t> CtrlKey(char c) {
  unsigned char u = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
  // Keeps the letter's scan code even where the character has its own key: Ctrl-H gives 0x2308,
  // while KeyForChar(8) gives 0x0E08 for Backspace.
  if (u >= 'a' && u <= 'z') return KeyWord(ScanOfChar(u), uint8_t(u - 'a' + 1));
  return std::nullopt;
}

uint16_t FunctionKey(int n, int mods) {
  if (n >= 11 && n <= 12) {
    // F11 and F12 have code pairs apart from the F1 to F10 runs: Ctrl-F12 is 0x89 + 12 - 11 =
    // 0x8A, so the key word is 0x8A00.
    uint8_t base = (mods & kModAlt)     ? 0x8B
                   : (mods & kModCtrl)  ? 0x89
                   : (mods & kModShift) ? 0x87
                                        : 0x85;
    return KeyWord(uint8_t(base + n - 11), 0);
  }
  if (n < 1 || n > 10) return 0;
  uint8_t base = (mods & kModAlt)     ? scan::kAltF1
                 : (mods & kModCtrl)  ? scan::kCtrlF1
                 : (mods & kModShift) ? scan::kShiftF1
                                      : scan::kF1;
  return KeyWord(uint8_t(base + n - 1), 0);
}

// Shift alone changes nothing here: Shift-Up gives 0x4800 like Up. Alt wins over Ctrl.
uint16_t NavigationKey(NavKey k, int mods) {
  const NavCodes& c = kNav[int(k)];
  uint8_t s = (mods & kModAlt) ? c.alt : (mods & kModCtrl) ? c.ctrl : c.plain;
  return KeyWord(s, 0);
}

std::optional<uint16_t> KeyByName(std::string_view name) {
  // A single character is taken literally before prefixes are looked at, so "-" and "F" are typed
  // characters. A blank is refused; its name is "space".
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= 0x21 && c <= 0x7E) return KeyForChar(c);
    return std::nullopt;
  }
  int mods = 0;
  std::string_view rest = name;
  // A prefix needs at least one character behind it, so "A--" is Alt with minus, while "C-" stays
  // whole and is found unknown. Prefixes may come in either order, but not twice.
  while (rest.size() > 2 && rest[1] == '-') {
    char p = char(std::toupper(static_cast<unsigned char>(rest[0])));
    int bit = p == 'S' ? kModShift : p == 'C' ? kModCtrl : p == 'A' ? kModAlt : 0;
    if (!bit || (mods & bit)) return std::nullopt;
    mods |= bit;
    rest.remove_prefix(2);
  }
  std::string l = Lower(rest);
  if (l.size() >= 2 && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1]))) {
    int n = 0;
    for (size_t i = 1; i < l.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return std::nullopt;
      n = n * 10 + (l[i] - '0');
      // Checked after each digit, so a long row of digits cannot overflow n.
      if (n > 12) return std::nullopt;
    }
    if (n < 1) return std::nullopt;
    return FunctionKey(n, mods);
  }
  static const std::unordered_map<std::string, NavKey> kNavNames = {
      {"up", NavKey::Up},       {"down", NavKey::Down}, {"left", NavKey::Left},
      {"right", NavKey::Right}, {"home", NavKey::Home}, {"end", NavKey::End},
      {"pgup", NavKey::PgUp},   {"pgdn", NavKey::PgDn}, {"ins", NavKey::Ins},
      {"del", NavKey::Del}};
  if (auto it = kNavNames.find(l); it != kNavNames.end()) return NavigationKey(it->second, mods);
  // Letters and digits take exactly one modifier, Alt or Ctrl; "S-a" and "C-A-x" are refused.
  if (rest.size() == 1) {
    if (mods == kModAlt) return AltKey(rest[0]);
    if (mods == kModCtrl) return CtrlKey(rest[0]);
    return std::nullopt;
  }
  if (l == "tab") {
    // Both forms share scan code 0x0F; the character tells them apart, 0x0F00 against 0x0F09.
    if (mods == kModShift) return KeyWord(scan::kShiftTab, 0);
    if (mods == 0) return KeyWord(scan::kTab, 9);
    return std::nullopt;
  }
  if (mods) return std::nullopt;
  if (l == "enter") return KeyWord(scan::kEnter, 13);
  if (l == "esc") return KeyWord(scan::kEsc, 27);
  if (l == "backspace") return KeyWord(scan::kBackspace, 8);
  if (l == "space") return KeyWord(scan::kSpace, ' ');
  return std::nullopt;
}

int UnicodeToCp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return int(c);
  static const std::unordered_map<char32_t, int> table = [] {
    std::unordered_map<char32_t, int> t;
    // Counts down so that, should two codes map to the same Unicode character, the lower one is
    // stored last and wins.
    for (int i = 255; i >= 1; --i)
      if (i < 0x20 || i >= 0x7F) t[Cp437ToUnicode(uint8_t(i))] = i;
    return t;
  }();
  if (c < 0x20) return int(c);  // control characters stand for themselves
  auto it = table.find(c);
  return it == table.end() ? -1 : it->second;
}

size_t DecodeUtf8(std::string_view s, char32_t* c) {
  if (s.empty()) return 0;
  unsigned char b = static_cast<unsigned char>(s[0]);
  size_t len = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
  if (len == 0) {
    *c = 0xFFFD;
    return 1;
  }
  // Too few bytes: 0 asks for more input only while the bytes at hand could still begin a
  // character. E2 82 returns 0, but E2 41 returns 1 with U+FFFD, so that 'A' is decoded on the
  // next call.
  if (s.size() < len) {
    for (size_t i = 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        *c = 0xFFFD;
        return 1;
      }
    return 0;
  }
  char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < len; ++i) {
    unsigned char n = static_cast<unsigned char>(s[i]);
    if ((n & 0xC0) != 0x80) {
      *c = 0xFFFD;
      return 1;
    }
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    v = (v << 6) | (n & 0x3F);
  }
  *c = v;
  return len;
}

}  // namespace platform
