/*
 * Holds the one shared page and blanks its cells, row tables and Prestel cursor; drawing, the pen
 * and flash zones are left to callers.
 */
#include "videotex/page_store.h"

#include <cstring>

#include "videotex/prestel_decoder.h"

namespace videotex {

PageStore page;

void ClearPage() {
  std::memset(page.CellChars, 0x20, sizeof page.CellChars);
  int columns = page.ColumnCount;
  if (columns < 1) columns = 1;
  if (columns > kStoreColumns) columns = kStoreColumns;
  for (int c = 1; c <= columns; ++c)
    for (int r = 1; r <= 24; ++r) page.Attr(c, r) = 0x0D0F;
  std::memset(page.CellColours, 0x20, sizeof page.CellColours);
  // RowConcealed compares slots 0 and 1, so equal values mean nothing is concealed; 40 columns
  // give 41.
  const uint8_t free_slot = uint8_t(columns + 1);
  for (auto& row : page.ConcealZones)
    for (auto& slot : row) slot = free_slot;
  std::memset(page.DoubleHeightMark, 0, sizeof page.DoubleHeightMark);
  std::memset(page.RowDirty, 0, sizeof page.RowDirty);
  page.PrestelCursor = Cursor{1, 1};
  // Otherwise the next stored byte would be drawn at once.
  prestel.MovedByControl = false;
  prestel.RowNeedsRedraw = false;
}

}  // namespace videotex
