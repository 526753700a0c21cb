// Télétel cells in the page store: writing a cell from the pen (double height and width, the
// delimiter marks kept), clearing to the end of a row, redrawing cells and rectangles from the
// store, the flash and cursor ticks of a Télétel page, the zone marks and the flash zone table
// the decoder keeps per character, and the reset of the page tables.
#pragma once

#include <cstdint>

namespace display {

// Bits of the Télétel attribute word. Bits 0-8 come from the pen at every write; bits 9-15
// are the delimiter marks, kept by a write and changed only by the delimiter operations.
namespace tattr {
constexpr uint16_t kSeparated = 0x0001, kHold = 0x0002, kMosaic = 0x0004, kDoubleWidth = 0x0008,
                   kDoubleHeight = 0x0010, kFlashing = 0x0020, kConcealed = 0x0040,
                   kUnderline = 0x0080, kInverse = 0x0100, kConcealStart = 0x0200,
                   kSpaceDelimiter = 0x0800, kDelimiter = 0x1000;
constexpr uint16_t kPenBits = 0x01FF;
constexpr uint16_t kEmpty = 0x1000;  // an empty cell: character 0, colour byte 0Fh
constexpr uint8_t kEmptyColour = 0x0F;
}  // namespace tattr

struct TeletelCellState {
  // While set, StoreCell does nothing: the redraws and ticks draw without writing back.
  bool StoreSuspended = false;
  // A flash zone has been recorded since the flash table was last emptied.
  bool FlashZonesPresent = false;
};
extern TeletelCellState teletel_cells;

// Writes cell (col, row) from the pen: the character, the pen's attribute bits (delimiter
// marks kept) and its colours; a double-height character also fills the cell above (character
// 0), a double-width one the cell to its right; overwriting the upper half of a double-height
// character empties the cell below it. A double-height character in row 1 is stored at normal
// height (there is no row above it on the page).
void StoreCell(uint8_t ch, int col, int row);
// Blanks the row of DrawCursor from its column to the end of the row, screen and store.
void ClearToRowEnd();
// The same for columns first to last of that row.
void ClearRowCells(int first, int last);
// Redraws the rectangle (col1, row1) - (col2, row2) of the page from the store.
void TeletelRedraw(int col1, int row1, int col2, int row2);
// Redraws one cell from the store (an empty cell as a blank in its colours).
void RedrawStoredCell(int col, int row);
// Redraws the service row (shown in screen row 25) from the store.
void RedrawServiceRow();
void TeletelFlashTick();
void TeletelCursorTick();
// Character 0 in every cell, the delimiter attribute, free conceal slots, an empty flash table.
void ResetPageTables();

// Zone marks and the cells' attribute tests.
void ReleaseConcealSlot(int col, int row);
void AddConcealSlot(int col, int row);
bool RowHasConcealment(int row);
void SetDelimiter(int col, int row);  // bit 12, and the cell above under double height
void ClearDelimiter(int col, int row);
bool IsDelimiterBit(int col, int row);
void SetConcealStart(int col, int row);
void ClearConcealStart(int col, int row);
bool IsConcealStart(int col, int row);
void SetSpaceDelimiter(int col, int row);
void ClearSpaceDelimiter(int col, int row);
bool IsSpaceDelimiter(int col, int row);
bool IsDelimiter(int col, int row);  // bit 9, 11 or 12
void ClearDelimiterMarks();          // bits 12, 9 and 11 at DrawCursor
bool CellHas(int col, int row, uint16_t bit);
void EmptyCell(int col, int row);
// Whether (col, row) is the right half of a double-width character whose left half stands in
// col - 1 (the two cells hold the same character, attributes and colours).
bool IsWidthTwin(int col, int row);

// The flash zone table: runs of flashing cells, one row each.
void ClearFlashZones();
// Records that cells col .. col + width - 1 of row flash, joining a zone they touch.
void NoteFlashingCell(int col, int row, int width);
// The zone table made again from the flashing cells of the page.
void RebuildFlashZones();
// After rows of the page moved (scrolling, rows inserted or deleted): the flash zones made
// again, and a double-height character that came into row 1 kept at normal height.
void AfterRowsMoved();

// Cursor moves with the decoder's scroll setting.
void CursorUpPaged();
void CursorDownPaged();
void CursorLeftPaged();
void CursorRightPaged();
// After a character: at the last column the zone attributes end with the row; then right.
void AdvanceAfterChar();
// Background black (unless mosaic), underline and concealment off: what a row end does.
void EndOfRowReset();

}  // namespace display
