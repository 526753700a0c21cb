#include "display/cell_renderer.h"

#include <algorithm>

#include "display/fonts.h"
#include "display/graphics_start.h"
#include "platform/machine/memory.h"
#include "platform/video/ega.h"
#include "videotex/page_store.h"

namespace display {

RendererState renderer;

namespace {

constexpr uint16_t kCgaSeg = 0xB800, kCgaPlane1Seg = 0xBC00, kHercSeg = 0xB000, kEgaSeg = 0xA000;
constexpr int kCgaLines = 200, kHercLines = 350, kEgaLines = 350;
constexpr uint16_t kGcIndex = 0x3CE, kGcData = 0x3CF, kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr uint16_t kBlankAttr = 0x1000;
constexpr uint8_t kBlankColour = 0x0F;

// Colour patterns per pattern-table index, plane 0 and plane 1.
constexpr uint16_t kPatterns[8][2] = {
    {0x0000, 0x0000}, {0x0000, 0xAAAA}, {0x5555, 0x0000}, {0x5555, 0xAAAA},
    {0xAAAA, 0x0000}, {0xAAAA, 0xAAAA}, {0xFFFF, 0x5555}, {0xFFFF, 0xFFFF},
};

uint16_t cga_line[kCgaLines];
uint16_t herc_line[kHercLines];
bool tables_built = false;
// The screen as the last ClearScreen left it: the video write count then, and the adapter.
struct ClearState {
  uint64_t writes = ~uint64_t(0);
  int16_t driver = 0;
  bool two_planes = false;
};
ClearState clear_state;
// Set by PutCell while it draws both halves of a double-width glyph.
bool double_width_pair = false;

void BuildTables() {
  for (int y = 0; y < kCgaLines; ++y) cga_line[y] = uint16_t((y / 2) * 80 + (y % 2) * 8192);
  for (int y = 0; y < kHercLines; ++y) herc_line[y] = uint16_t((y / 4) * 90 + (y % 4) * 8192);
  tables_built = true;
}

videotex::Pen& P() {
  return videotex::page.pen;
}

int Columns() {
  return std::clamp<int>(videotex::page.ColumnCount, 1, 80);
}

// Narrow and double-width masks come from tables: a cell is drawn at memory speed.
struct MaskTables {
  uint8_t narrow4[256];  // bits 6, 4, 2, 0 of a byte as bits 3..0
  uint16_t spread[256];  // each bit doubled
  constexpr MaskTables() : narrow4(), spread() {
    for (int b = 0; b < 256; ++b) {
      uint8_t n = 0;
      for (int i = 0; i < 4; ++i) n = uint8_t((n << 1) | ((b >> (6 - 2 * i)) & 1));
      narrow4[b] = n;
      uint16_t d = 0;
      for (int i = 7; i >= 0; --i) d = uint16_t((d << 2) | (((b >> i) & 1) ? 3 : 0));
      spread[b] = d;
    }
  }
};
constexpr MaskTables kMasks;

// Second bit of each pair (bits 14, 12, ..., 0) as bits 7..0.
inline uint8_t Narrow(uint16_t m) {
  return uint8_t(kMasks.narrow4[m >> 8] << 4 | kMasks.narrow4[m & 0xFF]);
}

// Bit 7 to bits 15 and 14, ..., bit 0 to bits 1 and 0.
inline uint16_t Spread(uint8_t b) {
  return kMasks.spread[b];
}

// The glyph rows of a font position as 16-bit masks (first byte high), underline applied.
[[gnu::always_inline]] inline int GlyphRows(uint8_t pos, uint16_t* rows) {
  const bool cga = graphics.GraphicsDriver == kDriverCga;
  const int n = cga ? 8 : 14;
  const uint8_t* g = FontBuffer + pos * (cga ? 16 : 28);
  for (int i = 0; i < n; ++i) rows[i] = uint16_t((g[2 * i] << 8) | g[2 * i + 1]);
  if (P().Underline) rows[n - 1] = 0xFFFF;
  return n;
}

enum class Shape { Narrow, Wide, LeftHalf, RightHalf, BothHalves };

[[gnu::always_inline]] inline Shape CellShape() {
  if (P().NarrowCells) return Shape::Narrow;
  if (!P().DoubleWidth) return Shape::Wide;
  if (graphics.GraphicsDriver == kDriverEga)
    return double_width_pair ? Shape::BothHalves : Shape::LeftHalf;
  // A double-width glyph drawn outside PutCell's pair (the last column) shows its left half.
  if (!double_width_pair) return Shape::LeftHalf;
  return renderer.RightHalf ? Shape::RightHalf : Shape::LeftHalf;
}

// The bytes of one glyph row for the shape, left first; returns how many.
[[gnu::always_inline]] inline int RowBytes(uint16_t mask, Shape shape, uint8_t* out) {
  switch (shape) {
    case Shape::Narrow:
      out[0] = Narrow(mask);
      return 1;
    case Shape::Wide:
      out[0] = uint8_t(mask >> 8);
      out[1] = uint8_t(mask);
      return 2;
    case Shape::LeftHalf: {
      uint16_t d = Spread(uint8_t(mask >> 8));
      out[0] = uint8_t(d >> 8);
      out[1] = uint8_t(d);
      return 2;
    }
    case Shape::RightHalf: {
      uint16_t d = Spread(uint8_t(mask));
      out[0] = uint8_t(d >> 8);
      out[1] = uint8_t(d);
      return 2;
    }
    case Shape::BothHalves: {
      uint16_t l = Spread(uint8_t(mask >> 8)), r = Spread(uint8_t(mask));
      out[0] = uint8_t(l >> 8);
      out[1] = uint8_t(l);
      out[2] = uint8_t(r >> 8);
      out[3] = uint8_t(r);
      return 4;
    }
  }
  return 0;
}

// Byte offset of the cell within a scanline and the cursor's first scanline.
[[gnu::always_inline]] inline void CellPlace(int line_height, int* x, int* y) {
  auto& dc = videotex::page.DrawCursor;
  int col = std::clamp<int>(dc.col, 1, 81);
  int row = std::clamp<int>(dc.row, 1, 25);
  *x = P().NarrowCells ? col - 1 : (col - 1) * 2;
  *y = (row - 1) * line_height;
}

// Glyph rows go to video memory as whole runs: one block write per plane and cell.
constexpr int kMaxScanlines = 28;  // 14 glyph rows at double height

// The bytes of one glyph row (at most four) copied without a call.
inline void CopyRow(const uint8_t* from, uint8_t* to, int count) {
  switch (count) {
    case 4:
      to[3] = from[3];
      [[fallthrough]];
    case 3:
      to[2] = from[2];
      [[fallthrough]];
    case 2:
      to[1] = from[1];
      [[fallthrough]];
    case 1:
      to[0] = from[0];
      [[fallthrough]];
    default:
      break;
  }
}

void DrawCga(uint8_t pos) {
  const Shape shape = CellShape();
  const bool narrow = shape == Shape::Narrow;
  uint16_t fg0 = renderer.fg_plane0, fg1 = renderer.fg_plane1;
  uint16_t bg0 = renderer.bg_plane0, bg1 = renderer.bg_plane1;
  if (P().Inverse) {
    std::swap(fg0, bg0);
    std::swap(fg1, bg1);
  }
  int x, y;
  CellPlace(8, &x, &y);
  const int repeat = P().DoubleHeight ? 2 : 1;
  const int width = narrow ? 1 : 2;
  if (x + width > 80) return;  // past the right edge of the screen
  uint8_t* plane0_mem = platform::PlainVideo(kCgaSeg);
  uint8_t* plane1_mem = platform::PlainVideo(kCgaPlane1Seg);
  if (shape == Shape::Wide && repeat == 1 && y + 8 <= kCgaLines && plane0_mem && plane1_mem) {
    // A plain cell: eight rows of one masked 16-bit pattern per plane, the left byte at the
    // lower address, stored straight into video memory.
    const uint8_t* g = FontBuffer + pos * 16;
    const bool underline = P().Underline, two = graphics.TwoPlaneMode;
    const uint16_t keep0 = uint16_t(fg0 ^ bg0), keep1 = uint16_t(fg1 ^ bg1);
    for (int i = 0; i < 8; ++i) {
      const uint16_t m =
          (underline && i == 7) ? uint16_t(0xFFFF) : uint16_t(g[2 * i] << 8 | g[2 * i + 1]);
      const uint16_t off = uint16_t(cga_line[y + i] + x);
      const uint16_t p0 = uint16_t((m & keep0) ^ bg0);
      plane0_mem[off] = uint8_t(p0 >> 8);
      plane0_mem[off + 1] = uint8_t(p0);
      if (two) {
        const uint16_t p1 = uint16_t((m & keep1) ^ bg1);
        plane1_mem[off] = uint8_t(p1 >> 8);
        plane1_mem[off + 1] = uint8_t(p1);
      }
    }
    platform::NoteVideoWrite();
    return;
  }
  uint16_t rows[14];
  const int n = GlyphRows(pos, rows);
  uint16_t offsets[kMaxScanlines];
  uint8_t plane0[kMaxScanlines * 2], plane1[kMaxScanlines * 2];
  int lines = 0;
  for (int i = 0; i < n && y < kCgaLines; ++i) {
    uint16_t m;
    if (narrow) {
      m = Narrow(rows[i]);
    } else if (shape == Shape::Wide) {
      m = rows[i];
    } else {
      m = Spread(uint8_t(shape == Shape::RightHalf ? rows[i] : rows[i] >> 8));
    }
    const uint16_t p0 = uint16_t((m & fg0) | (~m & bg0));
    const uint16_t p1 = uint16_t((m & fg1) | (~m & bg1));
    for (int k = 0; k < repeat && y < kCgaLines; ++k, ++y, ++lines) {
      offsets[lines] = uint16_t(cga_line[y] + x);
      if (narrow) {
        plane0[lines] = uint8_t(p0);
        plane1[lines] = uint8_t(p1);
      } else {
        // The row's first byte is the left part and goes to the lower address.
        plane0[2 * lines] = uint8_t(p0 >> 8);
        plane0[2 * lines + 1] = uint8_t(p0);
        plane1[2 * lines] = uint8_t(p1 >> 8);
        plane1[2 * lines + 1] = uint8_t(p1);
      }
    }
  }
  platform::WriteRows(kCgaSeg, offsets, lines, plane0, width);
  if (graphics.TwoPlaneMode) platform::WriteRows(kCgaPlane1Seg, offsets, lines, plane1, width);
}

void DrawHercules(uint8_t pos) {
  const Shape shape = CellShape();
  uint8_t fg = P().Foreground, bg = P().Background;
  if (P().Inverse) std::swap(fg, bg);
  int x, y;
  CellPlace(14, &x, &y);
  const int repeat = P().DoubleHeight ? 2 : 1;
  uint8_t bytes[4];
  const int count = RowBytes(0, shape, bytes);  // the same for every row of the shape
  if (x + count > 90) return;
  // Monochrome from the colour pair: the glyph, its inverse, or nothing lit.
  const uint8_t keep = (fg == bg && fg == 0) ? 0x00 : 0xFF;
  const uint8_t flip = (fg == bg) ? (fg == 0 ? 0x00 : 0xFF) : (bg == 0 ? 0x00 : 0xFF);
  uint8_t* herc_mem = platform::PlainVideo(kHercSeg);
  if (shape == Shape::Wide && repeat == 1 && y + 14 <= kHercLines && herc_mem) {
    const uint8_t* g = FontBuffer + pos * 28;
    const bool underline = P().Underline;
    for (int i = 0; i < 14; ++i) {
      const bool solid = underline && i == 13;
      uint8_t* dst = herc_mem + uint16_t(herc_line[y + i] + x);
      dst[0] = uint8_t(((solid ? 0xFF : g[2 * i]) & keep) ^ flip);
      dst[1] = uint8_t(((solid ? 0xFF : g[2 * i + 1]) & keep) ^ flip);
    }
    platform::NoteVideoWrite();
    return;
  }
  uint16_t rows[14];
  const int n = GlyphRows(pos, rows);
  uint16_t offsets[kMaxScanlines];
  uint8_t data[kMaxScanlines * 4];
  int lines = 0;
  for (int i = 0; i < n && y < kHercLines; ++i) {
    RowBytes(rows[i], shape, bytes);
    for (int b = 0; b < count; ++b) {
      const uint8_t m = bytes[b];
      if (fg == bg)
        bytes[b] = (fg == 0) ? 0 : uint8_t(~m);
      else
        bytes[b] = (bg == 0) ? m : uint8_t(~m);
    }
    for (int k = 0; k < repeat && y < kHercLines; ++k, ++y, ++lines) {
      offsets[lines] = uint16_t(herc_line[y] + x);
      CopyRow(bytes, data + lines * count, count);
    }
  }
  platform::WriteRows(kHercSeg, offsets, lines, data, count);
}

void DrawEga(uint8_t pos) {
  const Shape shape = CellShape();
  uint8_t fg = P().Foreground, bg = P().Background;
  if (P().Inverse) std::swap(fg, bg);
  int x, y;
  CellPlace(14, &x, &y);
  const int repeat = P().DoubleHeight ? 2 : 1;
  uint8_t bytes[4];
  platform::ega::SelectGcRegister(8);           // bit-mask register (out 3CEh)
  const int count = RowBytes(0, shape, bytes);  // the same for every row of the shape
  if (x + count > 80) return;                   // past the right edge of the screen
  // For each glyph byte the graphics controller does, in write mode 2: bit mask := mask, read
  // (the latches), write the foreground index; bit mask := NOT mask, read, write the
  // background index. The whole cell goes to the hardware at once.
  if (shape == Shape::Wide && repeat == 1 && !P().Underline && y + 14 <= kEgaLines + 28) {
    // A plain cell: the glyph's rows as the font holds them are the masks.
    platform::ega::PaintMaskedRect(uint16_t(y * 80 + x), 2, 14, 80, FontBuffer + pos * 28, fg, bg);
    return;
  }
  uint16_t rows[14];
  const int n = GlyphRows(pos, rows);
  uint8_t masks[kMaxScanlines * 4];
  int lines = 0;
  const int first_y = y;
  for (int i = 0; i < n && y < kEgaLines + 28; ++i) {  // stays inside the 64 KB window
    RowBytes(rows[i], shape, bytes);
    for (int k = 0; k < repeat && y < kEgaLines + 28; ++k, ++y, ++lines)
      CopyRow(bytes, masks + lines * count, count);
  }
  platform::ega::PaintMaskedRect(uint16_t(first_y * 80 + x), count, lines, 80, masks, fg, bg);
}

// The page store side of the row operations.
void MoveStoreRow(int from, int to) {
  auto& pg = videotex::page;
  for (int c = 1; c <= Columns(); ++c) {
    pg.Char(c, to) = pg.Char(c, from);
    pg.Attr(c, to) = pg.Attr(c, from);
    pg.Colour(c, to) = pg.Colour(c, from);
  }
}

void BlankStoreRow(int r) {
  auto& pg = videotex::page;
  for (int c = 1; c <= Columns(); ++c) {
    pg.Char(c, r) = 0x20;
    pg.Attr(c, r) = kBlankAttr;
    pg.Colour(c, r) = kBlankColour;
  }
}

void FreeConcealSlots(int r) {
  for (auto& s : videotex::page.ConcealZones[r]) s = uint8_t(videotex::page.ColumnCount + 1);
}

// The screen side: text rows [first, last] move by one (up when dir < 0), and the row that
// comes in is blanked.
void MoveScreenRows(int first, int last, bool up) {
  if (!tables_built) BuildTables();
  const int driver = graphics.GraphicsDriver;
  if (driver == kDriverEga) {
    platform::Regs r;
    r.set_ah(up ? 6 : 7);
    r.set_al(1);
    r.set_bh(0);
    r.set_ch(uint8_t(first - 1));
    r.set_cl(0);
    r.set_dh(uint8_t(last - 1));
    r.set_dl(79);
    platform::Intr(0x10, r);
    SetWriteMode2();
    return;
  }
  const int rows = last - first;  // rows that move
  if (driver == kDriverCga) {
    // Each interleave bank holds 4 scanlines of 80 bytes per text row.
    constexpr int kRowBytes = 320;
    const uint16_t segs[2] = {kCgaSeg, kCgaPlane1Seg};
    const int planes = graphics.TwoPlaneMode ? 2 : 1;
    for (int p = 0; p < planes; ++p) {
      for (int bank = 0; bank < 2; ++bank) {
        const uint16_t base = uint16_t(bank * 8192);
        const uint16_t top = uint16_t(base + (first - 1) * kRowBytes);
        if (up) {
          if (rows > 0)
            platform::Move(segs[p], uint16_t(top + kRowBytes), segs[p], top,
                           uint32_t(rows * kRowBytes));
          platform::Fill(segs[p], uint16_t(base + (last - 1) * kRowBytes), 0, kRowBytes);
        } else {
          if (rows > 0)
            platform::Move(segs[p], top, segs[p], uint16_t(top + kRowBytes),
                           uint32_t(rows * kRowBytes));
          platform::Fill(segs[p], top, 0, kRowBytes);
        }
      }
    }
    return;
  }
  // Hercules (and any adapter without a backend of its own): one move per scanline.
  auto line = [](int row, int s) { return herc_line[(row - 1) * 14 + s]; };
  if (up) {
    for (int r = first; r < last; ++r)
      for (int s = 0; s < 14; ++s)
        platform::Move(kHercSeg, line(r + 1, s), kHercSeg, line(r, s), 90);
    for (int s = 0; s < 14; ++s) platform::Fill(kHercSeg, line(last, s), 0, 90);
  } else {
    for (int r = last; r > first; --r)
      for (int s = 0; s < 14; ++s)
        platform::Move(kHercSeg, line(r - 1, s), kHercSeg, line(r, s), 90);
    for (int s = 0; s < 14; ++s) platform::Fill(kHercSeg, line(first, s), 0, 90);
  }
}

}  // namespace

void InitRenderer() {
  BuildTables();
  auto& pg = videotex::page;
  pg.ColumnCount = 40;
  graphics.TwoPlaneMode = false;
  graphics.GraphicsDriver = kDriverEga;
  pg.DrawCursor = {1, 1};
  SetNormalSize();
  P().Underline = 0;
  const uint8_t cga[8] = {0, 4, 2, 7, 4, 4, 2, 7};
  std::copy(cga, cga + 8, pg.Palette);
  P().Mosaic = 0;
  ResetDrawState();
  renderer.RightHalf = false;
}

void PutCell(uint8_t ch, int col, int row, bool mosaic, bool upward, bool may_scroll) {
  auto& dc = videotex::page.DrawCursor;
  videotex::Cursor saved = dc;
  dc.col = int16_t(std::clamp(col, 1, 81));
  dc.row = int16_t(std::clamp(row, 1, 25));
  if (P().DoubleHeight && upward) CursorUp(may_scroll);
  if (P().DoubleWidth && dc.col < videotex::page.ColumnCount) {
    double_width_pair = true;
    if (graphics.GraphicsDriver == kDriverEga) {
      DrawGlyph(ch);  // both halves at once
      ++dc.col;
      ++saved.col;
    } else {
      renderer.RightHalf = false;
      DrawGlyph(ch);
      ++dc.col;
      ++saved.col;
      renderer.RightHalf = true;
      DrawGlyph(ch);
    }
    double_width_pair = false;
  } else if (mosaic) {
    if (upward) P().DoubleHeight = 0;
    P().DoubleWidth = 0;
    DrawGlyph(MapMosaic(ch));
  } else {
    DrawGlyph(ch);
  }
  dc = saved;
}

void DrawGlyph(uint8_t font_position) {
  if (!tables_built) BuildTables();
  switch (graphics.GraphicsDriver) {
    case kDriverCga:
      DrawCga(font_position);
      break;
    case kDriverEga:
      DrawEga(font_position);
      break;
    case kDriverHercules:
      DrawHercules(font_position);
      break;
    default:
      break;  // no backend for this adapter
  }
}

uint8_t MapMosaic(uint8_t ch) {
  const bool sep = P().Separated;
  if (ch >= 32 && ch <= 63) return uint8_t(ch + (sep ? 160 : 96));
  if (ch >= 96 && ch <= 127) return uint8_t(ch + (sep ? 128 : 64));
  return ch;
}

void SetCellForeground(uint8_t colour) {
  P().Foreground = colour;
  if (colour <= 7) {
    renderer.fg_plane0 = kPatterns[colour][0];
    renderer.fg_plane1 = kPatterns[colour][1];
  }
}

void SetCellBackground(uint8_t colour) {
  P().Background = colour;
  if (colour <= 7) {
    renderer.bg_plane0 = kPatterns[colour][0];
    renderer.bg_plane1 = kPatterns[colour][1];
  }
}

void SetDoubleHeight() {
  P().DoubleHeight = 1;
  P().DoubleWidth = 0;
  if (videotex::page.ColumnCount == 40) P().NarrowCells = 0;
}

void SetNormalSize() {
  P().DoubleHeight = 0;
  P().DoubleWidth = 0;
  if (videotex::page.ColumnCount == 40) P().NarrowCells = 0;
}

void SetNarrowCells() {
  P().NarrowCells = 1;
  P().DoubleHeight = 0;
  P().DoubleWidth = 0;
}

void SetCursor(int col, int row) {
  videotex::page.DrawCursor = {int16_t(col), int16_t(row)};
}

void GetCursor(int& col, int& row) {
  col = videotex::page.DrawCursor.col;
  row = videotex::page.DrawCursor.row;
}

void CursorUp(bool may_scroll) {
  auto& dc = videotex::page.DrawCursor;
  if (may_scroll && dc.row == 1) {
    ScrollPage(false);
    return;
  }
  --dc.row;
  if (dc.row <= 0) dc.row = 24;
}

void CursorDown(bool may_scroll) {
  auto& dc = videotex::page.DrawCursor;
  if (may_scroll && dc.row == 24) {
    ScrollPage(true);
    return;
  }
  ++dc.row;
  if (dc.row >= 25) dc.row = 1;
}

void CursorLeft(bool may_scroll) {
  auto& dc = videotex::page.DrawCursor;
  if (dc.col > 1) {
    --dc.col;
  } else {
    dc.col = videotex::page.ColumnCount;
    CursorUp(may_scroll);
  }
}

void CursorRight(bool may_scroll, bool teletel) {
  auto& dc = videotex::page.DrawCursor;
  if (dc.col < videotex::page.ColumnCount) {
    ++dc.col;
    return;
  }
  dc.col = 1;
  CursorDown(may_scroll);
  if (teletel && P().DoubleHeight) {
    CursorDown(may_scroll);
    if (dc.row == 24) CursorDown(may_scroll);
  }
}

void ScrollPage(bool up) {
  auto& pg = videotex::page;
  if (up) {
    for (int r = 1; r < 24; ++r) {
      MoveStoreRow(r + 1, r);
      std::copy(pg.ConcealZones[r + 1], pg.ConcealZones[r + 1] + 4, pg.ConcealZones[r]);
    }
    BlankStoreRow(24);
    FreeConcealSlots(24);
  } else {
    for (int r = 24; r > 1; --r) {
      MoveStoreRow(r - 1, r);
      std::copy(pg.ConcealZones[r - 1], pg.ConcealZones[r - 1] + 4, pg.ConcealZones[r]);
    }
    BlankStoreRow(1);
    FreeConcealSlots(1);
  }
  MoveScreenRows(1, 24, up);
}

void InsertRow(int row) {
  if (row < 1) row = 1;
  if (row > 24) return;  // the status row never moves
  for (int r = 24; r > row; --r) MoveStoreRow(r - 1, r);
  BlankStoreRow(row);
  MoveScreenRows(row, 24, false);
}

void DeleteRow(int row) {
  if (row < 1) row = 1;
  if (row > 24) return;
  for (int r = row; r < 24; ++r) MoveStoreRow(r + 1, r);
  BlankStoreRow(24);
  MoveScreenRows(row, 24, true);
}

void ClearScreen() {
  // A screen cleared before and not written since is still clear: a page that starts with a
  // clear code right after the terminal cleared, or a stream of clear codes, clears once.
  // (Every clear writes only zeros, so leaving a repeated one out changes nothing.)
  const bool still_clear = platform::VideoWriteCount() == clear_state.writes &&
                           graphics.GraphicsDriver == clear_state.driver &&
                           graphics.TwoPlaneMode == clear_state.two_planes;
  switch (graphics.GraphicsDriver) {
    case kDriverCga:
      if (still_clear) break;
      platform::Fill(kCgaSeg, 0, 0, 16384);
      if (graphics.TwoPlaneMode) platform::Fill(kCgaPlane1Seg, 0, 0, 16384);
      break;
    case kDriverEga:
      SetControllerDefaults();
      platform::PortOut(kSeqIndex, 2);  // map mask: all four planes
      platform::PortOut(kSeqData, 0x0F);
      if (!still_clear) platform::Fill(kEgaSeg, 0, 0, 65535);
      SetWriteMode2();
      break;
    default:
      if (!still_clear) platform::Fill(kHercSeg, 0, 0, 32768);
      break;
  }
  clear_state = {platform::VideoWriteCount(), graphics.GraphicsDriver, graphics.TwoPlaneMode};
}

void ClearPageCells() {
  auto& pg = videotex::page;
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      pg.Char(c, r) = 0;
      pg.Attr(c, r) = kBlankAttr;
      pg.Colour(c, r) = kBlankColour;
    }
    FreeConcealSlots(r);
  }
}

uint8_t ReadCell(int col, int row, bool teletel) {
  auto& pg = videotex::page;
  auto& pen = P();
  const uint16_t a = pg.Attr(col, row);
  if (!teletel) {
    pen.Foreground = uint8_t(a & 0x0F);
    pen.Background = uint8_t((a >> 4) & 0x0F);
    pen.Concealed = (a >> 8) & 1;
    pen.DoubleHeight = (a >> 9) & 1;
    pen.Mosaic = (a >> 10) & 1;
    pen.Separated = (a >> 11) & 1;
  } else {
    pen.Separated = a & 1;
    pen.Mosaic = (a >> 2) & 1;
    pen.DoubleWidth = (a >> 3) & 1;
    pen.DoubleHeight = (a >> 4) & 1;
    pen.Flashing = (a >> 5) & 1;
    pen.Concealed = (a >> 6) & 1;
    pen.Underline = (a >> 7) & 1;
    pen.Inverse = (a >> 8) & 1;
    const uint8_t colour = pg.Colour(col, row);
    pen.Foreground = colour & 0x0F;
    pen.Background = colour >> 4;
  }
  return pg.Char(col, row);
}

void ResetDrawState() {
  SetNormalSize();
  auto& pen = P();
  pen.Separated = pen.Concealed = pen.Flashing = pen.Mosaic = pen.Underline = 0;
  SetCellForeground(videotex::page.Palette[7]);
  SetCellBackground(videotex::page.Palette[0]);
}

}  // namespace display
