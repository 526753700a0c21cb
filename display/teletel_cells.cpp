// implementation of `teletel_cells.h`.
#include "display/teletel_cells.h"

#include <algorithm>

#include "display/cell_renderer.h"
#include "display/pen_stack.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"
#include "videotex/terminal_state.h"

namespace display {

// Keeps a Télétel page as character, attribute and colour cells and repaints the screen from them.
// StoreCell turns the shared pen into cell contents. The redraws and ticks go the other way: they
// load the pen from a cell, draw with it, and put the pen and cursor back through Save and
// Restore, with StoreSuspended set so that drawing cannot write into the store. Flashing cells are
// also kept as column runs in a zone table, which the flash tick walks and which is rebuilt from
// the cells after rows move. Cursor moves note whether they will scroll before moving, because the
// move changes the position being tested.
TeletelCellState teletel_cells;

namespace {

using videotex::page;

videotex::Pen& P() {
  return page.pen;
}

int Columns() {
  return std::clamp<int>(page.ColumnCount, 1, 80);
}

// The limit is the store's width, not the page's current column count, and row 25, the service
// row, is outside it.
bool OnPage(int col, int row) {
  return col >= 1 && col <= videotex::kStoreColumns && row >= 1 && row <= 24;
}

// Hold is not among these bits although kPenBits covers it, so StoreCell leaves bit 1 clear in
// each cell it writes.
uint16_t PenBits() {
  const videotex::Pen& p = P();
  return uint16_t((p.Separated ? tattr::kSeparated : 0) | (p.Mosaic ? tattr::kMosaic : 0) |
                  (p.DoubleWidth ? tattr::kDoubleWidth : 0) |
                  (p.DoubleHeight ? tattr::kDoubleHeight : 0) |
                  (p.Flashing ? tattr::kFlashing : 0) | (p.Concealed ? tattr::kConcealed : 0) |
                  (p.Underline ? tattr::kUnderline : 0) | (p.Inverse ? tattr::kInverse : 0));
}

// Compares the whole attribute word, delimiter marks included, so two cells that differ only in a
// mark do not count as the halves of one character.
bool SameCell(int a, int b, int row) {
  return page.Char(a, row) == page.Char(b, row) && page.Attr(a, row) == page.Attr(b, row) &&
         page.Colour(a, row) == page.Colour(b, row);
}

// Everything a redraw or a tick changes of the drawing state, put back afterwards.
struct SavedDrawing {
  videotex::Pen pen;
  videotex::Cursor cursor;
  bool suspended;
};

// Copies the pen before NarrowCells is changed, so Restore brings the old value back. The previous
// StoreSuspended is kept too, rather than assumed false, so a redraw inside another one does not
// switch storing on again too early.
SavedDrawing Save() {
  SavedDrawing s{P(), page.DrawCursor, teletel_cells.StoreSuspended};
  teletel_cells.StoreSuspended = true;
  if (page.ColumnCount <= 40) P().NarrowCells = 0;
  return s;
}

void Restore(const SavedDrawing& s) {
  P() = s.pen;
  page.DrawCursor = s.cursor;
  SetCellForeground(s.pen.Foreground);
  SetCellBackground(s.pen.Background);
  teletel_cells.StoreSuspended = s.suspended;
}

bool ConcealedShown() {
  return videotex::teletel.Unmasked;
}

// A cell drawn invisible: a blank of the cell's size in one colour. A glyph drawn in its
// background colour would still show on Hercules, which shows equal colours inverted.
void DrawBlank(int col, int row, uint8_t colour) {
  P().Inverse = 0;
  P().Underline = 0;
  SetCellForeground(colour);
  SetCellBackground(colour);
  PutCell(0x20, col, row, false, true, false);
}

// The pen loaded from cell (col, row) as a redraw draws it; returns the character.
uint8_t LoadCell(int col, int row) {
  const uint8_t ch = ReadCell(col, row, true);
  videotex::Pen& p = P();
  // A double-height character has its upper half in the row above; row 1 has none.
  if (row <= 1) p.DoubleHeight = 0;
  // The right half would fall outside the page: on a 40-column page a double-width character in
  // column 40 is drawn at normal width.
  if (col >= Columns()) p.DoubleWidth = 0;
  // Off during a flash tick, which draws both phases itself as steady cells. FlashRedrawing
  // therefore has to be set before the first cell is loaded.
  p.Flashing = (page.Attr(col, row) & tattr::kFlashing) && !page.FlashRedrawing;
  if (p.Mosaic) p.Underline = 0;
  return ch;
}

// Draws the loaded cell, invisible when it is concealed and concealed text is not shown.
void DrawLoaded(uint8_t ch, int col, int row) {
  videotex::Pen& p = P();
  if (p.Concealed && !ConcealedShown()) {
    DrawBlank(col, row, p.Background);
    return;
  }
  SetCellForeground(p.Foreground);
  SetCellBackground(p.Background);
  PutCell(ch, col, row, p.Mosaic, true, false);
}

void ClearAttrBits(int col, int row, uint16_t bits) {
  page.Attr(col, row) = uint16_t(page.Attr(col, row) & ~bits);
}

void SetAttrBits(int col, int row, uint16_t bits) {
  page.Attr(col, row) = uint16_t(page.Attr(col, row) | bits);
}

// The flash zone table emptied (the pen's flashing kept).
void EmptyFlashTable() {
  const uint8_t flashing = P().Flashing;
  videotex::EmptyFlashZones();
  P().Flashing = flashing;
  teletel_cells.FlashZonesPresent = false;
}

}  // namespace

void StoreCell(uint8_t ch, int col, int row) {
  // The test on StoreSuspended is what lets the redraws draw with a changed pen without altering
  // the page they read from.
  if (teletel_cells.StoreSuspended || !OnPage(col, row)) return;
  const videotex::Pen& p = P();
  const bool dh = p.DoubleHeight && row > 1;
  const bool dw = p.DoubleWidth && col < videotex::kStoreColumns;
  // Overwriting the upper half of a double-height character: its lower half goes too.
  auto drop_lower_half = [](int c, int r) {
    if (r < 24 && page.Char(c, r) == 0 && (page.Attr(c, r) & tattr::kDoubleHeight))
      EmptyCell(c, r + 1);
  };
  // Has to run before the writes below, since it recognises an upper half by the old character 0
  // and the old double-height bit.
  drop_lower_half(col, row);
  uint16_t pen_bits = PenBits();
  if (!dh) pen_bits = uint16_t(pen_bits & ~tattr::kDoubleHeight);
  if (!dw) pen_bits = uint16_t(pen_bits & ~tattr::kDoubleWidth);
  // This one word goes into every cell the character covers, marks of the left cell included. The
  // halves are thus identical, which IsWidthTwin relies on to find them again.
  const uint16_t word = uint16_t((page.Attr(col, row) & ~tattr::kPenBits) | pen_bits);
  // Background in the high four bits, foreground in the low four: background 4 with foreground 7
  // gives 47h.
  const uint8_t colour = uint8_t((p.Background & 0x0F) << 4 | (p.Foreground & 0x0F));
  page.Char(col, row) = ch;
  page.Attr(col, row) = word;
  page.Colour(col, row) = colour;
  if (dh) {
    page.Char(col, row - 1) = 0;
    page.Attr(col, row - 1) = word;
    page.Colour(col, row - 1) = colour;
  }
  if (dw) {
    drop_lower_half(col + 1, row);
    page.Char(col + 1, row) = ch;
    page.Attr(col + 1, row) = word;
    page.Colour(col + 1, row) = colour;
    if (dh) {
      page.Char(col + 1, row - 1) = 0;
      page.Attr(col + 1, row - 1) = word;
      page.Colour(col + 1, row - 1) = colour;
    }
  }
}

void ClearToRowEnd() {
  ClearRowCells(page.DrawCursor.col, Columns());
}

void ClearRowCells(int first, int last) {
  videotex::Pen& p = P();
  const videotex::Cursor saved = page.DrawCursor;
  const uint8_t mosaic = p.Mosaic, double_width = p.DoubleWidth, double_height = p.DoubleHeight;
  // The row comes from DrawCursor, not from a parameter, and a cursor outside rows 1 to 24 is
  // brought to the nearest of them.
  const int row = std::clamp<int>(saved.row, 1, 24);
  const bool dh = double_height && row > 1;
  p.Mosaic = 0;
  SetCellForeground(p.Foreground);
  SetCellBackground(p.Background);
  // The range is cut to the page, so a first column beyond the last one blanks nothing.
  for (int k = std::max(first, 1); k <= std::min(last, Columns()); ++k) {
    ReleaseConcealSlot(k, row);
    p.DoubleHeight = dh;  // a draw may switch it off
    p.DoubleWidth = 0;    // the row is blanked cell by cell
    PutCell(0x20, k, row, false, true, false);
    // StoreCell and SetDelimiter read the height from the pen, so it must be right again after the
    // draw or the row above would be missed.
    p.DoubleHeight = dh;
    StoreCell(0x20, k, row);
    // Tests the value saved on entry, because the pen's own mosaic flag is off while the blanks
    // are drawn and stored.
    if (mosaic) {
      SetDelimiter(k, row);
    } else {
      ClearAttrBits(k, row, tattr::kDelimiter | tattr::kConcealStart | tattr::kSpaceDelimiter);
    }
    // StoreCell has just marked the pair as one double-height character. With the bit removed they
    // are two independent cells, and a later write to the upper one does not empty the lower one.
    if (dh) {
      ClearAttrBits(k, row - 1, tattr::kDoubleHeight);
      ClearAttrBits(k, row, tattr::kDoubleHeight);
    }
  }
  page.DrawCursor = saved;
  p.Mosaic = mosaic;
  p.DoubleWidth = double_width;
  p.DoubleHeight = double_height;
}

void TeletelRedraw(int col1, int row1, int col2, int row2) {
  const int cols = Columns();
  // Clamping comes before the order test, so a rectangle beyond the edge is moved onto it: columns
  // 50 to 60 on a 40-column page redraw column 40. Only a range still reversed after clamping is
  // dropped.
  col1 = std::clamp(col1, 1, cols);
  col2 = std::clamp(col2, 1, cols);
  row1 = std::clamp(row1, 1, 24);
  row2 = std::clamp(row2, 1, 24);
  if (col1 > col2 || row1 > row2) return;
  const SavedDrawing saved = Save();
  for (int r = row1; r <= row2; ++r) {
    // A rectangle that starts on the right half of a double-width character draws the whole
    // character: the right half alone cannot be drawn on every adapter.
    int c = col1;
    if (IsWidthTwin(c, r)) --c;
    bool twin = false;
    for (; c <= col2; ++c) {
      if (twin) {
        twin = false;
        continue;
      }
      const uint8_t ch = LoadCell(c, r);
      // Taken from the stored attribute, not the pen, because LoadCell switches the pen's double
      // width off in the last column.
      const bool dw = page.Attr(c, r) & tattr::kDoubleWidth;
      twin = dw && c < videotex::kStoreColumns && SameCell(c, c + 1, r);
      if (P().Flashing && ch != 0 && !page.FlashRedrawing) NoteFlashingCell(c, r, twin ? 2 : 1);
      // Nothing is painted for such a cell, so whatever the screen shows there stays;
      // RedrawStoredCell paints a blank instead.
      if (ch == 0) continue;  // empty, or the upper half of a double-height character
      DrawLoaded(ch, c, r);
    }
  }
  Restore(saved);
}

void RedrawStoredCell(int col, int row) {
  if (row < 1 || row > 24 || col < 1 || col > Columns()) return;
  // The upper half of a double-height character is drawn with its lower half, the right half
  // of a double-width character with its left half.
  if (page.Char(col, row) == 0 && (page.Attr(col, row) & tattr::kDoubleHeight) && row < 24) ++row;
  if (IsWidthTwin(col, row)) --col;
  const SavedDrawing saved = Save();
  const uint8_t ch = LoadCell(col, row);
  if (ch == 0) {
    // An empty cell: a blank in its colours, so that whatever was drawn over it goes.
    P().DoubleHeight = P().DoubleWidth = 0;
    DrawBlank(col, row, P().Background);
  } else {
    DrawLoaded(ch, col, row);
  }
  Restore(saved);
}

void RedrawServiceRow() {
  const SavedDrawing saved = Save();
  videotex::Pen& p = P();
  // Must follow Save, which clears NarrowCells on pages of up to 40 columns. The row is read
  // straight from the store here, with sizes and underline forced off.
  p.NarrowCells = page.ColumnCount > 40;
  for (int c = 1; c <= Columns(); ++c) {
    const uint8_t ch = page.Char(c, 25);
    const uint16_t a = page.Attr(c, 25);
    const uint8_t colour = page.Colour(c, 25);
    p.DoubleHeight = p.DoubleWidth = 0;
    p.Underline = 0;
    p.Inverse = (a & tattr::kInverse) ? 1 : 0;
    p.Separated = (a & tattr::kSeparated) ? 1 : 0;
    SetCellForeground(colour & 0x0F);
    SetCellBackground(colour >> 4);
    // Character 0 is painted as a space, so old contents of the row are covered across the full
    // width.
    PutCell(ch == 0 ? 0x20 : ch, c, 25, (a & tattr::kMosaic) != 0, false, false);
  }
  Restore(saved);
}

void TeletelFlashTick() {
  page.FlashRedrawing = 1;
  const SavedDrawing saved = Save();
  // The phase turns over even when no zone is recorded, so zones added later join the running
  // rhythm.
  page.FlashPhase ^= 1;
  const int zones = std::min<int>(page.FlashZoneCount, videotex::kMaxFlashZones);
  for (int i = 1; i <= zones; ++i) {
    const int r = page.FlashZoneStartRow[i];
    if (r < 1 || r > 24) continue;
    const int first = std::max<int>(page.FlashZoneFirstColumn[i], 1);
    // The last column of a zone is exclusive: a single flashing cell in column 5 is stored as 5
    // and 6, and the loop visits only column 5. The limit is therefore one past the page's last
    // column.
    const int last = std::min<int>(page.FlashZoneLastColumn[i], Columns() + 1);
    // A zone can begin on the right half of a double-width character; that cell is skipped, since
    // a right half is not drawn alone.
    bool twin = first > 1 && IsWidthTwin(first, r);
    for (int k = first; k < last; ++k) {
      if (twin) {
        twin = false;
        continue;
      }
      const uint16_t a = page.Attr(k, r);
      twin = (a & tattr::kDoubleWidth) && SameCell(k, k + 1, r);
      // A cell written over since the zone was recorded flashes no more.
      if (!(a & tattr::kFlashing)) continue;
      const uint8_t ch = LoadCell(k, r);
      if (ch == 0) continue;
      videotex::Pen& p = P();
      if (p.Concealed && !ConcealedShown()) {
        DrawBlank(k, r, p.Background);
      } else if (!p.Inverse) {
        // Normal text vanishes in phase 1 ...
        if (page.FlashPhase)
          DrawBlank(k, r, p.Background);
        else
          DrawLoaded(ch, k, r);
      } else {
        // ... inverse text in phase 0, where its whole cell takes the foreground colour.
        if (page.FlashPhase)
          DrawLoaded(ch, k, r);
        else
          DrawBlank(k, r, p.Foreground);
      }
    }
  }
  Restore(saved);
  page.FlashRedrawing = 0;
}

void TeletelCursorTick() {
  auto& t = videotex::teletel;
  if (t.InRowZero) return;
  // The phase also runs while the cursor is hidden, but stands still while InRowZero is set.
  t.CursorPhase = !t.CursorPhase;
  if (!t.CursorVisible) return;
  const int col = std::clamp<int>(page.DrawCursor.col, 1, Columns());
  const int row = std::clamp<int>(page.DrawCursor.row, 1, 24);
  if (!t.CursorPhase) {
    // The off phase removes the block by drawing the stored character again, the whole of it when
    // the cursor stands on one half of a larger one.
    RedrawStoredCell(col, row);
    return;
  }
  const SavedDrawing saved = Save();
  // Called for the colours it loads into the pen; the character it returns is not needed.
  ReadCell(col, row, true);
  videotex::Pen& p = P();
  const uint8_t cursor = pen_stack.CursorColour;
  // On a cell whose background is the cursor colour the block takes the cell's foreground.
  const uint8_t colour = p.Background == cursor ? p.Foreground : cursor;
  // Without this the block would take the size and style of the character under it instead of
  // filling one plain cell.
  p.DoubleHeight = p.DoubleWidth = 0;
  p.Inverse = p.Underline = p.Separated = 0;
  SetCellForeground(colour);
  SetCellBackground(p.Background);
  PutCell(191, col, row, true, false, false);
  Restore(saved);
}

// The cells are cleared only when TeletelDialect is set, the flash table in either case. The pen's
// flashing survives, unlike in ClearFlashZones.
void ResetPageTables() {
  if (videotex::terminal.TeletelDialect) ClearPageCells();
  EmptyFlashTable();
}

void ReleaseConcealSlot(int col, int row) {
  if (row < 1 || row > 24) return;
  for (auto& slot : page.ConcealZones[row])
    if (slot == col) {
      // A free slot holds the column count plus one, 41 on a 40-column page. The table can thus be
      // read correctly only under the column count it was filled with.
      slot = uint8_t(page.ColumnCount + 1);
      return;
    }
}

void AddConcealSlot(int col, int row) {
  if (row < 1 || row > 24) return;
  const uint8_t free_slot = uint8_t(page.ColumnCount + 1);
  // The whole row is searched for the column before a free slot is taken, because a released slot
  // may stand ahead of the existing entry and the column would be recorded twice.
  for (auto& slot : page.ConcealZones[row])
    if (slot == col) return;
  // A fifth zone in a row is not recorded.
  for (auto& slot : page.ConcealZones[row])
    if (slot == free_slot) {
      slot = uint8_t(col);
      return;
    }
}

bool RowHasConcealment(int row) {
  if (row < 1 || row > 24) return false;
  const uint8_t free_slot = uint8_t(page.ColumnCount + 1);
  for (uint8_t slot : page.ConcealZones[row])
    if (slot != free_slot) return true;
  return false;
}

// Whether the cell above is marked depends on the pen's present double height, not on the stored
// cell, so call it while the pen still has the height the cell was written with. The position is
// not range-checked here.
void SetDelimiter(int col, int row) {
  SetAttrBits(col, row, tattr::kDelimiter);
  if (P().DoubleHeight && row > 1) SetAttrBits(col, row - 1, tattr::kDelimiter);
}

void ClearDelimiter(int col, int row) {
  ClearAttrBits(col, row, tattr::kDelimiter);
  if (P().DoubleHeight && row > 1) ClearAttrBits(col, row - 1, tattr::kDelimiter);
}

bool IsDelimiterBit(int col, int row) {
  return CellHas(col, row, tattr::kDelimiter);
}

void SetConcealStart(int col, int row) {
  SetAttrBits(col, row, tattr::kConcealStart);
}

void ClearConcealStart(int col, int row) {
  ClearAttrBits(col, row, tattr::kConcealStart);
}

bool IsConcealStart(int col, int row) {
  return CellHas(col, row, tattr::kConcealStart);
}

void SetSpaceDelimiter(int col, int row) {
  SetAttrBits(col, row, tattr::kSpaceDelimiter);
}

void ClearSpaceDelimiter(int col, int row) {
  ClearAttrBits(col, row, tattr::kSpaceDelimiter);
}

bool IsSpaceDelimiter(int col, int row) {
  return CellHas(col, row, tattr::kSpaceDelimiter);
}

bool IsDelimiter(int col, int row) {
  return CellHas(col, row, tattr::kDelimiter | tattr::kSpaceDelimiter | tattr::kConcealStart);
}

void ClearDelimiterMarks() {
  const int col = page.DrawCursor.col, row = page.DrawCursor.row;
  ClearDelimiter(col, row);
  ClearAttrBits(col, row, tattr::kConcealStart | tattr::kSpaceDelimiter);
}

bool CellHas(int col, int row, uint16_t bit) {
  return (page.Attr(col, row) & bit) != 0;
}

void EmptyCell(int col, int row) {
  page.Char(col, row) = 0;
  page.Attr(col, row) = tattr::kEmpty;
  page.Colour(col, row) = tattr::kEmptyColour;
}

bool IsWidthTwin(int col, int row) {
  if (col <= 1 || col > videotex::kStoreColumns) return false;
  if (!(page.Attr(col, row) & tattr::kDoubleWidth)) return false;
  int run = 0;
  // Counts the identical cells to the left; an odd count means a right half. If two equal
  // double-width letters fill columns 5 to 8, column 7 has two equal cells before it and is a left
  // half, while column 8 has three and is a right half.
  for (int k = col - 1; k >= 1 && SameCell(k, col, row); --k) ++run;
  return run % 2 == 1;
}

void ClearFlashZones() {
  EmptyFlashTable();
  P().Flashing = 0;
}

void NoteFlashingCell(int col, int row, int width) {
  if (row < 1 || row > 24 || col < 1) return;
  // One past the last flashing cell, limited to one past the store's width.
  const uint16_t end = uint16_t(std::min(col + width, videotex::kStoreColumns + 1));
  const int zones = std::min<int>(page.FlashZoneCount, videotex::kMaxFlashZones);
  for (int i = 1; i <= zones; ++i) {
    if (page.FlashZoneStartRow[i] != row) continue;
    uint16_t& first = page.FlashZoneFirstColumn[i];
    uint16_t& last = page.FlashZoneLastColumn[i];
    // Touching is enough: a zone from 5 to 8 and a new cell in column 8 give 5 to 9. Only the
    // first zone that matches is widened, and two zones that meet through it stay separate
    // entries.
    if (col <= last && first <= end) {
      first = uint16_t(std::min<int>(first, col));
      last = std::max(last, end);
      page.FlashFirstColumn[row] = first;
      page.FlashLastColumn[row] = last;
      return;
    }
  }
  // A new zone; when the table is full the last entry is overwritten.
  if (page.FlashZoneCount < videotex::kMaxFlashZones) ++page.FlashZoneCount;
  // Entries are numbered from 1, as in the loops over the table.
  const int i = std::max<int>(page.FlashZoneCount, 1);
  page.FlashZoneStartRow[i] = page.FlashZoneEndRow[i] = uint16_t(row);
  page.FlashZoneFirstColumn[i] = uint16_t(col);
  page.FlashZoneLastColumn[i] = end;
  // These two per-row values describe the zone of the row that was added or widened last, not the
  // span of all its zones.
  page.FlashFirstColumn[row] = uint16_t(col);
  page.FlashLastColumn[row] = end;
  teletel_cells.FlashZonesPresent = true;
}

void RebuildFlashZones() {
  EmptyFlashTable();
  for (int r = 1; r <= 24; ++r) {
    bool twin = false;
    for (int c = 1; c <= Columns(); ++c) {
      if (twin) {
        twin = false;
        continue;
      }
      const uint16_t a = page.Attr(c, r);
      twin = (a & tattr::kDoubleWidth) && SameCell(c, c + 1, r);
      // Upper halves hold character 0 and are left out; the row with the character itself records
      // the zone.
      if ((a & tattr::kFlashing) && page.Char(c, r) != 0) NoteFlashingCell(c, r, twin ? 2 : 1);
    }
  }
}

void AfterRowsMoved() {
  // A double-height character moved into row 1 lost its upper half above the page.
  for (int c = 1; c <= videotex::kStoreColumns; ++c)
    if (page.Char(c, 1) != 0) ClearAttrBits(c, 1, tattr::kDoubleHeight);
  RebuildFlashZones();
}

void CursorUpPaged() {
  const bool scrolls = videotex::teletel.ScrollMode && page.DrawCursor.row == 1;
  CursorUp(videotex::teletel.ScrollMode);
  if (scrolls) AfterRowsMoved();
}

void CursorDownPaged() {
  const bool scrolls = videotex::teletel.ScrollMode && page.DrawCursor.row == 24;
  CursorDown(videotex::teletel.ScrollMode);
  if (scrolls) AfterRowsMoved();
}

void CursorLeftPaged() {
  // Saved before the move, so SavedCursor holds the position the cursor is leaving.
  videotex::teletel.SavedCursor = page.DrawCursor;
  const bool scrolls =
      videotex::teletel.ScrollMode && page.DrawCursor.row == 1 && page.DrawCursor.col <= 1;
  CursorLeft(videotex::teletel.ScrollMode);
  if (scrolls) AfterRowsMoved();
}

void CursorRightPaged() {
  // The row is not tested, so in scroll mode the zones are rebuilt after each wrap, whether or not
  // it was in the bottom row.
  const bool wraps = page.DrawCursor.col >= page.ColumnCount;
  CursorRight(videotex::teletel.ScrollMode, true);
  if (wraps && videotex::teletel.ScrollMode) AfterRowsMoved();
}

void AdvanceAfterChar() {
  const bool wraps = page.DrawCursor.col >= page.ColumnCount;
  if (wraps) {
    // Cleared here because EndOfRowReset leaves flashing alone. Both happen before the cursor
    // moves, so the next row starts with the reset pen.
    P().Flashing = 0;  // flashing ends with the row
    EndOfRowReset();
  }
  CursorRightPaged();
}

void EndOfRowReset() {
  videotex::Pen& p = P();
  // In mosaic mode the background carries over into the next row.
  if (!p.Mosaic) p.Background = videotex::PaletteColour(0);
  SetCellBackground(p.Background);
  p.Underline = 0;
  p.Concealed = 0;
}

}  // namespace display
