/*
 * Decodes the first key in a buffer of terminal bytes, giving a key word and the number of bytes
 * it took. DecodeTtyKey sorts by the leading bytes and hands over to Plain, Csi or Ss3, the last
 * two sharing LetterKey for their final letters. Nothing is remembered between calls, so after
 * NeedMore the caller has to offer the same bytes again, with more behind them or with timed_out
 * set.
 */
#include "platform/frontend/tty_keys.h"

#include <string>
#include <vector>

#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"

namespace platform {
namespace {

constexpr char kEsc = 0x1B;

TtyKey Key(uint16_t k, size_t used) {
  return {TtyKey::Status::Key, k, used};
}
TtyKey Skip(size_t used) {
  return {TtyKey::Status::Skip, 0, used};
}
// Uses no bytes, so the unfinished start stays in the caller's buffer.
TtyKey NeedMore() {
  return {TtyKey::Status::NeedMore, 0, 0};
}

// xterm's modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8) as our modifier bits.
int Mods(int param) {
  // Params gives -1 for an empty field, which counts as no modifier, as 1 does.
  if (param <= 1) return 0;
  int m = param - 1;
  // The bits pass through unchanged, which holds only while the kMod constants share xterm's
  // values.
  int mods = m & (kModShift | kModAlt | kModCtrl);
  // For example 9 - 1 = 8, meta alone, comes out as Alt alone.
  if (m & 8) mods |= kModAlt;  // meta counts as Alt
  return mods;
}

// A key typed without escape sequence: characters and control codes.
TtyKey Plain(std::string_view in) {
  unsigned char c = static_cast<unsigned char>(in[0]);
  switch (c) {
    case 0x7F:
    case 0x08:
      return Key(KeyWord(scan::kBackspace, 8), 1);
    case 0x0D:
      return Key(KeyWord(scan::kEnter, 13), 1);
    case 0x0A:
      return Key(KeyWord(scan::kEnter, 10), 1);  // Ctrl-Enter
    case 0x09:
      return Key(KeyWord(scan::kTab, 9), 1);
    case 0x00:
      return Key(KeyWord(0x03, 0), 1);  // Ctrl-@
    case 0x1C:
      return Key(KeyWord(0x2B, 0x1C), 1);
    case 0x1D:
      return Key(KeyWord(0x1B, 0x1D), 1);
    case 0x1E:
      return Key(KeyWord(0x07, 0x1E), 1);
    case 0x1F:
      return Key(KeyWord(0x0C, 0x1F), 1);
  }
  // ESC must not get here: DecodeTtyKey takes it first, which leaves 1 to 26 and so a letter from
  // a to z (0x03 gives c).
  if (c < 0x20) return Key(*CtrlKey(char('a' + c - 1)), 1);
  if (c < 0x80) return Key(KeyForChar(c), 1);
  char32_t u;
  size_t n = DecodeUtf8(in, &u);
  // A length of 0 is taken as a character cut off at the end of the buffer.
  if (n == 0) return NeedMore();
  int pc = u == 0xFFFD ? -1 : UnicodeToCp437(u);
  if (pc < 0) return Skip(n);
  return Key(KeyWord(0, uint8_t(pc)), n);  // as typed on the numeric pad with Alt
}

// Splits "3;5" into 3 and 5. An empty field becomes -1, and an empty string still gives one field,
// so v[0] can be read without a check.
std::vector<int> Params(std::string_view p) {
  std::vector<int> v;
  int cur = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing the int.
      if (cur > 10000) cur = 10000;
    } else if (c == ';' || c == ':') {
      v.push_back(cur);
      cur = -1;
    }
  }
  v.push_back(cur);
  return v;
}

// Final letters shared by CSI and SS3: cursor block and F1-F4.
bool LetterKey(char f, int mods, uint16_t* key) {
  switch (f) {
    case 'A':
      *key = NavigationKey(NavKey::Up, mods);
      return true;
    case 'B':
      *key = NavigationKey(NavKey::Down, mods);
      return true;
    case 'C':
      *key = NavigationKey(NavKey::Right, mods);
      return true;
    case 'D':
      *key = NavigationKey(NavKey::Left, mods);
      return true;
    case 'H':
      *key = NavigationKey(NavKey::Home, mods);
      return true;
    case 'F':
      *key = NavigationKey(NavKey::End, mods);
      return true;
    case 'E':
      *key = KeyWord(0x4C, 0);  // keypad 5
      return true;
    // These four letters are consecutive, so R gives 'R' - 'P' + 1 = 3, F3.
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      *key = FunctionKey(f - 'P' + 1, mods);
      return true;
  }
  // key is not written here, so callers must test the result before reading it.
  return false;
}

TtyKey Tilde(int n, int mods, size_t used) {
  switch (n) {
    case 1:
    case 7:
      return Key(NavigationKey(NavKey::Home, mods), used);
    case 2:
      return Key(NavigationKey(NavKey::Ins, mods), used);
    case 3:
      return Key(NavigationKey(NavKey::Del, mods), used);
    case 4:
    case 8:
      return Key(NavigationKey(NavKey::End, mods), used);
    case 5:
      return Key(NavigationKey(NavKey::PgUp, mods), used);
    case 6:
      return Key(NavigationKey(NavKey::PgDn, mods), used);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Key(FunctionKey(n - 10, mods), used);
    // The numbering skips 16 and 22, hence a different offset for each group: 15 is F5, 17 is F6,
    // 21 is F10 and 23 is F11.
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Key(FunctionKey(n - 11, mods), used);
    case 23:
    case 24:
      return Key(FunctionKey(n - 12, mods), used);
  }
  return Skip(used);
}

TtyKey Csi(std::string_view in, bool timed_out) {
  // ESC [ [ A..E: F1-F5 of the Linux console.
  if (in.size() >= 3 && in[2] == '[') {
    // Only the ESC is used up on a timeout; the brackets are then decoded as typed characters.
    if (in.size() < 4) return timed_out ? Key(KeyWord(scan::kEsc, 27), 1) : NeedMore();
    if (in[3] >= 'A' && in[3] <= 'E') return Key(FunctionKey(in[3] - 'A' + 1, 0), 4);
    return Skip(4);
  }
  size_t i = 2;
  // Parameter and intermediate bytes lie in 0x20 to 0x3F; the first byte outside that range should
  // be the final one.
  while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 &&
         static_cast<unsigned char>(in[i]) <= 0x3F)
    ++i;
  if (i >= in.size()) {
    // The length limit ends the wait for a sequence that never finishes, even without a timeout.
    if (timed_out || i > 40) return Key(KeyWord(scan::kEsc, 27), 1);
    return NeedMore();
  }
  unsigned char f = static_cast<unsigned char>(in[i]);
  size_t used = i + 1;
  // An ESC that breaks off the sequence is thus kept and can start the next key.
  if (f < 0x40 || f > 0x7E) return Skip(i);  // broken sequence: drop up to the odd byte
  std::string_view p = in.substr(2, i - 2);
  // These markers introduce terminal reports, such as mouse events and device attributes, not
  // keys.
  if (!p.empty() && (p[0] == '?' || p[0] == '<' || p[0] == '>' || p[0] == '=')) return Skip(used);
  std::vector<int> v = Params(p);
  // The modifier is the second field: ESC [ 3 ; 5 ~ is Del with Ctrl, six bytes used.
  int mods = v.size() > 1 ? Mods(v[1]) : 0;
  if (f == '~') return Tilde(v[0], mods, used);
  if (f == 'Z') return Key(KeyWord(scan::kShiftTab, 0), used);
  uint16_t key;
  if (LetterKey(char(f), mods, &key)) return Key(key, used);
  return Skip(used);
}

TtyKey Ss3(std::string_view in, bool timed_out) {
  size_t i = 2;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') ++i;  // "ESC O 2 P" style modifiers
  if (i >= in.size()) {
    // With nothing after the O it was Alt-O, both bytes used; if digits followed, only the ESC is
    // taken and the rest is decoded afresh.
    if (timed_out) return i == 2 ? Key(*AltKey('o'), 2) : Key(KeyWord(scan::kEsc, 27), 1);
    return NeedMore();
  }
  int mods = i > 2 ? Mods(std::stoi(std::string(in.substr(2, i - 2)))) : 0;
  char f = in[i];
  size_t used = i + 1;
  uint16_t key;
  if (LetterKey(f, mods, &key)) return Key(key, used);
  if (f == 'M') return Key(KeyWord(0xE0, 13), used);  // keypad Enter
  // The numeric pad in application mode.
  static const char kPad[] = "pqrstuvwxyjkmno";
  // Runs parallel to kPad, position by position: p is 0, j is * and o is /. Change both together.
  static const char kPadChar[] = "0123456789*+-./";
  for (int k = 0; kPad[k]; ++k)
    if (f == kPad[k]) return Key(KeyForChar(uint8_t(kPadChar[k])), used);
  return Skip(used);
}

}  // namespace

TtyKey DecodeTtyKey(std::string_view in, bool timed_out) {
  if (in.empty()) return NeedMore();
  if (in[0] != kEsc) return Plain(in);
  // A lone ESC may be the Esc key or the start of a sequence; only the wait tells them apart.
  if (in.size() == 1) return timed_out ? Key(KeyWord(scan::kEsc, 27), 1) : NeedMore();
  char c = in[1];
  if (c == '[') return Csi(in, timed_out);
  if (c == 'O') return Ss3(in, timed_out);
  if (c == kEsc) {
    // Esc, then a key's sequence read in the same go (Esc and F6 typed quickly, or over a slow
    // link): the first ESC is the Esc key on its own. Otherwise ESC ESC is one Esc, at once.
    if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) return Key(KeyWord(scan::kEsc, 27), 1);
    return Key(KeyWord(scan::kEsc, 27), 2);
  }
  // Tested before AltKey, so Alt with a digit gives a function key.
  if (c >= '1' && c <= '9') return Key(FunctionKey(c - '0', 0), 2);  // fallback F1-F9
  if (c == '0') return Key(FunctionKey(10, 0), 2);                   // fallback F10
  if (auto alt = AltKey(c)) return Key(*alt, 2);
  unsigned char u = static_cast<unsigned char>(c);
  if (u == 0x7F || u == 0x08) return Key(KeyWord(scan::kBackspace, 0), 2);  // Alt-Backspace
  if (u == 0x0D) return Key(KeyWord(scan::kEnter, 0), 2);                   // Alt-Enter
  if (u == 0x09) return Key(KeyWord(0xA5, 0), 2);                           // Alt-Tab
  if (u >= 1 && u <= 26) return Key(*AltKey(char('a' + u - 1)), 2);         // Ctrl-Alt-letter
  if (u >= 0x20 && u < 0x7F) return Key(KeyForChar(u), 2);  // Alt with other characters
  // Only the ESC is used; the byte after it is decoded by the next call.
  return Key(KeyWord(scan::kEsc, 27), 1);
}

}  // namespace platform
