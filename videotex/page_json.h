// The Prestel page as it is shown, cell by cell, as JSON for other programs to build on:
//   {"dialect": "prestel", "columns": 40|80, "rows": [{"row": R, "cells": [{"col": C,
//    "code": N, "char": "U", "mosaic": b, "separated": b, "fg": 0-7, "bg": 0-7,
//    "height": "normal"|"top"|"bottom", "width": "normal"|"left"|"right", "flash": b,
//    "concealed": b, "underline": b, "inverse": b}, ...]}, ...]}
// for rows 1 to 24. `code` is the character the cell shows (a serial attribute cell shows a
// space or its held mosaic), `char` its Unicode form, colours are Videotex colour numbers
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
#pragma once

#include <cstdint>
#include <string>

namespace videotex {

// One cell of the shown page, derived from the serial attributes stored in its row.
struct ShownCell {
  uint8_t code = 0x20;
  bool mosaic = false, separated = false;
  uint8_t fg = 7, bg = 0;
  enum Height : uint8_t { kNormal, kTop, kBottom } height = kNormal;
  bool flash = false, concealed = false;
};

// The cell (col, row) as shown, rows 1 to 24, columns 1 to ColumnCount.
ShownCell ShownPrestelCell(int col, int row);
// The Unicode character a Prestel cell shows (sextants for mosaics, the national signs).
char32_t PrestelUnicode(uint8_t code, bool mosaic);
std::string PageJson();
// The body of a JSON string holding one character (escaped where JSON needs it).
std::string JsonChar(char32_t c);

}  // namespace videotex
