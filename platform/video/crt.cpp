// The console library: a window on the text screen, the BIOS cursor of page 0, a current text
// attribute, and output straight into text video memory, scrolling inside the window.
#include "platform/video/crt.h"

#include <algorithm>

#include "platform/machine/clock.h"
#include "platform/video/console_internal.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::crt {
namespace {

// The window is kept in 0-based screen coordinates, while callers count from 1 relative to its
// corner; GotoXY(), WhereX() and WhereY() convert. The scan code needs an int so that -1 can mean
// none.
struct CrtState {
  int min_x = 0, min_y = 0, max_x = 79, max_y = 24;  // window, 0-based inclusive
  uint8_t text_attr = 7;
  uint8_t norm_attr = 7;
  uint8_t last_mode = kCO80;
  int pending_scan = -1;  // second half of an extended key
};

CrtState& S() {
  static CrtState s;
  return s;
}

int ScreenCols() {
  return std::max<int>(1, Read16(0x40, bda::kColumns));
}
int ScreenRows() {
  return Read8(0x40, bda::kRows) + 1;
}

void GetCursor(int* x, int* y) {
  // The cursor word holds the column in its low byte and the row in its high byte.
  uint16_t w = Read16(0x40, bda::kCursorPos);
  *x = w & 0xFF;
  *y = w >> 8;
}

void SetCursor(int x, int y) {
  Regs r;
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = uint16_t((y << 8) | x);
  Intr(0x10, r);
}

void ScrollUp(int lines) {
  auto& s = S();
  Regs r;
  // A count of 0 clears the whole window, which is how ClrScr() uses it.
  r.ax = uint16_t(0x0600 | (lines & 0xFF));
  r.bx = uint16_t(s.text_attr << 8);
  r.cx = uint16_t((s.min_y << 8) | s.min_x);
  r.dx = uint16_t((s.max_y << 8) | s.max_x);
  Intr(0x10, r);
}

void PutChar(int x, int y, uint8_t ch) {
  if (Video().graphics || Video().hercules_graphics) {
    // The BIOS draws at its cursor, so the cursor must be moved first. It stays there, and callers
    // set it again when done.
    SetCursor(x, y);
    Regs r;
    r.ax = uint16_t(0x0900 | ch);
    r.bx = S().text_attr;
    r.cx = 1;
    Intr(0x10, r);
    return;
  }
  uint16_t seg = Read8(0x40, bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
  // Each cell is a character byte and an attribute byte: column 5 of row 2 at 80 columns is offset
  // 330.
  uint16_t off = uint16_t((y * ScreenCols() + x) * 2);
  Write8(seg, off, ch);
  Write8(seg, uint16_t(off + 1), S().text_attr);
}

void Beep() {
  platform::SpeakerOn(800);
  platform::Delay(100);
  platform::SpeakerOff();
}

}  // namespace

void Window(int x1, int y1, int x2, int y2) {
  auto& s = S();
  --x1, --y1, --x2, --y2;
  // A window that does not fit is ignored, and the old one and the cursor stay as they were.
  if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || x2 >= ScreenCols() || y2 >= ScreenRows()) return;
  s.min_x = x1;
  s.min_y = y1;
  s.max_x = x2;
  s.max_y = y2;
  GotoXY(1, 1);
}

void GotoXY(int x, int y) {
  auto& s = S();
  int ax = s.min_x + x - 1, ay = s.min_y + y - 1;
  if (x < 1 || y < 1 || ax > s.max_x || ay > s.max_y) return;
  SetCursor(ax, ay);
}

int WhereX() {
  int x, y;
  GetCursor(&x, &y);
  return x - S().min_x + 1;
}

int WhereY() {
  int x, y;
  GetCursor(&x, &y);
  return y - S().min_y + 1;
}

void TextColor(uint8_t c) {
  // Keeps the background and takes the colour and the blink bit: 8Eh on attribute 17h gives 9Eh.
  S().text_attr = uint8_t((S().text_attr & 0x70) | (c & 0x8F));
}
void TextBackground(uint8_t c) {
  S().text_attr = uint8_t((S().text_attr & 0x8F) | ((c & 0x07) << 4));
}
void HighVideo() {
  S().text_attr |= 0x08;
}
void LowVideo() {
  S().text_attr &= uint8_t(~0x08);
}
void NormVideo() {
  S().text_attr = S().norm_attr;
}
uint8_t TextAttr() {
  return S().text_attr;
}
void SetTextAttr(uint8_t a) {
  S().text_attr = a;
}

void ClrScr() {
  ScrollUp(0);
  SetCursor(S().min_x, S().min_y);
}

void ClrEol() {
  auto& s = S();
  int x, y;
  GetCursor(&x, &y);
  // Cells are written one by one, without Write(), so filling the last column neither wraps nor
  // scrolls.
  for (int c = x; c <= s.max_x; ++c) PutChar(c, y, ' ');
  SetCursor(x, y);
}

void Write(const std::string& str) {
  auto& s = S();
  int x, y;
  GetCursor(&x, &y);
  // A cursor outside the window (moved by someone else) is brought back inside it.
  x = std::clamp(x, s.min_x, s.max_x);
  y = std::clamp(y, s.min_y, s.max_y);
  // The position is tracked in x and y, and the BIOS cursor is set once at the end. Cases that
  // cannot leave the bottom row use continue to skip the scroll test.
  for (unsigned char ch : str) {
    switch (ch) {
      case 7:
        Beep();
        continue;
      case 8:
        if (x > s.min_x) --x;
        continue;
      case 10:
        // Line feed keeps the column; WriteLn() sends a carriage return before it.
        ++y;
        break;
      case 13:
        x = s.min_x;
        continue;
      default:
        PutChar(x, y, ch);
        if (++x > s.max_x) {
          x = s.min_x;
          ++y;
        }
    }
    // Scrolling happens as soon as the row is passed, so filling the bottom right cell already
    // moves the window up.
    if (y > s.max_y) {
      ScrollUp(1);
      y = s.max_y;
    }
  }
  SetCursor(x, y);
}

void WriteLn(const std::string& str) {
  Write(str + "\r\n");
}

bool KeyPressed() {
  return S().pending_scan >= 0 || KeyWaiting();
}

uint8_t ReadKey() {
  auto& s = S();
  if (s.pending_scan >= 0) {
    uint8_t scan = uint8_t(s.pending_scan);
    s.pending_scan = -1;
    return scan;
  }
  uint16_t k = TakeKey();
  uint8_t ch = uint8_t(k & 0xFF);
  // A key without a character comes in two calls: 4800h returns 0, then 48h. KeyPressed() counts
  // the waiting half, so a polling loop does not miss it.
  if (ch == 0) s.pending_scan = k >> 8;
  return ch;
}

void Sound(uint32_t hz) {
  platform::SpeakerOn(hz);
}
void NoSound() {
  platform::SpeakerOff();
}
void Delay(uint32_t ms) {
  platform::Delay(ms);
}

void TextMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Intr(0x10, r);
  auto& s = S();
  // The mode and the screen size are read back from the BIOS after the call, so the window matches
  // the screen that was really set.
  s.last_mode = Read8(0x40, bda::kVideoMode);
  s.min_x = s.min_y = 0;
  s.max_x = ScreenCols() - 1;
  s.max_y = ScreenRows() - 1;
  s.text_attr = s.norm_attr;
}

uint8_t LastMode() {
  return S().last_mode;
}

}  // namespace platform::crt

namespace platform::internal {

void ResetCrt() {
  // The window limits come from the BIOS data area, so the video mode has to be set before this
  // runs.
  auto& s = crt::S();
  s = crt::CrtState{};
  s.last_mode = Read8(0x40, bda::kVideoMode);
  s.max_x = crt::ScreenCols() - 1;
  s.max_y = crt::ScreenRows() - 1;
  // The normal attribute is the one under the cursor at start (light grey on a fresh screen).
  uint16_t seg = s.last_mode == 7 ? 0xB000 : 0xB800;
  uint8_t a = Read8(seg, 1);
  // Attribute 0 would make text black on black, so it is replaced by 7.
  s.norm_attr = s.text_attr = a ? a : 7;
}

void ResetConsoleState() {
  ResetCrt();
  ResetAnsiDriver();
}

}  // namespace platform::internal
