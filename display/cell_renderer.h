// Draws one Videotex character cell into video memory with the current pen at the draw cursor,
// through one backend per kind of graphics hardware (CGA and its two-plane variant, Hercules,
// EGA/VGA); moves the cursor with wrap and scroll; scrolls, inserts and deletes page rows
// together with the page store; clears the screen; loads a stored cell back into the pen.
#pragma once

#include <cstdint>

namespace display {

struct RendererState {
  bool RightHalf = false;  // CGA and Hercules: which half of a double-width glyph is next
  // CGA colour patterns (plane 0 and plane 1) of the foreground and background.
  uint16_t fg_plane0 = 0, fg_plane1 = 0, bg_plane0 = 0, bg_plane1 = 0;
};
extern RendererState renderer;

void InitRenderer();
void PutCell(uint8_t ch, int col, int row, bool mosaic, bool upward, bool may_scroll);
void DrawGlyph(uint8_t font_position);
uint8_t MapMosaic(uint8_t ch);
void SetCellForeground(uint8_t colour);
void SetCellBackground(uint8_t colour);
void SetDoubleHeight();
void SetNormalSize();
void SetNarrowCells();
void SetCursor(int col, int row);
void GetCursor(int& col, int& row);
void CursorUp(bool may_scroll);
void CursorDown(bool may_scroll);
void CursorLeft(bool may_scroll);
void CursorRight(bool may_scroll, bool teletel);
void ScrollPage(bool up);
void InsertRow(int row);
void DeleteRow(int row);
void ClearScreen();
void ClearPageCells();
uint8_t ReadCell(int col, int row, bool teletel);
void ResetDrawState();

}  // namespace display
