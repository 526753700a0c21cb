#include "display/cell_renderer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display_fixture.h"

namespace display::testing {
namespace {

using videotex::page;

class RendererTest : public DisplayTest {
 protected:
  // Puts a glyph of known rows at font position pos (14-row layout unless cga).
  static void SetGlyph(int pos, std::initializer_list<uint16_t> rows, bool cga = false) {
    const int size = cga ? 16 : 28;
    std::memset(FontBuffer + pos * size, 0, size_t(size));
    int r = 0;
    for (uint16_t v : rows) {
      FontBuffer[pos * size + 2 * r] = uint8_t(v >> 8);
      FontBuffer[pos * size + 2 * r + 1] = uint8_t(v);
      ++r;
    }
  }
  static uint8_t Herc(int y, int x) { return platform::Read8(0xB000, uint16_t(HercLine(y) + x)); }
  static uint8_t Cga(int y, int x, bool plane1 = false) {
    return platform::Read8(plane1 ? 0xBC00 : 0xB800, uint16_t(CgaLine(y) + x));
  }
};

TEST_F(RendererTest, MapMosaicByRangeAndSeparation) {
  struct Case {
    uint8_t code, contiguous, separated;
  } cases[] = {{32, 128, 192}, {63, 159, 223}, {96, 160, 224}, {127, 191, 255},
               {64, 64, 64},   {95, 95, 95},   {31, 31, 31},   {200, 200, 200}};
  for (const Case& c : cases) {
    Pen().Separated = 0;
    EXPECT_EQ(MapMosaic(c.code), c.contiguous) << int(c.code);
    Pen().Separated = 1;
    EXPECT_EQ(MapMosaic(c.code), c.separated) << int(c.code);
  }
}

TEST_F(RendererTest, CursorMovesWrapOrScroll) {
  page.ColumnCount = 40;
  SetCursor(5, 1);
  CursorUp(false);
  EXPECT_EQ(page.DrawCursor.row, 24);
  CursorDown(false);
  EXPECT_EQ(page.DrawCursor.row, 1);
  SetCursor(5, 24);
  CursorDown(false);
  EXPECT_EQ(page.DrawCursor.row, 1);
  SetCursor(1, 7);
  CursorLeft(false);
  EXPECT_EQ(page.DrawCursor.col, 40);
  EXPECT_EQ(page.DrawCursor.row, 6);

  // With scrolling allowed the page moves and the row stays.
  UseDriver(kDriverHercules);
  page.Char(3, 2) = 'Q';
  SetCursor(3, 24);
  CursorDown(true);
  EXPECT_EQ(page.DrawCursor.row, 24);
  EXPECT_EQ(page.Char(3, 1), 'Q');
  SetCursor(3, 1);
  CursorUp(true);
  EXPECT_EQ(page.DrawCursor.row, 1);
  EXPECT_EQ(page.Char(3, 2), 'Q');
}

TEST_F(RendererTest, CursorRightOnTeletelDoubleHeightSkipsRows) {
  page.ColumnCount = 40;
  Pen().DoubleHeight = 1;
  SetCursor(40, 5);
  CursorRight(false, true);
  EXPECT_EQ(page.DrawCursor.col, 1);
  EXPECT_EQ(page.DrawCursor.row, 7);
  SetCursor(40, 22);  // the second step lands on row 24: one more
  CursorRight(false, true);
  EXPECT_EQ(page.DrawCursor.row, 1);
  SetCursor(40, 5);  // not on Prestel pages
  CursorRight(false, false);
  EXPECT_EQ(page.DrawCursor.row, 6);
  SetCursor(12, 5);  // inside the row only the column moves
  CursorRight(false, true);
  EXPECT_EQ(page.DrawCursor.col, 13);
  EXPECT_EQ(page.DrawCursor.row, 5);
}

TEST_F(RendererTest, CgaWritesMaskedPatternsPerPlane) {
  UseDriver(kDriverCga);
  SetGlyph(0x41, {0xF00F, 0x0FF0}, true);
  SetCellForeground(7);  // FFFFh
  SetCellBackground(4);  // AAAAh
  PutCell(0x41, 1, 1, false, false, false);
  // (F00F and FFFF) or (0FF0 and AAAA) = FAAFh, first byte at the lower address.
  EXPECT_EQ(Cga(0, 0), 0xFA);
  EXPECT_EQ(Cga(0, 1), 0xAF);
  // Second glyph row on scanline 1, in the second interleave bank: (0FF0) or (F00F and AAAA).
  EXPECT_EQ(Cga(1, 0), 0xAF);
  EXPECT_EQ(Cga(1, 1), 0xFA);
  EXPECT_EQ(Cga(2, 0), 0xAA);  // an empty glyph row is background

  // Narrow cell: the second bit of each pair, one byte at column - 1.
  SetNarrowCells();
  PutCell(0x41, 3, 1, false, false, false);
  EXPECT_EQ(Cga(0, 2), 0xC3 | (0x3C & 0xAA));

  // Two-plane mode writes the same mask into plane 1 with the plane-1 patterns.
  UseDriver(kDriverCga, true);
  SetGlyph(0x41, {0xF00F}, true);
  SetCellForeground(6);  // FFFFh / 5555h
  SetCellBackground(1);  // 0000h / AAAAh
  PutCell(0x41, 2, 2, false, false, false);
  EXPECT_EQ(Cga(8, 2), 0xF0);
  EXPECT_EQ(Cga(8, 3), 0x0F);
  EXPECT_EQ(Cga(8, 2, true), 0x5A);  // (F00F and 5555) or (0FF0 and AAAA) = 5AA5h
  EXPECT_EQ(Cga(8, 3, true), 0xA5);

  // An index above 7 leaves the patterns as they were.
  const RendererState before = renderer;
  SetCellForeground(9);
  EXPECT_EQ(renderer.fg_plane0, before.fg_plane0);
  EXPECT_EQ(Pen().Foreground, 9);
}

TEST_F(RendererTest, HerculesColourRules) {
  UseDriver(kDriverHercules);
  SetGlyph(0x41, {0xF0F0});
  struct Case {
    uint8_t fg, bg;
    bool inverse;
    uint8_t expected;
  } cases[] = {
      {15, 0, false, 0xF0},  // white on black: lit on black
      {14, 1, false, 0x0F},  // yellow on blue: dark text on a lit cell
      {0, 0, false, 0x00},   // black on black: nothing lit
      {5, 5, false, 0x0F},   // equal, not black: the character dark on lit
      {0, 15, false, 0x0F},  // black on white
      {15, 0, true, 0x0F},   // inverse swaps the pair
  };
  for (const Case& c : cases) {
    SetCellForeground(c.fg);
    SetCellBackground(c.bg);
    Pen().Inverse = c.inverse;
    PutCell(0x41, 1, 1, false, false, false);
    EXPECT_EQ(Herc(0, 0), c.expected) << int(c.fg) << "/" << int(c.bg);
    EXPECT_EQ(Herc(0, 1), c.expected) << int(c.fg) << "/" << int(c.bg);
  }
}

TEST_F(RendererTest, DoubleWidthCoversTwoColumnsAndMovesTheCursorOn) {
  UseDriver(kDriverHercules);
  SetGlyph(0x41, {0x8001});
  page.ColumnCount = 40;
  Pen().DoubleWidth = 1;
  SetCursor(3, 3);
  PutCell(0x41, 10, 5, false, false, false);
  const int y = 4 * 14;
  // Column 10: first byte 80h doubled; column 11: second byte 01h doubled.
  EXPECT_EQ(Herc(y, 18), 0xC0);
  EXPECT_EQ(Herc(y, 19), 0x00);
  EXPECT_EQ(Herc(y, 20), 0x00);
  EXPECT_EQ(Herc(y, 21), 0x03);
  EXPECT_EQ(page.DrawCursor.col, 4);
  EXPECT_EQ(page.DrawCursor.row, 3);

  // In the last column a double-width glyph has no room: its left half is drawn, clipped.
  PutCell(0x41, 40, 5, false, false, false);
  EXPECT_EQ(Herc(y, 78), 0xC0);
  EXPECT_EQ(page.DrawCursor.col, 4);
}

TEST_F(RendererTest, UpwardDoubleHeightDrawsOverTheRowAbove) {
  UseDriver(kDriverHercules);
  SetGlyph(0x41, {0xFFFF, 0x0000, 0xFFFF});
  SetDoubleHeight();
  SetCursor(7, 9);
  PutCell(0x41, 2, 5, false, true, false);
  const int top = 3 * 14;  // row 4
  EXPECT_EQ(Herc(top, 2), 0xFF);
  EXPECT_EQ(Herc(top + 1, 2), 0xFF);
  EXPECT_EQ(Herc(top + 2, 2), 0x00);
  EXPECT_EQ(Herc(top + 4, 2), 0xFF);
  EXPECT_EQ(page.DrawCursor.col, 7);
  EXPECT_EQ(page.DrawCursor.row, 9);
  EXPECT_EQ(Pen().DoubleHeight, 1);
}

TEST_F(RendererTest, MosaicTurnsSizesOff) {
  UseDriver(kDriverHercules);
  page.ColumnCount = 40;
  Pen().DoubleWidth = 1;
  Pen().DoubleHeight = 1;
  PutCell(0x7F, 40, 5, true, true, false);
  EXPECT_EQ(Pen().DoubleWidth, 0);
  EXPECT_EQ(Pen().DoubleHeight, 0);
  // Without upward, double height stays (Prestel double-height mosaics).
  Pen().DoubleWidth = 1;
  Pen().DoubleHeight = 1;
  PutCell(0x7F, 40, 5, true, false, false);
  EXPECT_EQ(Pen().DoubleWidth, 0);
  EXPECT_EQ(Pen().DoubleHeight, 1);
  // The full contiguous block was drawn: all of both scanlines of the first glyph row.
  EXPECT_EQ(Herc(4 * 14, 78), 0xFF);
  EXPECT_EQ(Herc(4 * 14 + 27, 79), 0xFF);
}

TEST_F(RendererTest, UnderlineMakesTheBottomRowSolid) {
  UseDriver(kDriverHercules);
  SetGlyph(0x41, {});
  SetCellForeground(15);
  SetCellBackground(0);
  Pen().Underline = 1;
  PutCell(0x41, 1, 1, false, false, false);
  EXPECT_EQ(Herc(12, 0), 0x00);
  EXPECT_EQ(Herc(13, 0), 0xFF);
  EXPECT_EQ(Herc(13, 1), 0xFF);
  SetDoubleHeight();
  PutCell(0x41, 1, 3, false, false, false);
  const int y = 2 * 14;
  EXPECT_EQ(Herc(y + 25, 0), 0x00);
  EXPECT_EQ(Herc(y + 26, 0), 0xFF);
  EXPECT_EQ(Herc(y + 27, 0), 0xFF);
}

TEST_F(RendererTest, CellsOutsideTheScreenAreNotWritten) {
  UseDriver(kDriverCga);
  SetCellBackground(7);
  platform::Fill(0xB800, 0, 0x11, 16384);
  // Column 81 of a wide page would spill into the next scanline; it is not drawn.
  PutCell(0x41, 81, 1, false, false, false);
  EXPECT_EQ(platform::Read8(0xB800, 160), 0x11);
  // Double height in row 25 stops at the last scanline: the unused bytes after it stay.
  SetDoubleHeight();
  PutCell(0x41, 1, 25, false, false, false);
  EXPECT_EQ(platform::Read8(0xB800, CgaLine(199)), 0xFF);
  EXPECT_EQ(platform::Read8(0xB800, 8000), 0x11);
  EXPECT_EQ(platform::Read8(0xB800, 8192 + 8000), 0x11);
}

TEST_F(RendererTest, ReadCellLoadsThePenFromEitherLayout) {
  page.Attr(4, 6) = 0x1F4A;  // fg 10, bg 4, concealed, double height, mosaic, separated, hold
  page.Char(4, 6) = 'Z';
  SetCursor(2, 2);
  Pen().NarrowCells = 1;
  EXPECT_EQ(ReadCell(4, 6, false), 'Z');
  EXPECT_EQ(Pen().Foreground, 10);
  EXPECT_EQ(Pen().Background, 4);
  EXPECT_EQ(Pen().Concealed, 1);
  EXPECT_EQ(Pen().DoubleHeight, 1);
  EXPECT_EQ(Pen().Mosaic, 1);
  EXPECT_EQ(Pen().Separated, 1);
  EXPECT_EQ(Pen().Held, 0);
  EXPECT_EQ(page.DrawCursor.col, 2);
  EXPECT_EQ(Pen().NarrowCells, 1);

  page.Attr(5, 6) = 0x01FD;  // every Télétel pen bit but bit 1 (hold)
  page.Colour(5, 6) = 0x5A;
  page.Char(5, 6) = 4;
  ResetDrawState();
  EXPECT_EQ(ReadCell(5, 6, true), 4);
  EXPECT_EQ(Pen().Foreground, 0x0A);
  EXPECT_EQ(Pen().Background, 0x05);
  for (uint8_t flag : {Pen().Separated, Pen().Mosaic, Pen().DoubleWidth, Pen().DoubleHeight,
                       Pen().Flashing, Pen().Concealed, Pen().Underline, Pen().Inverse})
    EXPECT_EQ(flag, 1);
  EXPECT_EQ(Pen().Held, 0);
}

// Marks every text row of the Hercules or CGA screen with its row number, and every cell of
// the store with its row, so that moves can be followed.
class RowOperationsTest : public RendererTest {
 protected:
  void Mark() {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 81; ++c) {
        page.Char(c, r) = uint8_t('A' + r);
        page.Attr(c, r) = uint16_t(r);
        page.Colour(c, r) = uint8_t(r);
      }
      for (auto& s : page.ConcealZones[r]) s = uint8_t(r);
    }
    if (graphics.GraphicsDriver == kDriverHercules) {
      for (int y = 0; y < 350; ++y) platform::Fill(0xB000, HercLine(y), uint8_t(y / 14 + 1), 90);
    } else {
      for (int y = 0; y < 200; ++y) {
        platform::Fill(0xB800, CgaLine(y), uint8_t(y / 8 + 1), 80);
        platform::Fill(0xBC00, CgaLine(y), uint8_t(0x80 + y / 8 + 1), 80);
      }
    }
  }
  // The row number the screen shows in text row r (0 for a blanked row).
  int ScreenRow(int r) {
    if (graphics.GraphicsDriver == kDriverHercules) {
      const int v = Herc((r - 1) * 14, 5);
      for (int s = 1; s < 14; ++s) EXPECT_EQ(Herc((r - 1) * 14 + s, 5), v) << "row " << r;
      return v;
    }
    const int v = Cga((r - 1) * 8, 5);
    for (int s = 1; s < 8; ++s) EXPECT_EQ(Cga((r - 1) * 8 + s, 5), v) << "row " << r;
    if (graphics.TwoPlaneMode) {
      EXPECT_EQ(Cga((r - 1) * 8 + 3, 7, true), v ? 0x80 + v : 0);
    }
    return v;
  }
  int StoreRow(int r) {
    if (page.Char(1, r) == 0x20) {
      EXPECT_EQ(page.Attr(page.ColumnCount, r), 0x1000);
      EXPECT_EQ(page.Colour(page.ColumnCount, r), 0x0F);
      return 0;
    }
    EXPECT_EQ(page.Char(page.ColumnCount, r), page.Char(1, r));
    return page.Char(1, r) - 'A';
  }
  void ExpectRows(std::initializer_list<std::pair<int, int>> rows) {
    for (auto [r, from] : rows) {
      EXPECT_EQ(StoreRow(r), from) << "store row " << r;
      EXPECT_EQ(ScreenRow(r), from) << "screen row " << r;
    }
  }
};

TEST_F(RowOperationsTest, ScrollInsertDeleteOnHerculesAndCga) {
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 0) UseDriver(kDriverHercules);
    if (variant == 1) UseDriver(kDriverCga);
    if (variant == 2) UseDriver(kDriverCga, true);
    SCOPED_TRACE(variant);
    page.ColumnCount = 40;

    Mark();
    ScrollPage(true);
    ExpectRows({{1, 2}, {12, 13}, {23, 24}, {24, 0}, {25, 25}});
    EXPECT_EQ(page.ConcealZones[1][0], 2);
    EXPECT_EQ(page.ConcealZones[24][3], 41);  // freed
    EXPECT_EQ(page.Char(41, 1), 'A' + 1);     // columns past ColumnCount do not move

    Mark();
    ScrollPage(false);
    ExpectRows({{1, 0}, {2, 1}, {24, 23}, {25, 25}});
    EXPECT_EQ(page.ConcealZones[2][0], 1);
    EXPECT_EQ(page.ConcealZones[1][0], 41);

    Mark();
    InsertRow(5);
    ExpectRows({{4, 4}, {5, 0}, {6, 5}, {24, 23}, {25, 25}});
    EXPECT_EQ(page.ConcealZones[6][0], 6);  // insertion leaves the slots alone

    Mark();
    DeleteRow(5);
    ExpectRows({{4, 4}, {5, 6}, {23, 24}, {24, 0}, {25, 25}});

    Mark();
    InsertRow(24);
    ExpectRows({{23, 23}, {24, 0}, {25, 25}});
    Mark();
    DeleteRow(24);
    ExpectRows({{23, 23}, {24, 0}, {25, 25}});
    Mark();
    InsertRow(25);  // the status row never moves
    DeleteRow(25);
    ExpectRows({{24, 24}, {25, 25}});
  }
}

TEST_F(RendererTest, ClearScreenKeepsTheStoreAndClearPageCellsUsesZero) {
  UseDriver(kDriverCga, true);
  page.Char(3, 3) = 'K';
  page.Attr(3, 3) = 0x0123;
  platform::Fill(0xB800, 0, 0x55, 16384);
  platform::Fill(0xBC00, 0, 0x55, 16384);
  ClearScreen();
  EXPECT_EQ(platform::Read8(0xB800, 100), 0);
  EXPECT_EQ(platform::Read8(0xBC00, 16383), 0);
  EXPECT_EQ(page.Char(3, 3), 'K');
  EXPECT_EQ(page.Attr(3, 3), 0x0123);

  UseDriver(kDriverHercules);
  platform::Fill(0xB000, 0, 0x55, 32768);
  ClearScreen();
  EXPECT_EQ(platform::Read8(0xB000, 32767), 0);

  page.ColumnCount = 40;
  page.Char(80, 24) = 'x';
  ClearPageCells();
  EXPECT_EQ(page.Char(80, 24), 0);
  EXPECT_EQ(page.Attr(80, 24), 0x1000);
  EXPECT_EQ(page.Colour(1, 1), 0x0F);
  EXPECT_EQ(page.ConcealZones[7][2], 41);
}

TEST_F(RendererTest, ResetDrawStateAndInitRenderer) {
  UseDriver(kDriverHercules);
  Pen().Inverse = 1;
  Pen().Mosaic = Pen().Underline = Pen().Separated = Pen().DoubleHeight = 1;
  ResetDrawState();
  EXPECT_EQ(Pen().Foreground, 15);
  EXPECT_EQ(Pen().Background, 0);
  EXPECT_EQ(Pen().Mosaic + Pen().Underline + Pen().Separated + Pen().DoubleHeight, 0);
  EXPECT_EQ(Pen().Inverse, 1);  // not touched

  InitRenderer();
  EXPECT_EQ(graphics.GraphicsDriver, kDriverEga);
  EXPECT_FALSE(graphics.TwoPlaneMode);
  EXPECT_EQ(page.ColumnCount, 40);
  EXPECT_EQ(page.Palette[3], 7);          // the plain CGA values
  EXPECT_EQ(renderer.fg_plane0, 0xFFFF);  // white through the pattern table
}

}  // namespace
}  // namespace display::testing
