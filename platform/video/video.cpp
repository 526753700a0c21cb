// The text half of the video card: modes 2, 3 and 7 with their BIOS data, the int 10h text
// services, the CP437 character ROM and the drawing of a text screen into a framebuffer.
#include "platform/video/video.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/frontend/frontend.h"
#include "platform/machine/clock.h"
#include "platform/video/cga.h"
#include "platform/video/char_rom.h"
#include "platform/video/console_internal.h"
#include "platform/video/ega.h"
#include "platform/video/hercules.h"

namespace platform {
namespace {

constexpr uint16_t kColourSeg = 0xB800, kMonoSeg = 0xB000;
constexpr uint16_t kPageSize = 0x1000;         // one 80 x 25 page, rounded up as the BIOS does
constexpr uint64_t kBlinkHalfPeriod = 266667;  // machine microseconds

// The tone last asked for, 0 for silence. It is kept apart from the frontend so that it can be
// read back even when none is active.
struct SpeakerState {
  uint32_t hz = 0;
};
SpeakerState& Speaker() {
  static SpeakerState s;
  return s;
}

bool IsMonoMode(uint8_t mode) {
  return mode == 7;
}

// Scan lines of a character cell, which also choose the ROM font. Only the CGA family depends on
// the mode: 14 lines in mode 7, otherwise 8.
int CharHeightFor(Adapter a, uint8_t mode) {
  switch (a) {
    case Adapter::Vga:
      return 16;
    case Adapter::Ega:
    case Adapter::Herc:
      return 14;
    case Adapter::Cga:
    case Adapter::Cga16:
    case Adapter::Mcga:
      return IsMonoMode(mode) ? 14 : 8;
  }
  return 16;
}

// Follows VideoState's mode, not the BIOS data byte, so v.mode has to be set before any cell is
// addressed.
uint16_t TextSeg() {
  return IsMonoMode(Video().mode) ? kMonoSeg : kColourSeg;
}
// The mask keeps the number within the eight cursor words of the BIOS data, whatever a program
// stored there.
int ActivePage() {
  return Read8(0x40, bda::kActivePage) & 7;
}
uint16_t PageOffset(int page) {
  return uint16_t(page * kPageSize);
}
// Programs can overwrite the BIOS word, so a zero is raised to 1 column.
int Columns() {
  return std::max<int>(1, Read16(0x40, bda::kColumns));
}
// The BIOS byte holds the number of the last row, so 24 means 25 rows.
int Rows() {
  return Read8(0x40, bda::kRows) + 1;
}

// One word per page, row in the high byte: column 10, row 5 is 0x050A.
void GetCursor(int page, int* col, int* row) {
  uint16_t w = Read16(0x40, uint16_t(bda::kCursorPos + 2 * (page & 7)));
  *col = w & 0xFF;
  *row = w >> 8;
}
void SetCursor(int page, int col, int row) {
  Write16(0x40, uint16_t(bda::kCursorPos + 2 * (page & 7)), uint16_t((row << 8) | (col & 0xFF)));
}

// Two bytes per cell, character first and attribute second. Page 1, column 2, row 3 is 0x1000 + (3
// * 80 + 2) * 2 = 0x11E4. The column and row are not checked here; callers keep them in range.
uint16_t CellOffset(int page, int col, int row) {
  return uint16_t(PageOffset(page) + (row * Columns() + col) * 2);
}

void PutCell(int page, int col, int row, uint8_t ch, uint8_t attr) {
  uint16_t off = CellOffset(page, col, row);
  Write8(TextSeg(), off, ch);
  Write8(TextSeg(), uint16_t(off + 1), attr);
}

// Default palette registers and DAC of the 16 text colours (the EGA 64-colour set in the
// first 64 DAC entries, as the VGA BIOS loads it).
void LoadDefaultPalette(VideoState& v) {
  // Entry 6 is 0x14 and not 0x06, which makes that colour brown; the bright colours start at 0x38.
  static const uint8_t kPal[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::memcpy(v.palette, kPal, 16);
  v.palette[16] = 0;
  for (int i = 0; i < 256; ++i) {
    // Only the low six bits count, so the 64 colours repeat four times through the 256 entries.
    int c = i & 0x3F;
    // Each component has a strong bit worth 42 and a weak bit worth 21, giving 0 to 63. Colour
    // 0x14 has bits 2 and 4 set: red 42, green 21, blue 0.
    auto comp = [c](int hi_bit, int lo_bit) {
      return uint8_t((((c >> hi_bit) & 1) * 2 + ((c >> lo_bit) & 1)) * 21);
    };
    v.dac[i][0] = comp(2, 5);
    v.dac[i][1] = comp(1, 4);
    v.dac[i][2] = comp(0, 3);
  }
}

// Switches to a text mode in three steps: the VideoState, the BIOS data that programs and the
// helpers above read, then the screen memory. The mode is not validated here, so callers pass 2, 3
// or 7, with bit 7 optionally set.
void SetTextMode(uint8_t requested) {
  auto& v = Video();
  // Bit 7 asks for the screen contents to stay: 0x83 is mode 3 without clearing.
  bool keep = requested & 0x80;
  uint8_t mode = requested & 0x7F;
  if (v.adapter == Adapter::Herc) mode = 7;  // a Hercules card only has its monochrome text
  v.mode = mode;
  v.graphics = false;
  v.hercules_graphics = false;
  v.char_height = CharHeightFor(v.adapter, mode);
  LoadDefaultPalette(v);

  Write8(0x40, bda::kVideoMode, mode);
  Write16(0x40, bda::kColumns, 80);
  Write16(0x40, 0x4C, kPageSize);  // page size
  Write16(0x40, 0x4E, 0);          // page start
  for (int p = 0; p < 8; ++p) SetCursor(p, 0, 0);
  Write16(0x40, bda::kCursorShape, IsMonoMode(mode) ? 0x0B0C : 0x0607);
  Write8(0x40, bda::kActivePage, 0);
  Write16(0x40, bda::kCrtcPort, IsMonoMode(mode) ? 0x3B4 : 0x3D4);
  Write8(0x40, 0x65, IsMonoMode(mode) ? 0x29 : (mode == 2 ? 0x2D : 0x29));  // mode register
  Write8(0x40, 0x66, 0x30);                                                 // CGA palette
  Write8(0x40, bda::kRows, 24);
  Write16(0x40, 0x85, uint16_t(v.char_height));
  if (!keep) {
    uint16_t seg = IsMonoMode(mode) ? kMonoSeg : kColourSeg;
    // One page of mono memory, or four pages of colour memory. Each word 0x0720 is a space in
    // attribute 7, since the low byte is stored first.
    uint32_t bytes = IsMonoMode(mode) ? 0x1000 : 0x4000;
    for (uint32_t off = 0; off < bytes; off += 2) Write16(seg, uint16_t(off), 0x0720);
  }
  NoteVideoWrite();
}

// Scrolls the window (top,left)-(bottom,right) of a page up (or down) by `lines`; 0 clears it.
void ScrollWindow(int page, int top, int left, int bottom, int right, int lines, uint8_t attr,
                  bool up) {
  int cols = Columns(), rows = Rows();
  // Only the right and bottom edges are clipped to the screen; a window that is then empty or
  // inverted is left alone.
  right = std::min(right, cols - 1);
  bottom = std::min(bottom, rows - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // With lines equal to the height the copy loop below runs zero times and the fill loop blanks
  // the whole window.
  if (lines <= 0 || lines > height) lines = height;
  int width = right - left + 1;
  uint16_t seg = TextSeg();
  // Rows are copied starting at the edge the text moves towards, so each source row is read before
  // it is overwritten. Scrolling up by 1 from row 0 copies row 1 to 0, then 2 to 1; the reverse
  // order would smear one row over the window.
  for (int i = 0; i < height - lines; ++i) {
    int dst = up ? top + i : bottom - i;
    int src = up ? dst + lines : dst - lines;
    Move(seg, CellOffset(page, left, src), seg, CellOffset(page, left, dst), uint32_t(width * 2));
  }
  // Fills the rows that the copy uncovered: at the bottom when scrolling up, at the top when
  // scrolling down.
  for (int i = 0; i < lines; ++i) {
    int row = up ? bottom - i : top + i;
    for (int c = left; c <= right; ++c) PutCell(page, c, row, ' ', attr);
  }
}

// Writes one character at the page's BIOS cursor and advances it, wrapping at the right edge and
// scrolling at the bottom. Codes 7, 8, 10 and 13 act as bell, backspace, line feed and carriage
// return and draw nothing.
void Teletype(int page, uint8_t ch) {
  int col, row;
  GetCursor(page, &col, &row);
  int cols = Columns(), rows = Rows();
  switch (ch) {
    case 7:
      SpeakerOn(896);
      platform::Delay(120);
      SpeakerOff();
      // The bell leaves the cursor alone, so it skips the scroll check and the cursor update.
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = 0;
      break;
    default:
      // Only the character byte is written; the cell keeps the attribute it had.
      Write8(TextSeg(), CellOffset(page, col, row), ch);
      if (++col >= cols) {
        col = 0;
        ++row;
      }
  }
  if (row >= rows) {
    row = rows - 1;
    // The blank row takes its attribute from the bottom row at the new cursor column, read before
    // the scroll moves that row up.
    uint8_t attr = Read8(TextSeg(), uint16_t(CellOffset(page, col, row) + 1));
    ScrollWindow(page, 0, 0, rows - 1, cols - 1, 1, attr, true);
  }
  SetCursor(page, col, row);
}

// The monitor's colours of the 16 attribute colours in the current state.
void TextColours(uint32_t out[16]) {
  static const uint32_t kCga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const auto& v = Video();
  for (int i = 0; i < 16; ++i) {
    if (v.adapter == Adapter::Vga) {
      // Two lookups: the attribute colour selects a palette register, whose value selects the DAC
      // entry. Changing either one recolours text already on screen.
      const uint8_t* d = v.dac[v.palette[i]];
      // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 42 becomes 0xAA and 63
      // becomes the full 0xFF.
      auto x = [](uint8_t c) { return uint32_t(((c & 0x3F) << 2) | ((c & 0x3F) >> 4)); };
      out[i] = (x(d[0]) << 16) | (x(d[1]) << 8) | x(d[2]);
    } else if (v.adapter == Adapter::Ega) {
      uint8_t p = v.palette[i] & 0x3F;
      // The EGA has no DAC, so the register bits are the colour itself: 0x14 gives 0xAA5500, the
      // same brown as the VGA default.
      auto comp = [p](int hi, int lo) {
        return uint32_t((((p >> hi) & 1) * 2 + ((p >> lo) & 1)) * 0x55);
      };
      out[i] = (comp(2, 5) << 16) | (comp(1, 4) << 8) | comp(0, 3);
    } else {
      out[i] = kCga[i];
    }
  }
}

// Cursor scan lines (start, end) within a cell of height h; false when hidden.
bool CursorLines(int h, int* start, int* end) {
  uint16_t shape = Read16(0x40, bda::kCursorShape);
  int s = (shape >> 8) & 0x3F, e = shape & 0x1F;
  // Bit 5 of the start byte is the usual way to hide the cursor, as in shape 0x2000. A start after
  // the end hides it as well.
  if (s & 0x20) return false;
  if (s > e) return false;
  // Shapes given for an 8-line cell are stretched to the taller cells, as a VGA BIOS
  // emulates the CGA cursor.
  if (!IsMonoMode(Video().mode) && h > 8 && s < 8 && e < 8) {
    s = s * h / 8;
    e = (e + 1) * h / 8 - 1;
  }
  // A start below the cell shows nothing, while an end below it is merely cut to the last line.
  if (s >= h) return false;
  *start = s;
  *end = std::min(e, h - 1);
  return true;
}

// The file is read on the first call and kept for the rest of the run. If loading throws, the
// static stays uninitialised and the next call tries again.
const CharRomSets& RomSets() {
  static CharRomSets sets = LoadCharRomFile(KOLVANE_VGABIOS);
  return sets;
}

// CP437 to Unicode, 0x00-0x1F and 0x7F-0xFF (0x20-0x7E are ASCII).
const char16_t kCp437Low[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};
// Index 0 is code 0x7F, so a code c is found at c - 0x7F; 129 entries reach up to 0xFF.
const char16_t kCp437High[129] = {
    u'\u2302', u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5',
    u'\u00E7', u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4',
    u'\u00C5', u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB',
    u'\u00F9', u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7',
    u'\u0192', u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA',
    u'\u00BA', u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB',
    u'\u00BB', u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562',
    u'\u2556', u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B',
    u'\u2510', u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E',
    u'\u255F', u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C',
    u'\u2567', u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553',
    u'\u256B', u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590',
    u'\u2580', u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5',
    u'\u03C4', u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5',
    u'\u2229', u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7',
    u'\u2248', u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0',
    u'\u00A0'};

}  // namespace

// The one VideoState that the text, graphics and Hercules code share, built on first use.
VideoState& Video() {
  static VideoState v;
  return v;
}
// Power-on sequence. The adapter must be set right after the state is cleared, because SetTextMode
// takes the cell height and the Hercules mode override from it.
void ResetVideo() {
  auto& v = Video();
  v = VideoState{};
  v.adapter = Options().adapter;
  CharRom(16);  // a missing or foreign ROM image is reported at power on, not as a blank screen
  ResetGraphicsHardware();
  SetTextMode(v.adapter == Adapter::Herc ? 7 : 3);
  Speaker() = {};
  // From here on a program's int 10h reaches the handler below.
  SetIntVec(0x10, Int10);
  internal::ResetConsoleState();
}

void RenderScreen(Framebuffer& fb) {
  if (Video().graphics || Video().hercules_graphics)
    RenderGraphicsMode(fb);
  else
    RenderTextMode(fb);
}

void RenderTextMode(Framebuffer& fb) {
  const auto& v = Video();
  bool mono = IsMonoMode(v.mode);
  int ch_h = v.char_height;
  // The ROM has fonts of 8, 14 and 16 lines only; CharRom throws for other heights, so they are
  // drawn as 16.
  if (ch_h != 8 && ch_h != 14 && ch_h != 16) ch_h = 16;
  bool nine = v.adapter == Adapter::Vga || mono;
  int cw = nine ? 9 : 8;
  int cols = 80, rows = 25;
  fb.width = cols * cw;
  fb.height = rows * ch_h;
  fb.pixels.assign(size_t(fb.width) * fb.height, 0);
  // How much taller than wide a pixel must be for a 4:3 picture: 720x400 gives 540 / 400 = 1.35,
  // 640x200 gives 2.4.
  fb.pixel_aspect = (fb.width * 3.0 / 4.0) / fb.height;
  const uint8_t* rom = CharRom(ch_h);

  uint32_t colours[16];
  TextColours(colours);
  // Monochrome monitors: a Hercules card on a green-grey phosphor, VGA/EGA mode 7 in grey.
  uint32_t mono_normal = v.adapter == Adapter::Herc ? 0xA8C0A0 : 0xAAAAAA;
  uint32_t mono_bright = v.adapter == Adapter::Herc ? 0xF0FFE8 : 0xFFFFFF;

  uint64_t now = NowMicros();
  bool blink_on = (now / kBlinkHalfPeriod) % 2 == 0;  // characters blink at about 1.9 Hz

  int page = ActivePage();
  uint16_t seg = TextSeg();
  // 80 * 25 cells of two bytes, copied once so that the drawing loop works on a plain local array.
  uint8_t cells[4000];
  CopyOut(seg, PageOffset(page), cells, sizeof cells);

  int cur_col, cur_row, cur_s = 0, cur_e = -1;
  GetCursor(page, &cur_col, &cur_row);
  bool cursor = CursorLines(ch_h, &cur_s, &cur_e);

  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      uint8_t chr = cells[(r * cols + c) * 2], attr = cells[(r * cols + c) * 2 + 1];
      uint32_t fg, bg;
      // Bit 7 is blink, so only three bits remain for the background and it can only be one of
      // colours 0 to 7.
      bool underline = false, blink = attr & 0x80;
      if (mono) {
        uint8_t f = attr & 0x07, b = (attr >> 4) & 0x07;
        // Mono attributes are not colours: 0x70 is reverse, 0x00 invisible, 0x01 underlined, 0x0F
        // bright. Other backgrounds are drawn black.
        if (b == 7 && f == 0) {  // reverse video
          fg = 0;
          bg = mono_normal;
        } else if (f == 0) {  // black on black
          fg = bg = 0;
        } else {
          fg = (attr & 0x08) ? mono_bright : mono_normal;
          bg = 0;
          underline = f == 1;
        }
      } else {
        fg = colours[attr & 0x0F];
        bg = colours[(attr >> 4) & 0x07];
      }
      // In the dark half of the blink the glyph and its underline take the background colour; the
      // background itself does not change.
      bool show_fg = !(blink && !blink_on);
      const uint8_t* glyph = rom + chr * ch_h;
      for (int y = 0; y < ch_h; ++y) {
        uint8_t bits = glyph[y];
        uint32_t* px = &fb.pixels[size_t(r * ch_h + y) * fb.width + c * cw];
        bool ul = underline && y == (ch_h == 16 ? 14 : 12);
        for (int x = 0; x < 8; ++x) px[x] = (show_fg && (ul || (bits & (0x80 >> x)))) ? fg : bg;
        if (nine) {
          // The font is eight dots wide. For codes 0xC0 to 0xDF the ninth dot repeats the eighth
          // so that horizontal box lines join up; other characters get a gap there.
          bool ninth = (chr >= 0xC0 && chr <= 0xDF) && (bits & 1);
          px[8] = (show_fg && (ul || ninth)) ? fg : bg;
        }
        // Painted after the glyph, across the full cell width and without blinking. Mono uses the
        // normal shade because fg is black in reverse video and would vanish on black cells.
        if (cursor && c == cur_col && r == cur_row && y >= cur_s && y <= cur_e)
          for (int x = 0; x < cw; ++x) px[x] = mono ? mono_normal : fg;
      }
    }
  }
}

// Looks for the blink bit in the attribute bytes, which sit at the odd offsets. A blinking space
// counts too, although it looks the same in both phases.
bool TextBlinkVisible() {
  const auto& v = Video();
  if (v.graphics || v.hercules_graphics) return false;
  uint8_t cells[4000];
  CopyOut(TextSeg(), PageOffset(ActivePage()), cells, sizeof cells);
  for (size_t i = 1; i < sizeof cells; i += 2)
    if (cells[i] & 0x80) return true;
  return false;
}

uint64_t NextBlinkFlip() {
  // Rounds down to the current half-period and adds one: at 300000 the answer is 533334. Exactly
  // on a flip it gives the following one, so the result is always later than now.
  return (NowMicros() / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod;
}

// Gathers the state that the picture is drawn from into one byte string, so equal strings stand
// for an equal picture. Whatever a renderer newly depends on has to be added here, or a change to
// it would go unnoticed.
void ScreenInputs(std::vector<uint8_t>& out) {
  out.clear();
  auto put = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const VideoState& v = Video();
  const uint8_t mode[] = {uint8_t(v.adapter), v.mode, uint8_t(v.graphics),
                          uint8_t(v.hercules_graphics), uint8_t(v.char_height)};
  put(mode, sizeof mode);
  put(v.palette, sizeof v.palette);
  put(v.dac, sizeof v.dac);
  const auto& e = ega::Ega();
  const uint8_t ega_regs[] = {
      e.attr_mode,          e.attr_plane_enable,      e.attr_pan,
      e.attr_colour_select, uint8_t(e.start_address), uint8_t(e.start_address >> 8)};
  put(ega_regs, sizeof ega_regs);
  const uint8_t card_regs[] = {cga::Cga().mode_control, cga::Cga().colour_select,
                               cga::Cga().extension, hercules::Herc().config,
                               hercules::Herc().mode_control};
  put(card_regs, sizeof card_regs);
  // The BIOS cursor, its shape and the active page.
  put(FlatPtr(Linear(0x40, bda::kCursorPos)), 16);
  put(FlatPtr(Linear(0x40, bda::kCursorShape)), 3);
  // The planes are held outside the flat memory, so these modes need their own branch. The mode
  // bytes at the front keep the two layouts from being confused.
  if (v.graphics && !v.hercules_graphics && v.mode >= 0x0D) {  // EGA/VGA modes: the planes
    for (const auto& plane : e.plane) put(plane, sizeof plane);
  } else {
    // 64 KB from B0000h takes in both the B000h and the B800h segments.
    put(FlatPtr(0xB0000), 0x10000);  // text pages, CGA and Hercules memory
  }
  // 0 when nothing blinks, otherwise 1 or 2 for the phase. Without the 0 case a still screen would
  // seem to change at every flip.
  const uint8_t blink = TextBlinkVisible() ? uint8_t(1 + (NowMicros() / kBlinkHalfPeriod) % 2) : 0;
  put(&blink, 1);
}

std::vector<TextCell> TextCells(int* columns, int* rows) {
  *columns = 80;
  *rows = 25;
  std::vector<TextCell> out(2000);
  uint8_t cells[4000];
  CopyOut(TextSeg(), PageOffset(ActivePage()), cells, sizeof cells);
  // Unpacks the active page row by row: cell i is column i % 80 of row i / 80.
  for (int i = 0; i < 2000; ++i) out[i] = {cells[2 * i], cells[2 * i + 1]};
  return out;
}

bool CursorVisible() {
  if (Video().graphics || Video().hercules_graphics) return false;
  int s, e;
  // Judges by the cursor shape alone; the line numbers are discarded and the position is not
  // looked at.
  return CursorLines(Video().char_height, &s, &e);
}

void CursorPosition(int* col, int* row) {
  GetCursor(ActivePage(), col, row);
}

// The int 10h entry, dispatched on AH with results returned in the registers. The graphics half is
// asked first, and only calls it does not claim reach the text services here.
void Int10(Regs& r) {
  if (Int10Graphics(r)) return;
  auto& v = Video();
  int page = ActivePage();
  switch (r.ah()) {
    case 0x00: {
      // Bit 7 is masked off for the comparison only; SetTextMode gets the whole AL because it
      // needs the bit. Other modes are ignored.
      uint8_t m = r.al() & 0x7F;
      if (m == 2 || m == 3 || m == 7) SetTextMode(r.al());
      break;
    }
    case 0x01:
      Write16(0x40, bda::kCursorShape, r.cx);
      break;
    case 0x02:
      SetCursor(r.bh(), r.dl(), r.dh());
      break;
    case 0x03: {
      int col, row;
      GetCursor(r.bh(), &col, &row);
      r.dx = uint16_t((row << 8) | col);
      r.cx = Read16(0x40, bda::kCursorShape);
      break;
    }
    case 0x05: {
      // The page count follows the memory: one in mono, four on a CGA, otherwise eight. A request
      // beyond it changes nothing.
      int pages = IsMonoMode(v.mode)                                           ? 1
                  : (v.adapter == Adapter::Cga || v.adapter == Adapter::Cga16) ? 4
                                                                               : 8;
      if (r.al() < pages) {
        Write8(0x40, bda::kActivePage, r.al());
        Write16(0x40, 0x4E, PageOffset(r.al()));
        NoteVideoWrite();
      }
      break;
    }
    case 0x06:
    case 0x07:
      // BH is the fill attribute here, not a page number, so the scroll applies to the active
      // page. AL = 0 clears the window.
      if (!v.graphics)
        ScrollWindow(page, r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh(), r.ah() == 0x06);
      break;
    case 0x08: {
      int col, row;
      GetCursor(r.bh(), &col, &row);
      uint16_t off = CellOffset(r.bh() & 7, col, row);
      // The attribute goes to AH and the character to AL.
      r.ax = uint16_t((Read8(TextSeg(), uint16_t(off + 1)) << 8) | Read8(TextSeg(), off));
      break;
    }
    case 0x09:
    case 0x0A: {
      int col, row;
      int p = r.bh() & 7;
      GetCursor(p, &col, &row);
      // CX repeats run on over row ends but stop at the last cell of the page: from column 78 of
      // row 24, CX = 10 gives 1998 to 2000, two cells. The cursor does not move.
      int start = row * Columns() + col, end = std::min(Columns() * Rows(), start + r.cx);
      for (int i = start; i < end; ++i) {
        uint16_t off = uint16_t(PageOffset(p) + i * 2);
        Write8(TextSeg(), off, r.al());
        // Service 0Ah leaves the attributes as they are.
        if (r.ah() == 0x09) Write8(TextSeg(), uint16_t(off + 1), r.bl());
      }
      break;
    }
    case 0x0E:
      Teletype(page, r.al());
      break;
    case 0x0F:
      // Columns in AH and mode in AL: 80 columns in mode 3 return 0x5003.
      r.ax = uint16_t((Columns() << 8) | v.mode);
      r.set_bh(uint8_t(page));
      break;
    default:
      break;
  }
}

// Finds a font by the shape of its letter A, then steps back 65 glyphs to where the set must
// begin. Returns the byte offset of glyph 0, or -1 if the height is unsupported or no set fits.
long FindCharSet(const std::vector<uint8_t>& image, int height) {
  static const uint8_t kA8[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  static const uint8_t kA14[14] = {0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6,
                                   0xFE, 0xC6, 0xC6, 0xC6, 0,    0,    0};
  static const uint8_t kA16[16] = {0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                   0xC6, 0xC6, 0xC6, 0xC6, 0,    0,    0,    0};
  const uint8_t* pat = height == 8 ? kA8 : height == 14 ? kA14 : height == 16 ? kA16 : nullptr;
  if (!pat) return -1;
  auto it = image.begin();
  while (true) {
    it = std::search(it, image.end(), pat, pat + height);
    if (it == image.end()) return -1;
    long pos = long(it - image.begin());
    long base = pos - 65L * height;
    // The whole set of 256 glyphs must lie inside the image before glyphs 0 and 219 are read. At
    // height 16 an A at offset 1000 fails, since 65 * 16 = 1040.
    if (base >= 0 && base + 256L * height <= long(image.size())) {
      // Glyph 0 is blank and glyph 219 (full block) is solid in every CP437 set.
      bool blank = std::all_of(image.begin() + base, image.begin() + base + height,
                               [](uint8_t b) { return b == 0; });
      bool block =
          std::all_of(image.begin() + base + 219L * height, image.begin() + base + 220L * height,
                      [](uint8_t b) { return b == 0xFF; });
      if (blank && block) return base;
    }
    // A rejected match may be a chance one, so the search resumes one byte further on.
    ++it;
  }
}

// Either all three fonts are found or an exception says what is missing; a partly filled set is
// never returned.
CharRomSets LoadCharRomFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read the character ROM " + path +
                             " (it comes with the Debian package vgabios)");
  // The extra parentheses stop the line from being parsed as a function declaration.
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  CharRomSets sets;
  for (int h : {8, 14, 16}) {
    long base = FindCharSet(image, h);
    if (base < 0)
      throw std::runtime_error("no 8x" + std::to_string(h) + " CP437 character set in " + path +
                               " (expected the VGA BIOS of the Debian package vgabios)");
    auto& dst = h == 8 ? sets.font8 : h == 14 ? sets.font14 : sets.font16;
    dst.assign(image.begin() + base, image.begin() + base + 256L * h);
  }
  return sets;
}

// Glyph c starts at c * height in the returned data. The pointer leads into the sets held by
// RomSets, so callers do not free it.
const uint8_t* CharRom(int height) {
  const auto& s = RomSets();
  switch (height) {
    case 8:
      return s.font8.data();
    case 14:
      return s.font14.data();
    case 16:
      return s.font16.data();
  }
  throw std::invalid_argument("no character set of height " + std::to_string(height));
}

// Codes below 0x20 become their picture symbols, not control characters, and code 0 becomes a
// space.
char32_t Cp437ToUnicode(uint8_t c) {
  if (c < 0x20) return kCp437Low[c];
  if (c < 0x7F) return c;
  return kCp437High[c - 0x7F];
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: the full block U+2588 becomes E2 96 88.
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// The frequency is stored before the frontend is looked up, so it is recorded even when there is
// nothing to play it.
void SpeakerOn(uint32_t hz) {
  Speaker().hz = hz;
  if (Frontend* f = ActiveFrontend()) f->Tone(hz);
}

void SpeakerOff() {
  Speaker().hz = 0;
  // A tone of 0 Hz is the signal for silence.
  if (Frontend* f = ActiveFrontend()) f->Tone(0);
}

uint32_t internal::SpeakerFrequency() {
  return Speaker().hz;
}
// Gives the other console code access to TextColours, which is private to this unit.
void internal::TextPalette(uint32_t out[16]) {
  TextColours(out);
}

}  // namespace platform
