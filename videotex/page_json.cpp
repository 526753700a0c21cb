/*
 * Works out what each cell of a Prestel page shows and writes the result as JSON. Attributes act
 * on the cells to their right, so ShownPrestelCell interprets a whole row from column 1 to answer
 * for one cell, and takes the row above for a lower half. PageJson asks it for the cells in turn,
 * and PrestelUnicode and JsonChar turn each code into text. The page store is only read.
 */
#include "videotex/page_json.h"

#include <algorithm>

#include "platform/video/video.h"
#include "videotex/page_store.h"

namespace videotex {

// JSON string body for one character.
std::string JsonChar(char32_t c) {
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  // JSON forbids raw control characters; 0x0A is written with the four digits 000a.
  if (c < 0x20) {
    static const char kDigits[] = "0123456789abcdef";
    return std::string("\\u00") + kDigits[c >> 4] + kDigits[c & 15];
  }
  return platform::Utf8(c);
}

namespace {

bool IsMosaicCode(uint8_t code) {
  // Codes 0x40 to 0x5F are left out: they stay capitals and signs even in mosaic mode.
  return (code >= 0x20 && code <= 0x3F) || code >= 0x60;
}

// Interprets one row's serial attributes as the row redraw does, in Videotex colours.
void InterpretRow(int row, ShownCell* cells, int columns) {
  // These defaults apply afresh to each row; no attribute carries over from the row above. The
  // array is used from index 1, so it needs columns + 1 elements.
  uint8_t fg = 7, bg = 0, held_char = 0x20, last_char = 0x20;
  bool mosaic = false, separated = false, held = false, dh = false, flash = false,
       concealed = false;
  for (int col = 1; col <= columns; ++col) {
    ShownCell& cell = cells[col];
    const uint8_t stored = page.Char(col, row);
    uint8_t shown_fg = fg;
    bool shows_mosaic = false;
    uint8_t code = 0x20;
    if (stored > 0x7F) {
      const uint8_t a = stored & 0x7F;
      const uint8_t previous_fg = fg;
      // The low three bits are the colour and the upper range selects mosaics: a stored 0xD3 gives
      // a = 0x53, yellow mosaics. Either kind of colour code also ends concealment.
      if ((a >= 0x41 && a <= 0x47) || (a >= 0x51 && a <= 0x57)) {
        concealed = false;
        mosaic = a >= 0x50;
        fg = a & 7;
      }
      switch (a) {
        case 0x48:
          flash = true;
          break;
        case 0x49:
          flash = false;
          break;
        case 0x4C:
          dh = false;
          break;
        case 0x4D:
          dh = true;
          break;
        case 0x58:
          concealed = true;
          break;
        case 0x59:
          separated = false;
          break;
        case 0x5A:
          separated = true;
          break;
        case 0x5C:
          bg = 0;
          break;
        case 0x5D:
          // Takes the foreground in force at this point. The background is read after the switch,
          // so the code's own cell already shows it.
          bg = fg;
          break;
        case 0x5E:
          held = true;
          held_char = (mosaic && col != 1) ? last_char : 0x20;
          break;
        case 0x5F:
          held = false;
          break;
        default:
          break;
      }
      shown_fg = fg;
      // An attribute cell is a space unless mosaics are held. Then it repeats the held mosaic in
      // the colour from before the code: with red held, a change to green leaves this cell red and
      // colours the next. The releasing code still counts as held.
      if (held || a == 0x5F) {
        shown_fg = previous_fg;
        if (mosaic) {
          code = held_char;
          shows_mosaic = IsMosaicCode(code);
        }
      }
      // The steady code itself no longer flashes; the flash code's own cell does not yet.
      cell.flash = flash && a != 0x48;
    } else {
      code = stored;
      last_char = stored;
      held_char = mosaic ? stored : 0x20;
      shows_mosaic = mosaic && IsMosaicCode(code);
      cell.flash = flash;
    }
    cell.code = code;
    cell.mosaic = shows_mosaic;
    cell.separated = shows_mosaic && separated;
    cell.fg = shown_fg;
    cell.bg = bg;
    // Row 24 has no row below to take a lower half, so it stays at normal height.
    cell.height = (dh && row < 24) ? ShownCell::kTop : ShownCell::kNormal;
    cell.concealed = concealed;
  }
}

}  // namespace

char32_t PrestelUnicode(uint8_t code, bool mosaic) {
  code &= 0x7F;
  if (mosaic && IsMosaicCode(code)) {
    // Packs the six mosaic bits by moving bit 6 down to bit 5: 0x35 gives 21 and 0x60 gives 32.
    const int s = (code & 0x1F) | ((code & 0x40) ? 0x20 : 0);
    if (s == 0) return U' ';
    if (s == 63) return U'\u2588';  // full block
    if (s == 21) return U'\u258C';  // left half
    if (s == 42) return U'\u2590';  // right half
    // Unicode's sextants leave out the blank, both halves and the full block, so later patterns
    // move down: 32 becomes 0x1FB00 + 32 - 1 - 1 = 0x1FB1E.
    return char32_t(0x1FB00 + s - 1 - (s > 21) - (s > 42));
  }
  // The national signs of the Prestel set, where it differs from ASCII.
  static constexpr std::pair<uint8_t, char32_t> kNational[] = {
      {0x23, U'\u00A3'}, {0x5B, U'\u2190'}, {0x5C, U'\u00BD'}, {0x5D, U'\u2192'},
      {0x5E, U'\u2191'}, {0x5F, U'#'},      {0x60, U'\u2014'}, {0x7B, U'\u00BC'},
      {0x7C, U'\u2016'}, {0x7D, U'\u00BE'}, {0x7E, U'\u00F7'}, {0x7F, U'\u25A0'}};
  for (const auto& [c, u] : kNational)
    if (c == code) return u;
  if (code < 0x20) return U' ';
  return char32_t(code);
}

ShownCell ShownPrestelCell(int col, int row) {
  const int columns = std::clamp<int>(page.ColumnCount, 1, kStoreColumns - 1);
  ShownCell cells[kStoreColumns + 1];
  row = std::clamp(row, 1, 24);
  col = std::clamp(col, 1, columns);
  if (page.DoubleHeightMark[row] != 0 && row > 1) {
    // The lower half of a double-height row shows the row above: its double-height cells
    // continued, the others as spaces in their background.
    InterpretRow(row - 1, cells, columns);
    ShownCell cell = cells[col];
    if (cell.height == ShownCell::kTop) {
      cell.height = ShownCell::kBottom;
    } else {
      // Starting from a fresh cell drops the character, flash and concealment of the cell above.
      cell = ShownCell{};
      cell.bg = cells[col].bg;
    }
    return cell;
  }
  InterpretRow(row, cells, columns);
  return cells[col];
}

std::string PageJson() {
  const int columns = std::clamp<int>(page.ColumnCount, 1, kStoreColumns - 1);
  std::string out =
      "{\"dialect\": \"prestel\", \"columns\": " + std::to_string(columns) + ", \"rows\": [";
  static const char* const kHeights[] = {"normal", "top", "bottom"};
  auto flag = [](bool b) { return b ? "true" : "false"; };
  for (int r = 1; r <= 24; ++r) {
    out += r > 1 ? ",\n  " : "\n  ";
    out += "{\"row\": " + std::to_string(r) + ", \"cells\": [";
    for (int c = 1; c <= columns; ++c) {
      const ShownCell cell = ShownPrestelCell(c, r);
      if (c > 1) out += ", ";
      out += "{\"col\": " + std::to_string(c) + ", \"code\": " + std::to_string(cell.code) +
             ", \"char\": \"" + JsonChar(PrestelUnicode(cell.code, cell.mosaic)) +
             "\", \"mosaic\": " + flag(cell.mosaic) + ", \"separated\": " + flag(cell.separated) +
             ", \"fg\": " + std::to_string(cell.fg) + ", \"bg\": " + std::to_string(cell.bg) +
             ", \"height\": \"" + kHeights[cell.height] +
             "\", \"width\": \"normal\", \"flash\": " + flag(cell.flash) +
             ", \"concealed\": " + flag(cell.concealed) +
             ", \"underline\": false, \"inverse\": false}";
    }
    out += "]}";
  }
  out += "\n]}\n";
  return out;
}

}  // namespace videotex
