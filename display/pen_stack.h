// A two-slot stack of the pen: the colours, the style and size flags, the draw cursor and the
// few decoder flags that travel with them. Code that draws something of its own over a page
// (the status row, the text interlude, the Télétel service row) pushes the pen first and pops
// it afterwards; popping also derives the renderer's colour data again.
#pragma once

#include <cstdint>

#include "videotex/page_store.h"

namespace display {

struct PenSlot {
  uint8_t EscPending = 0, Inverse = 0, Separated = 0, Underline = 0;
  videotex::Cursor DrawCursor;
  uint8_t Foreground = 7, Background = 0, CursorColour = 7, Mosaic = 0, DoubleHeight = 0,
          DoubleWidth = 0, CursorVisible = 0, Concealed = 0, NarrowCells = 0;
};

struct PenStackState {
  PenSlot slots[3];  // slots 1 and 2 are used
  int index = 1;     // the slot the next push writes
  // Device colour of the Télétel cursor block: white after every pen reset.
  uint8_t CursorColour = 7;
  // The decoders' "escape pending" and "cursor visible" flags, which the stack keeps too.
  // A decoder points these at its own flags; while they are null the stack keeps nothing.
  uint8_t* EscPending = nullptr;
  uint8_t* CursorVisible = nullptr;
};
extern PenStackState pen_stack;

// Writes the slot at the index, then advances it (2 wraps to 1): a third push without a pop
// overwrites the oldest slot.
void PushPen();
// Steps the index back (1 wraps to 2), reads that slot and calls both colour setters.
void PopPen();
void ResetPenStack();

}  // namespace display
