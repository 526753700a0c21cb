// The cell overlay of a page replay.
#include "videotex/cell_overlay.h"

#include "display/cell_renderer.h"
#include "display/status_row.h"
#include "videotex/page_store.h"
#include "videotex/terminal_state.h"

namespace videotex {

namespace {

// Bits of the Télétel attribute word that mark delimiters.
constexpr uint16_t kConcealDelimiter = 1 << 9, kSpaceDelimiter = 1 << 11, kDelimiter = 1 << 12;

const char* Field(bool on, const char* label) {
  return on ? label : "     ";
}

}  // namespace

std::string CellOverlayText(uint8_t b, bool kept_underline, bool kept_concealed) {
  const Cursor at = page.DrawCursor;
  const uint16_t a = page.Attr(at.col, at.row);
  const Pen& p = page.pen;
  std::string s(1, char(b < 0x20 ? ' ' : b));
  s += " x= " + std::to_string(at.col) + " y= " + std::to_string(at.row) + " ";
  s += Field(a & (kConcealDelimiter | kSpaceDelimiter | kDelimiter), " Del ");
  s += Field(a & kDelimiter, " BCo ");
  s += Field(a & kSpaceDelimiter, " Ude ");
  s += Field(a & kConcealDelimiter, " Cod ");
  s += Field(kept_underline, " OUn ");
  s += Field(kept_concealed, " OCo ");
  s += Field(p.Underline, " Und ");
  s += Field(p.Concealed, " Con ");
  return s;
}

void ShowCellOverlay(uint8_t b) {
  // The whole pen is kept and put back: the overlay must not change how the rest of the page
  // is decoded.
  const Pen kept = page.pen;
  const Cursor cursor = page.DrawCursor;
  display::ReadCell(cursor.col, cursor.row, terminal.TeletelDialect != 0);
  const std::string text = CellOverlayText(b, kept.Underline, kept.Concealed);
  uint8_t bg = page.pen.Foreground, fg = page.pen.Background;
  if (bg == fg) fg = bg == page.Palette[0] ? page.Palette[7] : page.Palette[0];
  display::WriteStatusText(1, 25, 79, text, bg, fg);
  page.pen = kept;
  page.DrawCursor = cursor;
  display::SetCellForeground(kept.Foreground);
  display::SetCellBackground(kept.Background);
}

}  // namespace videotex
