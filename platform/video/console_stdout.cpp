// Standard output of DOS through an ANSI console driver: characters go to the screen at the
// BIOS cursor with the driver's attribute; ESC [ sequences move the cursor, erase, set
// colours, and report the cursor position back through the keyboard buffer.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/video/console_internal.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::dos {
namespace {

// The parser state lives here between calls, so an escape sequence may be split over several
// writes. Colours and flags are kept apart and only merged in Attr(), which lets one be switched
// off without disturbing the others.
struct AnsiState {
  enum class Phase { Text, Esc, Csi } phase = Phase::Text;
  std::string params;
  int fg = 7, bg = 0;  // PC colour numbers
  bool bold = false, blink = false, reverse = false, concealed = false, underline = false;
  int saved_col = 0, saved_row = 0;
  bool closed = false;
};

AnsiState& S() {
  static AnsiState s;
  return s;
}

// ANSI counts red as 1 and blue as 4, the PC the other way round, so ESC[31m gives PC colour 4.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Mono() {
  return Read8(0x40, bda::kVideoMode) == 7;
}
int Cols() {
  return std::max<int>(1, Read16(0x40, bda::kColumns));
}
int Rows() {
  // The BIOS stores the number of the last row, not the count of rows.
  return Read8(0x40, bda::kRows) + 1;
}
int Page() {
  return Read8(0x40, bda::kActivePage) & 7;
}

// Builds the attribute byte from the separate flags. The order matters: concealing comes after the
// swap, so hidden text takes the background that is really shown. Colour 7 on 1 in reverse gives
// 71h, and bold makes it 79h.
uint8_t Attr() {
  auto& s = S();
  int f = s.fg, b = s.bg;
  if (Mono()) {
    f = s.underline ? 1 : 7;
    b = 0;
  }
  if (s.reverse) std::swap(f, b);
  if (s.concealed) f = b;
  uint8_t a = uint8_t((f & 7) | ((b & 7) << 4));
  if (s.bold) a |= 0x08;
  if (s.blink) a |= 0x80;
  return a;
}

void GetCursor(int* col, int* row) {
  Regs r;
  r.ax = 0x0300;
  r.bx = uint16_t(Page() << 8);
  Intr(0x10, r);
  *col = r.dl();
  *row = r.dh();
}

void SetCursor(int col, int row) {
  Regs r;
  r.ax = 0x0200;
  r.bx = uint16_t(Page() << 8);
  // Clamping here lets callers pass any target: a cursor move past an edge stops at the edge.
  r.dx = uint16_t((std::clamp(row, 0, Rows() - 1) << 8) | std::clamp(col, 0, Cols() - 1));
  Intr(0x10, r);
}

void Clear(int col1, int row1, int col2, int row2) {
  Regs r;
  // Function 06h with a line count of 0 blanks the whole rectangle, filling it with the attribute
  // in BH, so erased areas take the current colours.
  r.ax = 0x0600;
  r.bx = uint16_t(Attr() << 8);
  r.cx = uint16_t((row1 << 8) | col1);
  r.dx = uint16_t((row2 << 8) | col2);
  Intr(0x10, r);
}

// Cases that cannot change the row return at once; line feed and printable characters go on to the
// scroll test below.
void PutChar(uint8_t ch) {
  int col, row;
  GetCursor(&col, &row);
  switch (ch) {
    case 7: {
      Regs r;
      r.ax = 0x0E07;
      Intr(0x10, r);
      return;
    }
    case 8:
      if (col > 0) SetCursor(col - 1, row);
      return;
    case 9:
      // Moves to the next multiple of 8 without writing blanks: column 9 goes to 16, while column
      // 79 of 80 stays put.
      col = std::min(Cols() - 1, (col / 8 + 1) * 8);
      SetCursor(col, row);
      return;
    case 13:
      SetCursor(0, row);
      return;
    case 10:
      ++row;
      break;
    default: {
      Regs r;
      // Function 09h writes the character but leaves the cursor alone, so the advance and the wrap
      // are done by hand.
      r.ax = uint16_t(0x0900 | ch);
      r.bx = uint16_t((Page() << 8) | Attr());
      r.cx = 1;
      Intr(0x10, r);
      if (++col >= Cols()) {
        col = 0;
        ++row;
      }
    }
  }
  // The row is at most one past the bottom, so scrolling one line is enough.
  if (row >= Rows()) {
    Regs r;
    r.ax = 0x0601;
    r.bx = uint16_t(Attr() << 8);
    r.cx = 0;
    r.dx = uint16_t(((Rows() - 1) << 8) | (Cols() - 1));
    Intr(0x10, r);
    row = Rows() - 1;
  }
  SetCursor(col, row);
}

// Splits the parameter text at the semicolons, with -1 for an omitted number: "5;;7" gives 5, -1,
// 7 and an empty text gives a single -1. The cap of 9999 keeps long digit strings from
// overflowing; '?' and '=' are skipped.
std::vector<int> Params(const std::string& p) {
  std::vector<int> out;
  int cur = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      cur = std::min(9999, (cur < 0 ? 0 : cur * 10) + (c - '0'));
    } else if (c == ';') {
      out.push_back(cur);
      cur = -1;
    }
  }
  out.push_back(cur);
  return out;
}

int Arg(const std::vector<int>& v, size_t i, int def) {
  return i < v.size() && v[i] >= 0 ? v[i] : def;
}

void Sgr(const std::vector<int>& v) {
  auto& s = S();
  for (size_t i = 0; i < v.size(); ++i) {
    // An omitted number counts as 0, so a bare ESC[m resets everything. Numbers apply from left to
    // right: 0;1;33 resets first, then sets bold and the colour.
    int n = v[i] < 0 ? 0 : v[i];
    if (n == 0) {
      s.fg = 7;
      s.bg = 0;
      s.bold = s.blink = s.reverse = s.concealed = s.underline = false;
    } else if (n == 1) {
      s.bold = true;
    } else if (n == 4) {
      s.underline = true;
    } else if (n == 5) {
      s.blink = true;
    } else if (n == 7) {
      s.reverse = true;
    } else if (n == 8) {
      s.concealed = true;
    } else if (n == 22) {
      s.bold = false;
    } else if (n == 24) {
      s.underline = false;
    } else if (n == 25) {
      s.blink = false;
    } else if (n == 27) {
      s.reverse = false;
    } else if (n == 28) {
      s.concealed = false;
    } else if (n >= 30 && n <= 37) {
      s.fg = kAnsiToPc[n - 30];
    } else if (n == 39) {
      s.fg = 7;
    } else if (n >= 40 && n <= 47) {
      s.bg = kAnsiToPc[n - 40];
    } else if (n == 49) {
      s.bg = 0;
    }
  }
}

void Csi(char final) {
  auto& s = S();
  std::vector<int> v = Params(s.params);
  int col, row;
  GetCursor(&col, &row);
  // A distance of 0 or none moves by one.
  int n = std::max(1, Arg(v, 0, 1));
  switch (final) {
    case 'H':
    case 'f':
      // The row comes first and both count from 1: ESC[5;10H goes to column 9, row 4 counted from
      // 0.
      SetCursor(Arg(v, 1, 1) - 1, Arg(v, 0, 1) - 1);
      break;
    case 'A':
      SetCursor(col, row - n);
      break;
    case 'B':
      SetCursor(col, row + n);
      break;
    case 'C':
      SetCursor(col + n, row);
      break;
    case 'D':
      SetCursor(col - n, row);
      break;
    case 's':
      s.saved_col = col;
      s.saved_row = row;
      break;
    case 'u':
      SetCursor(s.saved_col, s.saved_row);
      break;
    case 'J': {
      int mode = Arg(v, 0, 0);
      int last_col = Cols() - 1, last_row = Rows() - 1;
      if (mode == 2) {
        Clear(0, 0, last_col, last_row);
        SetCursor(0, 0);
      } else if (mode == 0) {
        Clear(col, row, last_col, row);
        // On the last row nothing lies below, and without this test the rectangle would start
        // under its own end.
        if (row < last_row) Clear(0, row + 1, last_col, last_row);
      } else if (mode == 1) {
        if (row > 0) Clear(0, 0, last_col, row - 1);
        Clear(0, row, col, row);
      }
      break;
    }
    case 'K': {
      int mode = Arg(v, 0, 0);
      if (mode == 0)
        Clear(col, row, Cols() - 1, row);
      else if (mode == 1)
        Clear(0, row, col, row);
      else if (mode == 2)
        Clear(0, row, Cols() - 1, row);
      break;
    }
    case 'm':
      Sgr(v);
      break;
    case 'n':
      if (Arg(v, 0, 0) == 6) {
        std::string answer =
            "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "R";
        // The answer is queued as keystrokes, so the program reads it as if typed; at the top left
        // corner it is ESC[1;1R. Only ESC carries a scan code.
        for (unsigned char c : answer) PushKey(KeyWord(c == 0x1B ? 0x01 : 0x00, c));
      }
      break;
    default:
      break;  // sequences the driver does not know are swallowed
  }
}

}  // namespace

void WriteStdout(const std::string& text) {
  auto& s = S();
  if (s.closed) return;
  for (unsigned char c : text) {
    switch (s.phase) {
      case AnsiState::Phase::Text:
        if (c == 0x1B)
          s.phase = AnsiState::Phase::Esc;
        else
          PutChar(c);
        break;
      case AnsiState::Phase::Esc:
        if (c == '[') {
          s.phase = AnsiState::Phase::Csi;
          s.params.clear();
        } else {
          // Not a sequence: the ESC shows as its glyph, followed by the character.
          s.phase = AnsiState::Phase::Text;
          PutChar(0x1B);
          // A second ESC may itself open a sequence, so it is held back instead of shown.
          if (c != 0x1B)
            PutChar(c);
          else
            s.phase = AnsiState::Phase::Esc;
        }
        break;
      case AnsiState::Phase::Csi:
        if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '=') {
          // Characters beyond 64 are dropped, but the sequence still runs to its final letter, so
          // its tail does not land on the screen.
          if (s.params.size() < 64) s.params += char(c);
        } else if (c >= 0x40 && c <= 0x7E) {
          s.phase = AnsiState::Phase::Text;
          Csi(char(c));
        } else {
          s.phase = AnsiState::Phase::Text;  // malformed: dropped
        }
        break;
    }
  }
}

void CloseStdout() {
  // Later writes are discarded until ResetAnsiDriver() replaces the state.
  S().closed = true;
}

}  // namespace platform::dos

namespace platform::internal {

void ResetAnsiDriver() {
  // A half-read sequence, the saved cursor position and the closed flag go too.
  dos::S() = dos::AnsiState{};
}

}  // namespace platform::internal
