// implementation of `pty_console.h`.
#include "platform/dos/pty_console.h"

#include <filesystem>

#include "platform/machine/host_io.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/video/video.h"

namespace platform::dos {
namespace {

constexpr size_t kCsiLimit = 64;  // longer sequences are nobody's: dropped

// Function keys F1..F10 (scan 3Bh..44h) and Shift-F1..F10 (54h..5Dh), then F11, F12 (85h, 86h).
constexpr const char* kFunctionKeys[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                           "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                           "\x1b[20~", "\x1b[21~"};
constexpr const char* kShiftFunctionKeys[10] = {
    "\x1b[1;2P",  "\x1b[1;2Q",  "\x1b[1;2R",  "\x1b[1;2S",  "\x1b[15;2~",
    "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~", "\x1b[20;2~", "\x1b[21;2~"};

// The letter whose key has this scan code, or 0.
char LetterOfScan(uint8_t scan) {
  for (char c = 'a'; c <= 'z'; ++c)
    if (ScanOfChar(uint8_t(c)) == scan) return c;
  return 0;
}

}  // namespace

bool WriteTerminfo(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  for (const TerminfoFile& f : TerminfoFiles()) {
    fs::path p = fs::path(folder) / f.path;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) {
      *error = "cannot make " + p.parent_path().string() + ": " + ec.message();
      return false;
    }
    if (!WriteWholeFile(p.string(), f.bytes, error)) return false;
  }
  return true;
}

std::string TerminalBytesOfKey(uint16_t key_word) {
  const uint8_t ch = uint8_t(key_word & 0xFF), scan = uint8_t(key_word >> 8);
  if (ch != 0 && ch != 0xE0) {
    if (ch < 0x80) return std::string(1, char(ch));  // Enter is CR, Backspace BS, Ctrl-x its code
    return Utf8(Cp437ToUnicode(ch));
  }
  switch (scan) {
    case 0x48:
      return "\x1b[A";
    case 0x50:
      return "\x1b[B";
    case 0x4D:
      return "\x1b[C";
    case 0x4B:
      return "\x1b[D";
    case 0x47:
      return "\x1b[H";
    case 0x4F:
      return "\x1b[F";
    case 0x49:
      return "\x1b[5~";
    case 0x51:
      return "\x1b[6~";
    case 0x52:
      return "\x1b[2~";
    case 0x53:
      return "\x1b[3~";
    case 0x73:
      return "\x1b[1;5D";  // Ctrl-Left
    case 0x74:
      return "\x1b[1;5C";  // Ctrl-Right
    case 0x0F:
      return "\x1b[Z";  // Shift-Tab
    case 0x85:
      return "\x1b[23~";  // F11
    case 0x86:
      return "\x1b[24~";  // F12
    default:
      break;
  }
  if (scan >= scan::kF1 && scan < scan::kF1 + 10) return kFunctionKeys[scan - scan::kF1];
  if (scan >= scan::kShiftF1 && scan < scan::kShiftF1 + 10)
    return kShiftFunctionKeys[scan - scan::kShiftF1];
  // Alt with a letter or digit: ESC before the character, as terminals send Meta.
  if (char c = LetterOfScan(scan)) return std::string("\x1b") + c;
  if (scan >= 0x78 && scan <= 0x80) return std::string("\x1b") + char('1' + scan - 0x78);
  if (scan == 0x81)
    return "\x1b"
           "0";
  return "";
}

void ConsoleFilter::Text(uint8_t b, std::string& out) {
  if (!utf8_.empty() || b >= 0x80) {
    utf8_ += char(b);
    while (!utf8_.empty()) {
      char32_t c;
      size_t used = DecodeUtf8(utf8_, &c);
      if (used == 0) return;  // the rest of the character comes later
      utf8_.erase(0, used);
      if (c < 0x80) {
        Text(uint8_t(c), out);  // an ASCII byte after a broken start
        continue;
      }
      if (c < 0xA0) continue;  // C1 control characters
      int pc = c == 0xFFFD ? -1 : UnicodeToCp437(c);
      out += pc > 0 ? char(pc) : '?';
    }
    return;
  }
  switch (b) {
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
      out += char(b);
      return;
    case 0x0B:
    case 0x0C:
      out += '\n';
      return;
    case 0x1B:
      state_ = State::Esc;
      return;
    default:
      if (b >= 0x20 && b < 0x7F) out += char(b);
      return;  // other control bytes and DEL show nothing
  }
}

std::string ConsoleFilter::Feed(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    switch (state_) {
      case State::Text:
        Text(b, out);
        break;
      case State::Esc:
        state_ = State::Text;
        if (b == '[') {
          state_ = State::Csi;
          csi_ = "\x1b[";
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
          state_ = State::String;
        } else if (b >= 0x20 && b <= 0x2F) {
          state_ = State::Intermediate;
        } else if (b == 0x1B) {
          state_ = State::Esc;
        } else if (b == '7') {
          out += "\x1b[s";
        } else if (b == '8') {
          out += "\x1b[u";
        } else if (b == 'D') {
          out += '\n';
        } else if (b == 'E') {
          out += "\r\n";
        } else if (b < 0x20) {
          Text(b, out);  // a control byte cancels the sequence and acts
        }
        break;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          // The driver takes parameters of digits, ';', '?' and '='; a sequence with other
          // parameter or intermediate bytes would show its final byte: it goes whole.
          bool plain = csi_.size() + 1 <= kCsiLimit;
          for (size_t i = 2; i < csi_.size(); ++i) {
            const char p = csi_[i];
            if (!((p >= '0' && p <= '9') || p == ';' || p == '?' || p == '=')) plain = false;
          }
          if (plain) out += csi_ + char(b);
          csi_.clear();
          state_ = State::Text;
        } else if (b >= 0x20 && b <= 0x3F) {
          if (csi_.size() <= kCsiLimit) csi_ += char(b);
        } else {
          csi_.clear();
          state_ = State::Text;
          Text(b, out);  // ESC starts again, CAN and SUB cancel, others act
        }
        break;
      case State::Intermediate:
        if (b >= 0x30 && b <= 0x7E)
          state_ = State::Text;  // the final byte
        else if (b < 0x20) {
          state_ = State::Text;
          Text(b, out);
        }
        break;
      case State::String:
        if (b == 0x07)
          state_ = State::Text;
        else if (b == 0x1B)
          state_ = State::StringEsc;
        break;
      case State::StringEsc:
        state_ = b == '\\' ? State::Text : b == 0x1B ? State::StringEsc : State::String;
        break;
    }
  }
  return out;
}

}  // namespace platform::dos
