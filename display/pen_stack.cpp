/*
 * Copies the page's pen, draw cursor and some flags into a slot and back, so that drawing over a
 * page can be undone. PushPen and PopPen move the same fields in opposite directions and share one
 * index, so a field added to one must be added to the other, and each pop must answer a push.
 */
#include "display/pen_stack.h"

#include "display/cell_renderer.h"

namespace display {

PenStackState pen_stack;

void PushPen() {
  auto& pen = videotex::page.pen;
  PenSlot& s = pen_stack.slots[pen_stack.index];
  s.EscPending = pen_stack.EscPending ? *pen_stack.EscPending : 0;
  s.Inverse = pen.Inverse;
  s.Separated = pen.Separated;
  s.Underline = pen.Underline;
  s.DrawCursor = videotex::page.DrawCursor;
  s.Foreground = pen.Foreground;
  s.Background = pen.Background;
  s.CursorColour = pen_stack.CursorColour;
  s.Mosaic = pen.Mosaic;
  s.DoubleHeight = pen.DoubleHeight;
  s.DoubleWidth = pen.DoubleWidth;
  s.CursorVisible = pen_stack.CursorVisible ? *pen_stack.CursorVisible : 0;
  s.Concealed = pen.Concealed;
  s.NarrowCells = pen.NarrowCells;
  pen_stack.index = pen_stack.index == 2 ? 1 : 2;
}

void PopPen() {
  // After two pushes the index is 1 again: the first pop reads slot 2, the next slot 1.
  pen_stack.index = pen_stack.index == 1 ? 2 : 1;
  const PenSlot& s = pen_stack.slots[pen_stack.index];
  auto& pen = videotex::page.pen;
  if (pen_stack.EscPending) *pen_stack.EscPending = s.EscPending;
  pen.Inverse = s.Inverse;
  pen.Separated = s.Separated;
  pen.Underline = s.Underline;
  videotex::page.DrawCursor = s.DrawCursor;
  pen_stack.CursorColour = s.CursorColour;
  pen.Mosaic = s.Mosaic;
  pen.DoubleHeight = s.DoubleHeight;
  pen.DoubleWidth = s.DoubleWidth;
  if (pen_stack.CursorVisible) *pen_stack.CursorVisible = s.CursorVisible;
  pen.Concealed = s.Concealed;
  pen.NarrowCells = s.NarrowCells;
  SetCellForeground(s.Foreground);
  SetCellBackground(s.Background);
}

// Pushes still open are forgotten. The decoder's two pointers are carried over, because a fresh
// state would set them to null and detach its flags.
void ResetPenStack() {
  uint8_t* esc = pen_stack.EscPending;
  uint8_t* cur = pen_stack.CursorVisible;
  pen_stack = PenStackState{};
  pen_stack.EscPending = esc;
  pen_stack.CursorVisible = cur;
}

}  // namespace display
