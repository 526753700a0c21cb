/*
 * Translates SDL scancodes, text and modifier masks into the 16-bit key words and the shift-state
 * byte of the emulated PC. Key presses and text are two halves of one input path: a plain
 * printable key gives 0 from the scancode side, and its character arrives through the text side,
 * so no keystroke counts twice. The functions keep no state; the caller passes the previous shift
 * byte in.
 */
#include "platform/frontend/sdl_keys.h"

#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"

namespace platform {

uint16_t SdlKeyWord(SDL_Scancode sc, uint16_t mod) {
  int mods = 0;
  if (mod & KMOD_SHIFT) mods |= kModShift;
  if (mod & KMOD_CTRL) mods |= kModCtrl;
  if (mod & KMOD_LALT) mods |= kModAlt;
  bool num = mod & KMOD_NUM;
  // SDL numbers F1 to F12 consecutively, so the difference plus one is the key's number: F1 gives
  // 1, F12 gives 12.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return FunctionKey(sc - SDL_SCANCODE_F1 + 1, mods);
  switch (sc) {
    case SDL_SCANCODE_UP:
      return NavigationKey(NavKey::Up, mods);
    case SDL_SCANCODE_DOWN:
      return NavigationKey(NavKey::Down, mods);
    case SDL_SCANCODE_LEFT:
      return NavigationKey(NavKey::Left, mods);
    case SDL_SCANCODE_RIGHT:
      return NavigationKey(NavKey::Right, mods);
    case SDL_SCANCODE_HOME:
      return NavigationKey(NavKey::Home, mods);
    case SDL_SCANCODE_END:
      return NavigationKey(NavKey::End, mods);
    case SDL_SCANCODE_PAGEUP:
      return NavigationKey(NavKey::PgUp, mods);
    case SDL_SCANCODE_PAGEDOWN:
      return NavigationKey(NavKey::PgDn, mods);
    case SDL_SCANCODE_INSERT:
      return NavigationKey(NavKey::Ins, mods);
    case SDL_SCANCODE_DELETE:
      return NavigationKey(NavKey::Del, mods);
    case SDL_SCANCODE_ESCAPE:
      return (mods & kModAlt) ? KeyWord(scan::kEsc, 0) : KeyWord(scan::kEsc, 27);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Alt is tested before Ctrl, so Ctrl+Alt+Enter gives character 0, not 10. Shift changes
      // nothing here.
      return (mods & kModAlt)    ? KeyWord(scan::kEnter, 0)
             : (mods & kModCtrl) ? KeyWord(scan::kEnter, 10)
                                 : KeyWord(scan::kEnter, 13);
    case SDL_SCANCODE_BACKSPACE:
      return (mods & kModAlt)    ? KeyWord(scan::kBackspace, 0)
             : (mods & kModCtrl) ? KeyWord(scan::kBackspace, 0x7F)
                                 : KeyWord(scan::kBackspace, 8);
    case SDL_SCANCODE_TAB:
      return (mods & kModAlt)     ? KeyWord(0xA5, 0)
             : (mods & kModCtrl)  ? KeyWord(0x94, 0)
             : (mods & kModShift) ? KeyWord(scan::kShiftTab, 0)
                                  : KeyWord(scan::kTab, 9);
    default:
      break;
  }
  // With Num Lock on, the keypad digits and period fall through to the final 0 and are left to the
  // text input.
  if (!num) {
    switch (sc) {
      case SDL_SCANCODE_KP_8:
        return NavigationKey(NavKey::Up, mods);
      case SDL_SCANCODE_KP_2:
        return NavigationKey(NavKey::Down, mods);
      case SDL_SCANCODE_KP_4:
        return NavigationKey(NavKey::Left, mods);
      case SDL_SCANCODE_KP_6:
        return NavigationKey(NavKey::Right, mods);
      case SDL_SCANCODE_KP_7:
        return NavigationKey(NavKey::Home, mods);
      case SDL_SCANCODE_KP_1:
        return NavigationKey(NavKey::End, mods);
      case SDL_SCANCODE_KP_9:
        return NavigationKey(NavKey::PgUp, mods);
      case SDL_SCANCODE_KP_3:
        return NavigationKey(NavKey::PgDn, mods);
      case SDL_SCANCODE_KP_0:
        return NavigationKey(NavKey::Ins, mods);
      case SDL_SCANCODE_KP_PERIOD:
        return NavigationKey(NavKey::Del, mods);
      default:
        break;
    }
  }
  char letter = 0;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) letter = char('a' + (sc - SDL_SCANCODE_A));
  if (letter && (mods & kModAlt)) return *AltKey(letter);
  if (letter && (mods & kModCtrl)) return *CtrlKey(letter);
  // SDL orders these scancodes 1 to 9 and then 0, so the range ends at 0. That key needs its own
  // case, because '1' + 9 would be ':'.
  if ((mods & kModAlt) && sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
    return *AltKey(sc == SDL_SCANCODE_0 ? '0' : char('1' + (sc - SDL_SCANCODE_1)));
  return 0;
}

std::vector<uint16_t> SdlTextKeyWords(const std::string& utf8) {
  std::vector<uint16_t> out;
  std::string_view s(utf8);
  while (!s.empty()) {
    char32_t c;
    size_t n = DecodeUtf8(s, &c);
    // Nothing was consumed, so going on would loop forever on the same bytes.
    if (n == 0) break;
    s.remove_prefix(n);
    int pc = c == 0xFFFD ? -1 : UnicodeToCp437(c);
    // Drops the -1 of U+FFFD and also control characters; Enter, Tab and Backspace already have
    // key words from SdlKeyWord.
    if (pc < 0x20) continue;
    // Characters from 0x80 up carry scan code 0: é is 0x82 in CP437 and becomes KeyWord(0, 0x82).
    out.push_back(pc < 0x80 ? KeyForChar(uint8_t(pc)) : KeyWord(0, uint8_t(pc)));
  }
  return out;
}

uint8_t SdlShiftState(uint16_t mod, uint8_t old) {
  uint8_t v = old & 0x90;  // scroll lock and insert stay as they were
  if (mod & KMOD_RSHIFT) v |= 0x01;
  if (mod & KMOD_LSHIFT) v |= 0x02;
  if (mod & KMOD_CTRL) v |= 0x04;
  // Either Alt key sets this bit, while SdlKeyWord takes only the left one as Alt.
  if (mod & KMOD_ALT) v |= 0x08;
  if (mod & KMOD_NUM) v |= 0x20;
  if (mod & KMOD_CAPS) v |= 0x40;
  return v;
}

}  // namespace platform
