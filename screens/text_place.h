// Placing texts with embedded colour codes into a screen image (the drawing helpers shared
// by the main screen and the information pages).
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/keys.h"

namespace screens {

struct Placement {
  int col, row;
  int width;         // cells to fill; 0 means up to column 80
  uint8_t attr;      // attribute at the start
  uint8_t max_code;  // bytes 1..max_code are colour codes and take no cell
  uint8_t (*code_attr)(uint8_t code, uint8_t current);
  char pad;  // character placed past the text's end
};

// Walks the text: a colour code changes the attribute, any other byte takes the next cell;
// past the end pad is placed. Stops when the width is filled or column 80 is passed.
void PlaceText(toolkit::ScreenImage& img, const Placement& where, const std::string& text);
void SetCells(toolkit::ScreenImage& img, int col1, int col2, int row, uint8_t ch, uint8_t attr);
void SetAttrs(toolkit::ScreenImage& img, int col1, int col2, int row, uint8_t attr);
// Message n of the message table, codes 1..22 relative to the interface colour.
void PlaceMessage(toolkit::ScreenImage& img, int n, int col, int row, int width, uint8_t start,
                  char pad);
// Messages 0 and 1, the date and the time of the header (width 29 on the main screen, 30 on
// the information pages).
void PlaceHeader(toolkit::ScreenImage& img, int width);

}  // namespace screens
