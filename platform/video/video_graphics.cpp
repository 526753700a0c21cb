// The graphics half of the video card: int 10h in the graphics modes (mode set, window scroll,
// pixels, palette and DAC, character sets, display combination, EGA information) and the
// picture of a graphics screen as the monitor shows it.
#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/video/cga.h"
#include "platform/video/ega.h"
#include "platform/video/graph.h"
#include "platform/video/hercules.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform {
namespace {

// Answers int 10h while a graphics mode is set or being requested, and turns video memory into RGB
// pixels for the front end. Int10Graphics looks up the current mode in a constant table and passes
// that row to the scroll, pixel and character routines, whose memory layout is chosen by Kind. A
// mode set fills the shared VideoState, the CGA and EGA registers and the BIOS data area, and
// later calls and RenderGraphicsMode read these back, so it has to come first.
// ResetGraphicsHardware runs before that, because the adapter it stores decides which services
// respond. A false result hands the call to the text half.
enum class Kind { Cga4, Cga2, Planar, Chain4 };

// Geometry shared by the services and the renderer. pitch counts address steps from one scanline
// to the next within a plane or the 256-colour address space; the CGA kinds go through
// cga::LineOffset instead. char_h sets the number of text rows: 350 / 14 = 25, 480 / 16 = 30.
struct ModeInfo {
  uint8_t mode;
  Kind kind;
  int width, height, pitch, char_h, columns;
  uint32_t page_size;
};

// page_size needs 32 bits because mode 13h's 0x10000 does not fit in 16. Modes 4 and 5 have
// identical geometry and differ only through the mode number given to cga::SetModeRegisters.
constexpr ModeInfo kModes[] = {
    {0x04, Kind::Cga4, 320, 200, 80, 8, 40, 0x4000},
    {0x05, Kind::Cga4, 320, 200, 80, 8, 40, 0x4000},
    {0x06, Kind::Cga2, 640, 200, 80, 8, 80, 0x4000},
    {0x0D, Kind::Planar, 320, 200, 40, 8, 40, 0x2000},
    {0x0E, Kind::Planar, 640, 200, 80, 8, 80, 0x4000},
    {0x0F, Kind::Planar, 640, 350, 80, 14, 80, 0x8000},
    {0x10, Kind::Planar, 640, 350, 80, 14, 80, 0x8000},
    {0x11, Kind::Planar, 640, 480, 80, 16, 80, 0xA000},
    {0x12, Kind::Planar, 640, 480, 80, 16, 80, 0xA000},
    {0x13, Kind::Chain4, 320, 200, 320, 8, 40, 0x10000},
};

// The result points into the constant table, so it stays valid across later mode sets. Null means
// the number is not a BIOS graphics mode, and callers use that to leave text modes to the text
// half.
const ModeInfo* FindMode(uint8_t mode) {
  for (const auto& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// Expects a mode already found in kModes. The range tests would also accept text mode numbers,
// which Int10Graphics has filtered out by then. Hercules gets false for each BIOS graphics mode,
// since its graphics are switched on through its own ports.
bool Supported(Adapter a, uint8_t mode) {
  switch (a) {
    case Adapter::Vga:
      return true;
    case Adapter::Ega:
      return mode <= 0x10;
    case Adapter::Cga:
    case Adapter::Cga16:
      return mode <= 0x06;
    case Adapter::Mcga:
      return mode <= 0x06 || mode == 0x11 || mode == 0x13;
    case Adapter::Herc:
      return false;
  }
  return false;
}

// MCGA is deliberately left out: it has a DAC but is not given the palette register services or
// the information byte at 40:87.
bool IsEgaVga() {
  return Video().adapter == Adapter::Ega || Video().adapter == Adapter::Vga;
}
bool HasDac() {
  return Video().adapter == Adapter::Vga || Video().adapter == Adapter::Mcga;
}

// The attribute controller palette a BIOS mode set loads.
void LoadModePalette(uint8_t mode) {
  // CgaShown holds the same sixteen values for CGA modes on a DAC adapter. Change both together,
  // or the same colour number will look different in CGA and planar modes.
  static const uint8_t kColour[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  static const uint8_t kMono[16] = {0x00, 0x08, 0x00, 0x08, 0x18, 0x18, 0x00, 0x00,
                                    0x00, 0x08, 0x00, 0x08, 0x18, 0x18, 0x00, 0x00};
  auto& pal = Video().palette;
  if (mode == 0x0F) {
    std::memcpy(pal, kMono, 16);
  } else if (mode == 0x11) {
    // Mode 11h also restricts the enabled planes to plane 0, so only entries 0 and 1 are looked
    // up: background and foreground.
    pal[0] = 0;
    for (int i = 1; i < 16; ++i) pal[i] = 0x3F;
  } else if (mode == 0x13) {
    // An identity mapping. RenderChain4 does not consult it, since a byte in mode 13h indexes the
    // DAC directly.
    for (int i = 0; i < 16; ++i) pal[i] = uint8_t(i);
  } else {
    std::memcpy(pal, kColour, 16);
  }
  pal[16] = 0;
}

int DefaultCharHeight(Adapter a) {
  switch (a) {
    case Adapter::Vga:
    case Adapter::Mcga:
      return 16;
    case Adapter::Ega:
    case Adapter::Herc:
      return 14;
    default:
      return 8;
  }
}

// Programs read these fields directly, and this code depends on them too: the cursor cells and
// active page drive Teletype, and 40:4E is the page offset for scrolling and characters. A mode
// set therefore starts on page 0 with all eight cursors at the top left.
void SetBdaForMode(const ModeInfo& m, bool cleared) {
  Write8(0x40, bda::kVideoMode, m.mode);
  Write16(0x40, bda::kColumns, uint16_t(m.columns));
  // Clamped because mode 13h's page size of 0x10000 would be stored as 0 by a plain 16-bit cast.
  Write16(0x40, 0x4C, uint16_t(std::min<uint32_t>(m.page_size, 0xFFFF)));
  Write16(0x40, 0x4E, 0);
  for (int p = 0; p < 8; ++p) Write16(0x40, uint16_t(bda::kCursorPos + 2 * p), 0);
  Write8(0x40, bda::kActivePage, 0);
  Write16(0x40, bda::kCrtcPort, 0x3D4);
  // Stored as the row count less one: 350 / 14 - 1 = 24 for a 25-row screen.
  Write8(0x40, bda::kRows, uint8_t(m.height / m.char_h - 1));
  Write16(0x40, 0x85, uint16_t(m.char_h));
  if (IsEgaVga()) {
    // Bit 7 remembers that the mode was set without clearing memory. Function 0Fh later merges it
    // into the mode number it returns.
    uint8_t info = Read8(0x40, 0x87);
    Write8(0x40, 0x87, uint8_t(cleared ? info & 0x7F : info | 0x80));
  }
}

// The caller must have checked Supported first. clear is false when the program set bit 7 of the
// mode number, and video memory then keeps its contents.
void SetGraphicsMode(const ModeInfo& m, bool clear) {
  auto& v = Video();
  v.mode = m.mode;
  v.graphics = true;
  v.hercules_graphics = false;
  v.char_height = m.char_h;
  if (m.kind == Kind::Cga4 || m.kind == Kind::Cga2) {
    ega::SetTextRegisters();  // the planar window is closed; CGA memory is plain B800h
    cga::SetModeRegisters(m.mode);
    if (clear) Fill(cga::kSegment, 0, 0, 0x4000);
  } else {
    ega::SetGraphicsRegisters(m.kind == Kind::Chain4);
    // RenderPlanar masks each pixel with this value before the palette lookup. In mode 0Fh a pixel
    // of 15 becomes 15 & 5 = 5, so planes 1 and 3 can hold data without showing.
    if (m.mode == 0x11) ega::Ega().attr_plane_enable = 0x01;
    if (m.mode == 0x0F) ega::Ega().attr_plane_enable = 0x05;
    ega::OpenWindow();
    if (clear) ega::ClearPlanes();
  }
  LoadModePalette(m.mode);
  if (HasDac()) ega::LoadDefaultDac(m.mode == 0x13);
  SetBdaForMode(m, clear);
  NoteVideoWrite();
}

// A text mode is being set: the graphics hardware goes back to text, then the text half
// does the rest of the mode set.
void LeaveGraphicsForText(uint8_t mode) {
  auto& v = Video();
  ega::SetTextRegisters();
  LoadModePalette(mode);
  if (HasDac()) ega::LoadDefaultDac(false);
  if (v.adapter == Adapter::Herc) hercules::SetTextMode();
  // Mode 7 has no CGA register setting here, so only modes up to 3 are passed on. A Hercules card
  // has had its own registers switched just above.
  if (v.adapter != Adapter::Herc && mode <= 3) cga::SetModeRegisters(mode);
  v.graphics = false;
  v.hercules_graphics = false;
  v.mode = mode;
  Write8(0x40, bda::kVideoMode, mode);
  // Returning to text restores the adapter's own cell height, so neither the graphics cell height
  // nor a font chosen through function 11h carries over.
  v.char_height = DefaultCharHeight(v.adapter);
  Write16(0x40, 0x85, uint16_t(v.char_height));
}

// --- window scroll in character rows -----------------------------------------------------

// One character row's worth of scanline bytes, addressed by (scanline, byte column).
struct ScrollTarget {
  const ModeInfo* m;
  // Bytes covering the eight pixels of a character: 2 at two bits per pixel, 1 at one bit per
  // pixel or per plane, 8 at one byte per pixel.
  int bytes_per_col;
  uint16_t base;  // plane offset of the active page (planar modes)
};

// Copies part of one scanline to the same columns of another. Line numbers are pixel lines, not
// character rows.
void CopyScanBytes(const ScrollTarget& t, int dst_line, int src_line, int first, int count) {
  switch (t.m->kind) {
    case Kind::Cga4:
    case Kind::Cga2: {
      // CGA scanlines are not consecutive in memory, so both offsets come from LineOffset and a
      // block of several lines cannot be moved in one go.
      uint8_t* v = FlatPtr(Linear(cga::kSegment, 0));
      std::memmove(v + cga::LineOffset(dst_line) + first, v + cga::LineOffset(src_line) + first,
                   size_t(count));
      break;
    }
    case Kind::Planar:
      // Works on plane memory directly, so all four planes move together whatever map mask or
      // write mode the program has left in the registers.
      for (auto& plane : ega::Ega().plane) {
        uint16_t d = uint16_t(t.base + dst_line * t.m->pitch + first);
        uint16_t s = uint16_t(t.base + src_line * t.m->pitch + first);
        std::memmove(plane + d, plane + s, size_t(count));
      }
      break;
    case Kind::Chain4:
      for (int i = 0; i < count; ++i) {
        // The low two address bits choose the plane, and the full address, not a quarter of it, is
        // the index inside it. Pixel (5, 1) is address 325, held in plane 1 at index 325.
        // RenderChain4 reads with the same rule, so the two must change together.
        uint16_t d = uint16_t(dst_line * 320 + first + i), s = uint16_t(src_line * 320 + first + i);
        ega::Ega().plane[d & 3][d] = ega::Ega().plane[s & 3][s];
      }
      break;
  }
}

void FillScanBytes(const ScrollTarget& t, int line, int first, int count, uint8_t attr) {
  switch (t.m->kind) {
    case Kind::Cga4:
    case Kind::Cga2: {
      // Multiplying by 0x55 repeats a two-bit colour in all four pixels of the byte: colour 2
      // gives 0xAA. In the two-colour mode only bit 0 counts.
      uint8_t fill = t.m->kind == Kind::Cga4 ? uint8_t((attr & 3) * 0x55) : (attr & 1 ? 0xFF : 0);
      std::memset(FlatPtr(Linear(cga::kSegment, cga::LineOffset(line))) + first, fill,
                  size_t(count));
      break;
    }
    case Kind::Planar:
      for (int p = 0; p < 4; ++p) {
        uint16_t d = uint16_t(t.base + line * t.m->pitch + first);
        // Each attribute bit fills its own plane: attribute 5 sets planes 0 and 2 to ones and
        // clears planes 1 and 3.
        std::memset(ega::Ega().plane[p] + d, (attr >> p) & 1 ? 0xFF : 0x00, size_t(count));
      }
      break;
    case Kind::Chain4:
      for (int i = 0; i < count; ++i) {
        uint16_t d = uint16_t(line * 320 + first + i);
        ega::Ega().plane[d & 3][d] = attr;
      }
      break;
  }
}

// Takes the int 10h registers: AL lines, BH fill colour, CH/CL the top left cell and DH/DL the
// bottom right, inclusive. The direction comes from the up argument and not from AH, which lets
// Teletype call it with a register set of its own.
void ScrollWindow(const ModeInfo& m, bool up, Regs& r) {
  int rows = m.height / m.char_h;
  // The bottom right corner is clipped to the mode, so a program may pass FFh to mean the edge. A
  // window that is then empty or inverted is ignored.
  int top = r.ch(), left = r.cl(), bottom = std::min<int>(r.dh(), rows - 1),
      right = std::min<int>(r.dl(), m.columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = r.al();
  // Zero, or more lines than the window has, blanks the whole window: the move loops run no times
  // and the blank loops cover each row.
  if (lines == 0 || lines > height) lines = height;
  ScrollTarget t{&m,
                 m.kind == Kind::Cga4     ? 2
                 : m.kind == Kind::Chain4 ? 8
                                          : 1,
                 uint16_t(Read16(0x40, 0x4E))};
  if (m.kind != Kind::Planar) t.base = 0;
  int first = left * t.bytes_per_col, count = (right - left + 1) * t.bytes_per_col;
  int h = m.char_h;
  auto move_row = [&](int dst, int src) {
    for (int s = 0; s < h; ++s) CopyScanBytes(t, dst * h + s, src * h + s, first, count);
  };
  auto blank_row = [&](int row) {
    for (int s = 0; s < h; ++s) FillScanBytes(t, row * h + s, first, count, r.bh());
  };
  if (up) {
    // Rows are moved in the direction that reads a source before it is overwritten: top down for
    // scrolling up, bottom up for scrolling down. With rows 0 to 24 and one line up, row 1 goes to
    // 0, and finally 24 to 23, after which row 24 is blanked.
    for (int row = top; row + lines <= bottom; ++row) move_row(row, row + lines);
    for (int row = bottom - lines + 1; row <= bottom; ++row) blank_row(row);
  } else {
    for (int row = bottom; row - lines >= top; --row) move_row(row, row - lines);
    for (int row = top; row < top + lines; ++row) blank_row(row);
  }
  if (m.kind == Kind::Planar) {
    // The BIOS programs the controller for its copy and fill and leaves it like this.
    auto& e = ega::Ega();
    e.gc[ega::kSetReset] = 0;
    e.gc[ega::kEnableSetReset] = 0;
    e.gc[ega::kDataRotate] = 0;
    e.gc[ega::kMode] = 0;
    e.gc[ega::kBitMask] = 0xFF;
    e.seq[2] = 0x0F;
  }
  NoteVideoWrite();
}

// --- pixels ------------------------------------------------------------------------------

uint8_t ReadPixel(const ModeInfo& m, int x, int y, int page) {
  // Points outside the mode read as 0 without touching memory; WritePixel drops them in the same
  // way.
  if (x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
  switch (m.kind) {
    case Kind::Cga4:
      return cga::GetPixel(x, y, false);
    case Kind::Cga2:
      return cga::GetPixel(x, y, true);
    case Kind::Planar:
      // The page offset is cut to 16 bits and so wraps within the plane: page 2 of mode 10h is 2 *
      // 0x8000, which becomes 0.
      return ega::GetPixel(x, y, m.pitch, uint16_t(page * m.page_size));
    case Kind::Chain4:
      return ega::GetPixel256(x, y);
  }
  return 0;
}

void WritePixel(const ModeInfo& m, int x, int y, int page, uint8_t colour) {
  if (x < 0 || y < 0 || x >= m.width || y >= m.height) return;
  // In the modes with up to 16 colours bit 7 is a flag asking for XOR, so drawing the same pixel
  // twice restores what was there.
  bool xor_mode = colour & 0x80;
  switch (m.kind) {
    case Kind::Cga4:
      cga::PutPixel(x, y, colour, false, xor_mode);
      break;
    case Kind::Cga2:
      cga::PutPixel(x, y, colour, true, xor_mode);
      break;
    case Kind::Planar:
      ega::PutPixel(x, y, m.pitch, uint16_t(page * m.page_size), colour & 0x0F, xor_mode);
      break;
    case Kind::Chain4:
      // With 256 colours bit 7 is part of the colour, so the pixel is always replaced.
      ega::PutPixel256(x, y, colour, false);
      break;
  }
}

// --- palette and DAC (function 10h) --------------------------------------------------------

void PaletteService(Regs& r) {
  auto& v = Video();
  // Three separate gates: palette registers can be written on EGA and VGA, read back only on VGA,
  // and the DAC exists on VGA and MCGA. A call the adapter lacks leaves the registers and colours
  // unchanged.
  bool attr = IsEgaVga(), vga = v.adapter == Adapter::Vga, dac = HasDac();
  switch (r.al()) {
    case 0x00:
      if (attr && r.bl() < 16) v.palette[r.bl()] = r.bh() & 0x3F;
      break;
    case 0x01:
      if (attr) v.palette[16] = r.bh();
      break;
    case 0x02:
      // The table at ES:DX has 17 bytes, the sixteen palette registers followed by the overscan
      // colour. The offset wraps inside the segment.
      if (attr)
        for (int i = 0; i < 17; ++i) v.palette[i] = Read8(r.es, uint16_t(r.dx + i));
      break;
    case 0x03:
      if (attr)
        ega::Ega().attr_mode = uint8_t((ega::Ega().attr_mode & ~0x08) | ((r.bl() & 1) << 3));
      break;
    case 0x07:
      if (vga && r.bl() < 16) r.set_bh(v.palette[r.bl()]);
      break;
    case 0x08:
      if (vga) r.set_bh(v.palette[16]);
      break;
    case 0x09:
      if (vga)
        for (int i = 0; i < 17; ++i) Write8(r.es, uint16_t(r.dx + i), v.palette[i]);
      break;
    case 0x10:
      if (dac) {
        uint8_t* e = v.dac[r.bx & 0xFF];
        e[0] = r.dh() & 0x3F;
        e[1] = r.ch() & 0x3F;
        e[2] = r.cl() & 0x3F;
      }
      break;
    case 0x12:
      if (dac)
        for (int i = 0; i < r.cx && (r.bx + i) < 256; ++i)
          for (int c = 0; c < 3; ++c)
            v.dac[r.bx + i][c] = Read8(r.es, uint16_t(r.dx + 3 * i + c)) & 0x3F;
      break;
    case 0x15:
      if (dac) {
        const uint8_t* e = v.dac[r.bx & 0xFF];
        r.set_dh(e[0]);
        r.set_ch(e[1]);
        r.set_cl(e[2]);
      }
      break;
    case 0x17:
      if (dac)
        for (int i = 0; i < r.cx && (r.bx + i) < 256; ++i)
          for (int c = 0; c < 3; ++c) Write8(r.es, uint16_t(r.dx + 3 * i + c), v.dac[r.bx + i][c]);
      break;
    case 0x1A:
      if (vga) r.bx = 0;
      break;
    default:
      break;
  }
  NoteVideoWrite();
}

// --- character sets (function 11h), text modes of EGA and VGA ------------------------------

bool CharacterService(Regs& r) {
  auto& v = Video();
  // True without any change means the call is consumed, so adapters lacking this function do not
  // pass it to the text half.
  if (!IsEgaVga() && v.adapter != Adapter::Mcga) return true;
  uint8_t fn = r.al();
  // Reports the values the last mode set or font change left in the BIOS data area: the cell
  // height in CX and the row count less one in DL.
  if (fn == 0x30) {
    r.cx = Read16(0x40, 0x85);
    r.set_dl(Read8(0x40, bda::kRows));
    r.es = 0;
    r.bp = 0;
    return true;
  }
  // Only a text mode on EGA or VGA can change its cell height. MCGA gets no further than the
  // information call above.
  if (v.graphics || !IsEgaVga()) return true;
  int height = 0;
  // The high digit is ignored, so 11h and 01h select the same font.
  switch (fn & 0x0F) {
    case 0x01:
      height = 14;
      break;
    case 0x02:
      height = 8;
      break;
    case 0x04:
      // Height 0 stands for no change: the 16-line font is accepted only on VGA.
      height = v.adapter == Adapter::Vga ? 16 : 0;
      break;
    default:
      return true;  // user fonts and the rest: the text half's character ROM stays
  }
  if (height == 0) return true;
  // The scanline count is fixed, so the font decides the rows: 400 / 8 = 50 and 400 / 14 = 28 on
  // VGA, 350 / 8 = 43 on EGA.
  int scanlines = v.adapter == Adapter::Vga ? 400 : 350;
  int rows = std::min(scanlines / height, 50);
  v.char_height = height;
  Write8(0x40, bda::kRows, uint8_t(rows - 1));
  Write16(0x40, 0x85, uint16_t(height));
  int columns = Read16(0x40, bda::kColumns);
  if (columns == 0) columns = 80;
  Write16(0x40, 0x4C, uint16_t(rows * columns * 2));
  // Puts the cursor on the last two scanlines of the new cell; height 8 gives 0x0607. A shape kept
  // from a taller font could lie below the cell.
  Write16(0x40, bda::kCursorShape, uint16_t(((height - 2) << 8) | (height - 1)));
  NoteVideoWrite();
  return true;
}

// --- characters in graphics modes (functions 9, 0Ah, 0Eh) ---------------------------------

// Draws character ch at character cell (col, row) in colour (bit 7: XOR) on a black cell, with
// the character ROM of the mode's cell height.
void DrawChar(const ModeInfo& m, int col, int row, uint8_t ch, uint8_t colour) {
  // Cells off the screen are skipped, so a repeat count in function 09h that runs past the right
  // edge is cut off and does not continue on the next row.
  if (col < 0 || row < 0 || col >= m.columns || row >= m.height / m.char_h) return;
  const uint8_t* rom;
  try {
    rom = CharRom(m.char_h == 14 ? 14 : m.char_h == 16 ? 16 : 8);
  } catch (const std::exception&) {
    return;  // no character ROM: the BIOS draws nothing
  }
  const uint8_t* glyph = rom + size_t(ch) * size_t(m.char_h);
  bool xor_mode = colour & 0x80;
  for (int s = 0; s < m.char_h; ++s) {
    int y = row * m.char_h + s;
    uint8_t bits = glyph[s];
    switch (m.kind) {
      case Kind::Planar: {
        // The page offset at 40:4E directs characters to the active page, the same one
        // ScrollWindow works on.
        uint16_t off = uint16_t(Read16(0x40, 0x4E) + y * m.pitch + col);
        // All four planes are written, including those whose colour bit is 0, because otherwise
        // old pixels would show through the cell. With XOR those planes stay as they are.
        for (int p = 0; p < 4; ++p) {
          uint8_t& b = ega::Ega().plane[p][off];
          uint8_t on = (colour >> p) & 1 ? bits : 0;
          b = xor_mode ? uint8_t(b ^ on) : on;
        }
        break;
      }
      case Kind::Cga4: {
        uint16_t word = 0;
        // Widens eight glyph bits to eight two-bit pixels, leftmost in the top bits. Glyph row
        // 0x81 in colour 3 becomes 0xC003, stored high byte first as C0 03.
        for (int i = 0; i < 8; ++i)
          if ((bits >> (7 - i)) & 1) word |= uint16_t((colour & 3) << (14 - 2 * i));
        uint8_t* v = FlatPtr(Linear(cga::kSegment, uint16_t(cga::LineOffset(y) + col * 2)));
        v[0] = xor_mode ? uint8_t(v[0] ^ (word >> 8)) : uint8_t(word >> 8);
        v[1] = xor_mode ? uint8_t(v[1] ^ word) : uint8_t(word);
        break;
      }
      case Kind::Cga2: {
        uint8_t* v = FlatPtr(Linear(cga::kSegment, uint16_t(cga::LineOffset(y) + col)));
        uint8_t on = colour & 1 ? bits : 0;
        *v = xor_mode ? uint8_t(*v ^ on) : on;
        break;
      }
      case Kind::Chain4:
        for (int i = 0; i < 8; ++i) {
          uint8_t c = (bits >> (7 - i)) & 1 ? colour : 0;
          ega::PutPixel256(col * 8 + i, y, c, xor_mode);
        }
        break;
    }
  }
  NoteVideoWrite();
}

// Writes one character at the active page's cursor and advances it. The cursor word holds the
// column in its low byte and the row in its high byte. Bell leaves everything unchanged, and
// backspace moves left without erasing and stops at column 0.
void Teletype(const ModeInfo& m, uint8_t ch, uint8_t colour) {
  uint16_t pos_addr = uint16_t(bda::kCursorPos + 2 * Read8(0x40, bda::kActivePage));
  uint16_t pos = Read16(0x40, pos_addr);
  int col = pos & 0xFF, row = pos >> 8, rows = m.height / m.char_h;
  switch (ch) {
    case 7:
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
      DrawChar(m, col, row, ch, colour);
      // The cursor wraps as soon as the last column is filled, so a character in the bottom right
      // cell scrolls the screen at once.
      if (++col >= m.columns) {
        col = 0;
        ++row;
      }
      break;
  }
  // Scrolls the full screen up one line with black fill. For mode 12h DX is 0x1D4F, row 29 and
  // column 79. The row is then pulled back so that the stored cursor stays on the screen.
  if (row >= rows) {
    Regs s;
    s.ax = 0x0601;
    s.bx = 0;
    s.cx = 0;
    s.dx = uint16_t(((rows - 1) << 8) | (m.columns - 1));
    ScrollWindow(m, true, s);
    row = rows - 1;
  }
  Write16(0x40, pos_addr, uint16_t((row << 8) | col));
}

// The code function 1Ah reports in BL. The plain CGA and its 16-colour variant share one code, so
// a program cannot tell them apart by this call.
uint8_t DisplayCode(Adapter a) {
  switch (a) {
    case Adapter::Vga:
      return 0x08;
    case Adapter::Ega:
      return 0x04;
    case Adapter::Cga:
    case Adapter::Cga16:
      return 0x02;
    case Adapter::Mcga:
      return 0x0C;
    case Adapter::Herc:
      return 0x01;
  }
  return 0xFF;
}

// With "video_bios=period" only the BIOSes that had function 1Ah (VGA, MCGA) answer it;
// by default every adapter's BIOS does.
bool KnowsDisplayCombination(Adapter a) {
  auto it = Options().extra.find("video_bios");
  if (it != Options().extra.end() && it->second == "period")
    return a == Adapter::Vga || a == Adapter::Mcga;
  return true;
}

}  // namespace

void ResetGraphicsHardware() {
  auto& v = Video();
  // Must come before the IsEgaVga test below, which reads the adapter from VideoState.
  v.adapter = Options().adapter;
  v.hercules_graphics = false;
  LoadModePalette(3);
  ega::LoadDefaultDac(false);
  ega::Reset();
  cga::Reset();
  hercules::Reset();
  graph::ResetGraph();
  Write16(0x40, bda::kCrtcPort, v.adapter == Adapter::Herc ? 0x3B4 : 0x3D4);
  if (IsEgaVga()) {
    Write8(0x40, 0x87, 0x60);  // 256 KB on the card
    Write8(0x40, 0x88, 0x09);  // switches: enhanced colour display
  }
}

// True means the call is finished, even if the request was ignored; false lets the text half
// handle it. Services that need a mode row return false when cur is null, which is the case in
// text modes and in Hercules graphics.
bool Int10Graphics(Regs& r) {
  auto& v = Video();
  const ModeInfo* cur = v.graphics && !v.hercules_graphics ? FindMode(v.mode) : nullptr;
  switch (r.ah()) {
    case 0x00: {
      uint8_t mode = r.al() & 0x7F;
      const ModeInfo* m = FindMode(mode);
      if (!m) {
        // The text modes the text half sets: the graphics hardware goes back to text first.
        // Other numbers are the text half's to refuse.
        if (mode == 2 || mode == 3 || mode == 7) LeaveGraphicsForText(mode);
        return false;
      }
      // A graphics mode the adapter lacks, such as 13h on EGA, is consumed with the current mode
      // left as it was. Bit 7 of AL asks to keep video memory.
      if (Supported(v.adapter, mode)) SetGraphicsMode(*m, !(r.al() & 0x80));
      return true;
    }
    case 0x05:
      if (!cur) return false;
      // The page must end within the 64 KB of a plane: mode 10h accepts pages 0 and 1, since 2 *
      // 0x8000 is exactly 0x10000, while mode 12h accepts only page 0. Other kinds have no pages,
      // so their request is consumed without effect.
      if (cur->kind == Kind::Planar && uint32_t(r.al() + 1) * cur->page_size <= 0x10000) {
        Write8(0x40, bda::kActivePage, r.al());
        Write16(0x40, 0x4E, uint16_t(r.al() * cur->page_size));
        // This moves the displayed picture, while the offset at 40:4E moves where characters and
        // scrolls go. Both must change together, or output would land on a hidden page.
        ega::Ega().start_address = uint16_t(r.al() * cur->page_size);
        NoteVideoWrite();
      }
      return true;
    case 0x06:
    case 0x07:
      if (!cur) return false;
      ScrollWindow(*cur, r.ah() == 0x06, r);
      return true;
    case 0x09:
    case 0x0A:
      if (!cur) return false;
      {
        uint16_t pos = Read16(0x40, uint16_t(bda::kCursorPos + 2 * Read8(0x40, bda::kActivePage)));
        // Repeats the character CX times to the right and leaves the cursor where it is. Both
        // functions take the colour from BL here.
        for (int i = 0; i < r.cx; ++i) DrawChar(*cur, (pos & 0xFF) + i, pos >> 8, r.al(), r.bl());
      }
      return true;
    case 0x0E:
      if (!cur) return false;
      Teletype(*cur, r.al(), r.bl());
      return true;
    case 0x0B:
      if (v.adapter == Adapter::Herc) return false;
      {
        auto& c = cga::Cga();
        // BH = 0 replaces the low five bits, background and intensity, and BH = 1 only bit 5, the
        // palette choice, so neither call disturbs the other's setting. The result is mirrored at
        // 40:66.
        if (r.bh() == 0)
          c.colour_select = uint8_t((c.colour_select & 0xE0) | (r.bl() & 0x1F));
        else if (r.bh() == 1)
          c.colour_select = uint8_t((c.colour_select & 0xDF) | ((r.bl() & 1) << 5));
        Write8(0x40, 0x66, c.colour_select);
        NoteVideoWrite();
      }
      return true;
    case 0x0C:
      if (!cur) return false;
      WritePixel(*cur, r.cx, r.dx, cur->kind == Kind::Planar ? r.bh() : 0, r.al());
      return true;
    case 0x0D:
      if (!cur) return false;
      r.set_al(ReadPixel(*cur, r.cx, r.dx, cur->kind == Kind::Planar ? r.bh() : 0));
      return true;
    case 0x0F:
      if (!cur) return false;
      // Adds the keep-memory flag from the mode set, so mode 12h set without clearing reads back
      // as 92h.
      r.set_al(uint8_t(v.mode | (IsEgaVga() ? Read8(0x40, 0x87) & 0x80 : 0)));
      r.set_ah(uint8_t(cur->columns));
      r.set_bh(Read8(0x40, bda::kActivePage));
      return true;
    case 0x10:
      PaletteService(r);
      return true;
    case 0x11:
      return CharacterService(r);
    case 0x12:
      if (r.bl() == 0x10 && IsEgaVga()) {
        r.set_bh(0x00);  // colour
        r.set_bl(0x03);  // 256 KB
        r.set_ch(0x00);
        r.set_cl(Read8(0x40, 0x88) & 0x0F);
      }
      return true;
    case 0x1A:
      // Leaving AL unchanged is how a program learns that the BIOS lacks this function; a BIOS
      // that has it returns 1Ah in AL.
      if (!KnowsDisplayCombination(v.adapter)) return true;
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.set_bl(DisplayCode(v.adapter));
        r.set_bh(0x00);
      } else if (r.al() == 0x01) {
        r.set_al(0x1A);
      }
      return true;
    default:
      return false;
  }
}

// --- the picture ---------------------------------------------------------------------------

namespace {

// Pixel height over width when the picture fills a 4:3 screen: 320x200 gives 960 / 800 = 1.2, and
// 640x480 gives 1.0.
double Aspect(int width, int height) {
  return 3.0 * width / (4.0 * height);
}

// The colour a monitor shows for a CGA colour index (IRGB).
uint32_t CgaShown(int irgb) {
  if (HasDac()) {
    static const uint8_t kIrgbToEga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    // On VGA and MCGA a CGA colour passes through the DAC, so a program that reloads DAC entries
    // changes CGA pictures too. Colour 6 is taken from entry 0x14.
    return ega::DacColour(Video().dac[kIrgbToEga[irgb & 15]]);
  }
  return cga::RgbiColour(irgb);
}

// Bit 3 of the mode control register enables the picture, but it is consulted only for the CGA
// family; on EGA and VGA its value must not blank the screen.
bool CgaVideoOff() {
  Adapter a = Video().adapter;
  bool cga_family = a == Adapter::Cga || a == Adapter::Cga16 || a == Adapter::Mcga;
  return cga_family && !(cga::Cga().mode_control & 0x08);
}

// Sets the size itself, because Hercules graphics has no row in kModes. With the video enable bit
// off, the picture stays black at full size.
void RenderHercules(Framebuffer& fb) {
  fb.width = 720;
  fb.height = 348;
  fb.pixel_aspect = Aspect(720, 348);
  fb.pixels.assign(size_t(720 * 348), 0);
  if (!(hercules::Herc().mode_control & 0x08)) return;
  const uint8_t* mem = FlatPtr(Linear(hercules::ShownSegment(), 0));
  for (int y = 0; y < 348; ++y) {
    const uint8_t* line = mem + hercules::LineOffset(y);
    uint32_t* out = fb.pixels.data() + size_t(y) * 720;
    // The leftmost pixel is the top bit of its byte: x = 10 is byte 1, shift 5.
    for (int x = 0; x < 720; ++x) out[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
  }
}

// Expects fb already sized and filled with black by RenderGraphicsMode, so returning early when
// video is off shows a black screen.
void RenderCga(const ModeInfo& m, Framebuffer& fb) {
  const uint8_t* mem = FlatPtr(Linear(cga::kSegment, 0));
  if (CgaVideoOff()) return;
  if (m.kind == Kind::Cga2) {
    uint32_t lut[2] = {0, CgaShown(cga::Cga().colour_select & 0x0F)};
    for (int y = 0; y < 200; ++y) {
      const uint8_t* line = mem + cga::LineOffset(y);
      uint32_t* out = fb.pixels.data() + size_t(y) * 640;
      for (int x = 0; x < 640; ++x) out[x] = lut[(line[x >> 3] >> (7 - (x & 7))) & 1];
    }
    return;
  }
  // Each plane supplies two bits for a pixel, and TwoPlaneColour joins them into one of sixteen
  // colours. Both planes use the same line offsets and shift: x = 5 is byte 1, shift 4.
  if (cga::TwoPlaneActive()) {
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = CgaShown(i);
    const uint8_t* mem1 = FlatPtr(Linear(cga::kPlane1Segment, 0));
    for (int y = 0; y < 200; ++y) {
      const uint8_t* l0 = mem + cga::LineOffset(y);
      const uint8_t* l1 = mem1 + cga::LineOffset(y);
      uint32_t* out = fb.pixels.data() + size_t(y) * 320;
      for (int x = 0; x < 320; ++x) {
        int shift = 6 - 2 * (x & 3);
        out[x] = lut[cga::TwoPlaneColour((l0[x >> 2] >> shift) & 3, (l1[x >> 2] >> shift) & 3)];
      }
    }
    return;
  }
  uint32_t lut[4];
  // The colours are worked out once per picture, not per pixel, and from the current registers, so
  // a palette change shows at the next drawing.
  for (int i = 0; i < 4; ++i) lut[i] = CgaShown(cga::Pixel320Colour(i));
  for (int y = 0; y < 200; ++y) {
    const uint8_t* line = mem + cga::LineOffset(y);
    uint32_t* out = fb.pixels.data() + size_t(y) * 320;
    for (int x = 0; x < 320; ++x) out[x] = lut[(line[x >> 2] >> (6 - 2 * (x & 3))) & 3];
  }
}

uint32_t PlanarShown(uint8_t value, uint8_t mode) {
  auto& v = Video();
  auto& e = ega::Ega();
  uint8_t pal = v.palette[value & 15];
  if (mode == 0x0F && v.adapter == Adapter::Ega) {
    // Monochrome attributes: bit 3 video, bit 4 intensity.
    static const uint32_t kGrey[4] = {0x000000, 0xAAAAAA, 0x555555, 0xFFFFFF};
    // Moves palette bits 3 and 4 down to an index from 0 to 3: 0x08 gives 1, normal grey, and 0x18
    // gives 3, white.
    return kGrey[((pal >> 3) & 1) | ((pal >> 3) & 2)];
  }
  if (v.adapter == Adapter::Vga || v.adapter == Adapter::Mcga) {
    uint8_t index = pal & 0x3F;
    // With bit 7 of the mode register set, the palette supplies only the low four bits of the DAC
    // index, and colour select supplies bits 4 and 5. The next line adds bits 6 and 7 in either
    // case. Palette 0x3A with colour select 0x06 gives 0x2A, then 0x6A.
    if (e.attr_mode & 0x80) index = uint8_t((pal & 0x0F) | ((e.attr_colour_select & 3) << 4));
    index = uint8_t(index | ((e.attr_colour_select & 0x0C) << 4));
    return ega::DacColour(v.dac[index]);
  }
  return ega::EgaColour(pal);
}

void RenderPlanar(const ModeInfo& m, Framebuffer& fb) {
  auto& e = ega::Ega();
  uint32_t lut[16];
  // The plane mask is applied while building the table, so the pixel loop can use the raw four-bit
  // value.
  for (int i = 0; i < 16; ++i) lut[i] = PlanarShown(uint8_t(i & e.attr_plane_enable), m.mode);
  int bytes = m.width / 8;
  for (int y = 0; y < m.height; ++y) {
    uint32_t* out = fb.pixels.data() + size_t(y) * size_t(m.width);
    for (int b = 0; b < bytes; ++b) {
      // The 16-bit offset wraps at the end of the plane, so a start address near the top continues
      // the picture from offset 0.
      uint16_t off = uint16_t(e.start_address + y * m.pitch + b);
      uint8_t p0 = e.plane[0][off], p1 = e.plane[1][off], p2 = e.plane[2][off],
              p3 = e.plane[3][off];
      for (int bit = 0; bit < 8; ++bit) {
        int s = 7 - bit;
        int c = ((p0 >> s) & 1) | (((p1 >> s) & 1) << 1) | (((p2 >> s) & 1) << 2) |
                (((p3 >> s) & 1) << 3);
        out[b * 8 + bit] = lut[c];
      }
    }
  }
}

void RenderChain4(Framebuffer& fb) {
  auto& e = ega::Ega();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ega::DacColour(Video().dac[i]);
  // 64000 is 320 * 200, so fb must already have the size of mode 13h. The low two address bits
  // select the plane, as in CopyScanBytes.
  for (int off = 0; off < 64000; ++off) fb.pixels[size_t(off)] = lut[e.plane[off & 3][off]];
}

}  // namespace

void RenderGraphicsMode(Framebuffer& fb) {
  auto& v = Video();
  // Tested before the table lookup, because the Hercules card enters graphics through its ports
  // and v.mode need not name a graphics mode.
  if (v.hercules_graphics) {
    RenderHercules(fb);
    return;
  }
  const ModeInfo* m = FindMode(v.mode);
  if (!m) {
    // No graphics mode is set, so the caller receives an empty picture of width and height 0
    // instead of old pixels.
    fb = Framebuffer{};
    return;
  }
  fb.width = m->width;
  fb.height = m->height;
  fb.pixel_aspect = Aspect(m->width, m->height);
  fb.pixels.assign(size_t(m->width) * size_t(m->height), 0);
  switch (m->kind) {
    case Kind::Cga4:
    case Kind::Cga2:
      RenderCga(*m, fb);
      break;
    case Kind::Planar:
      RenderPlanar(*m, fb);
      break;
    case Kind::Chain4:
      RenderChain4(fb);
      break;
  }
}

}  // namespace platform
