// The memory of the Videotex page being shown: a character, an attribute word and a colour byte
// per cell, per-row tables for concealment, double height and lazy redraw, the flash zones, the
// cursors and the pen. One instance, shared by the decoders, the renderer, the printer and the
// diagnostics. Cells are (column, row) from 1, stored column-major: (c, r) is element
// (c - 1) * 25 + (r - 1).
#pragma once

#include <cstdint>

namespace videotex {

constexpr int kStoreColumns = 81;
constexpr int kStoreRows = 25;
constexpr int kCellCount = kStoreColumns * kStoreRows;
constexpr int kMaxFlashZones = 45;

// Index of cell (col, row) in the per-cell arrays. Out-of-range positions are clamped into the
// arrays, so a position a service pushes past the page can never reach outside them.
constexpr int CellIndex(int col, int row) {
  if (col < 1) col = 1;
  if (col > kStoreColumns) col = kStoreColumns;
  if (row < 1) row = 1;
  if (row > kStoreRows) row = kStoreRows;
  return (col - 1) * kStoreRows + (row - 1);
}

struct Cursor {
  int16_t col = 1, row = 1;
};

struct Pen {
  uint8_t Foreground = 7, Background = 0;  // device colour numbers (entries of Palette)
  uint8_t Mosaic = 0, Separated = 0, Held = 0, Concealed = 0, Underline = 0, Inverse = 0,
          Flashing = 0, DoubleHeight = 0, DoubleWidth = 0, NarrowCells = 0;
  uint8_t HeldChar = 0x20;
};

struct PageStore {
  uint8_t CellChars[kCellCount];
  uint16_t CellAttrs[kCellCount];
  uint8_t CellColours[kCellCount];
  uint8_t ConcealZones[kStoreRows + 1][4];    // [row][slot], rows 1..24 used
  uint16_t DoubleHeightMark[kStoreRows + 1];  // rows 1..25
  uint8_t RowDirty[kStoreRows + 1];           // rows 1..25

  uint16_t FlashZoneCount = 0;
  uint16_t FlashZoneStartRow[kMaxFlashZones + 1];  // entries 1..45
  uint16_t FlashZoneEndRow[kMaxFlashZones + 1];
  uint16_t FlashFirstColumn[kMaxFlashZones + 1];  // indexed by row
  uint16_t FlashLastColumn[kMaxFlashZones + 1];
  // The columns of zone i itself (entries 1..45), so that several zones in one row each
  // flash over their own cells. Written by the Prestel decoder.
  uint16_t FlashZoneFirstColumn[kMaxFlashZones + 1];
  uint16_t FlashZoneLastColumn[kMaxFlashZones + 1];
  uint8_t FlashPhase = 0;
  uint8_t FlashRedrawing = 0;

  int16_t ColumnCount = 40;
  Cursor DrawCursor;
  Cursor PrestelCursor;
  Pen pen;
  uint8_t Palette[8] = {0, 4, 2, 7, 4, 4, 2, 7};  // black red green yellow blue magenta cyan white

  uint8_t& Char(int col, int row) { return CellChars[CellIndex(col, row)]; }
  uint16_t& Attr(int col, int row) { return CellAttrs[CellIndex(col, row)]; }
  uint8_t& Colour(int col, int row) { return CellColours[CellIndex(col, row)]; }
};

extern PageStore page;

// Videotex colour numbers (0 black .. 7 white) to device colours.
inline uint8_t PaletteColour(int videotex_colour) {
  return page.Palette[videotex_colour & 7];
}

void ClearPage();  // the Prestel clear; see the decoders for the Télétel one

}  // namespace videotex
