// Key codes with time-outs, the error beep, cursor shape, file and printer tests, attribute
// arithmetic, whole-screen save and restore and the small string helpers of every screen.
#include "toolkit/keys.h"

#include "platform/machine/clock.h"
#include "platform/video/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/dos/printer.h"
#include "toolkit/clock_text.h"

namespace toolkit {

KeyState keys;

namespace {

uint8_t VideoMode() {
  return platform::Read8(0x40, platform::bda::kVideoMode);
}

uint16_t TextSegment() {
  return VideoMode() == 7 ? 0xB000 : 0xB800;
}

// Elapsed ticks from start to now; the BIOS count starts again at 0 at midnight. `due` is the
// tick at which the caller's wait next has something to do (the machine may sleep till then).
uint32_t TicksSince(uint32_t start, uint32_t due) {
  uint32_t now = platform::TickCountFor(due);
  if (now >= start) return now - start;
  return platform::kTicksPerDay - start + now;
}

}  // namespace

void InitToolkit() {
  keys = KeyState{};
  keys.FieldColour = SetBright(MakeAttr(6, 0));
  platform::SetTickCount(TimeTextToTicks(TimeText()));
  SetCursorShape(1);
}

void ReadKeyTimeout(KeyCode& key, double seconds, IdleProc idle, KeyCode def) {
  platform::BeginKeyWait();
  const double ticks = seconds * 18.2;
  const uint32_t start = platform::TickStamp();
  // The first tick count past the time-out: nothing is due before it but keys and what the
  // idle procedure itself waits for.
  const uint32_t due =
      uint32_t((start + uint64_t(ticks > 0 ? ticks : 0) + 1) % platform::kTicksPerDay);
  platform::WakeAtTick(due);
  bool waiting = false;
  for (;;) {
    waiting = platform::KeyWaiting();
    if (idle) idle();
    keys.TimedOut = double(TicksSince(start, due)) > ticks;
    if (waiting || keys.TimedOut) break;
  }
  if (waiting) {
    uint16_t word = platform::TakeKey();
    uint8_t ch = uint8_t(word & 0xFF);
    uint8_t scan = uint8_t(word >> 8);
    // Character 0 marks an extended key; E0h with a scan code is an extended key of the
    // enhanced keyboard's grey block (E0h with scan code 0 is Alt+224 on the numeric pad).
    keys.ExtendedKey = ch == 0 || (ch == 0xE0 && scan != 0);
    key = keys.ExtendedKey ? KeyCode((scan + 128) & 0xFF) : ch;
  } else {
    key = def;
    keys.ExtendedKey = false;
  }
}

void FlushKeyboard() {
  while (platform::KeyWaiting()) platform::TakeKey();
}

void SetCursorShape(uint8_t shape) {
  uint8_t start = 5, end = 6;
  switch (shape) {
    case 0:
      start = 0;
      end = 15;
      break;
    case 1:
      if (IsMonochrome()) {
        start = 12;
        end = 13;
      }
      break;
    default:
      start = 16;
      end = 0;
      break;
  }
  platform::Regs r;
  r.set_ah(1);
  r.set_ch(start);
  r.set_cl(end);
  platform::Intr(0x10, r);
}

void Beep() {
  namespace crt = platform::crt;
  crt::Sound(400);
  crt::Delay(50);
  crt::Sound(200);
  crt::Delay(60);
  crt::Sound(400);
  crt::Delay(50);
  crt::Sound(200);
  crt::Delay(60);
  crt::NoSound();
}

bool FileExists(const std::string& name) {
  platform::dos::Handle h = platform::dos::Open(name, platform::dos::Mode::Read);
  if (h < 0) return false;
  platform::dos::Close(h);
  return true;
}

void GetCursorPos(uint8_t& col, uint8_t& row) {
  col = uint8_t(platform::crt::WhereX());
  row = uint8_t(platform::crt::WhereY());
}

bool FindReadyPrinter(int16_t& port, uint8_t& status) {
  status = 0;
  for (int p = 0; p < 3; ++p) {
    status = platform::PrinterStatus(p);
    if ((status & 0xF0) == 0x90 && (status & 0x08) == 0) {
      port = int16_t(p);
      return true;
    }
  }
  port = -1;
  return false;
}

bool IsMonochrome() {
  return VideoMode() == 7;
}

bool IsTextMode() {
  uint8_t m = VideoMode();
  return m == 2 || m == 3 || m == 7 || m == 97 || m == 101;
}

uint8_t InvertAttr(uint8_t a) {
  if (IsMonochrome()) return (a == 7 || a == 15) ? 112 : 7;
  return uint8_t((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

uint8_t SetForeground(uint8_t a, uint8_t k) {
  if (IsMonochrome()) return 7;
  return uint8_t((a & 0xF8) + (k & 0x07));
}

uint8_t SetBackground(uint8_t a, uint8_t k) {
  if (IsMonochrome()) return 0;
  return uint8_t((a & 0x8F) + 16 * (k & 0x07));
}

uint8_t SetBlink(uint8_t a) {
  return uint8_t(a | 0x80);
}
uint8_t ClearBlink(uint8_t a) {
  return uint8_t(a & 0x7F);
}
uint8_t SetBright(uint8_t a) {
  return IsMonochrome() ? 15 : uint8_t(a | 0x08);
}
uint8_t ClearBright(uint8_t a) {
  return IsMonochrome() ? 7 : uint8_t(a & 0xF7);
}

uint8_t MakeAttr(uint8_t f, uint8_t b) {
  if (IsMonochrome()) return 7;
  if (f > 7) f = 0;
  if (b > 7) b = 0;
  return uint8_t(f + 16 * b);
}

void SplitAttr(uint8_t a, uint8_t& f, uint8_t& b) {
  f = a & 0x07;
  b = a & 0x70;
}

void SaveTextScreen(ScreenImage& buffer) {
  if (!IsTextMode()) return;
  platform::CopyOut(TextSegment(), 0, buffer.bytes, sizeof buffer.bytes);
}

void RestoreTextScreen(const ScreenImage& buffer) {
  if (!IsTextMode()) return;
  platform::CopyIn(TextSegment(), 0, buffer.bytes, sizeof buffer.bytes);
}

void RemoveChar(std::string& s, char ch) {
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ch)
      s.erase(i, 1);
    else
      ++i;
  }
}

std::string WithoutChar(const std::string& s, char ch) {
  std::string r = s;
  RemoveChar(r, ch);
  return r;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

std::string HexText(uint32_t value, uint8_t digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string r(digits, '0');
  for (int i = int(digits) - 1; i >= 0; --i) {
    r[size_t(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return r;
}

uint8_t PrintableCount(const std::string& s) {
  unsigned n = 0;
  for (unsigned char c : s)
    if (c >= 32) ++n;
  return uint8_t(n > 255 ? 255 : n);
}

}  // namespace toolkit
