// implementation of `teletel_render.h`.
#include "videotex/teletel_render.h"

#include <algorithm>

#include "display/fonts.h"
#include "display/teletel_cells.h"
#include "videotex/page_dump.h"
#include "videotex/page_json.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"
#include "videotex/terminal_state.h"

namespace videotex {

namespace {

namespace tattr = display::tattr;

// Stands in for the decoder's answer hook, which would otherwise fall back to the serial layer's
// LineSend; an identification enquiry in the page is thus answered into nothing.
void SendNowhere(uint8_t, double) {}

// The defaults describe an empty cell: CellOf returns them with only the background changed when
// nothing is stored at a position.
struct JsonCell {
  uint8_t code = 0x20;
  bool mosaic = false, separated = false;
  uint8_t fg = 7, bg = 0;
  const char* height = "normal";
  const char* width = "normal";
  bool flash = false, concealed = false, underline = false, inverse = false;
};

// Inverts the palette, from device colour to Videotex number. The lowest matching index wins, so
// if entries 1 and 4 hold the same device colour, 4 is reported as 1; RenderTeletelPage therefore
// needs a palette of distinct entries here.
int VideotexColour(const uint8_t (&palette)[8], uint8_t device, int fallback) {
  for (int i = 0; i < 8; ++i)
    if (palette[i] == device) return i;
  return fallback;
}

JsonCell CellOf(int col, int row, const uint8_t (&palette)[8]) {
  JsonCell cell;
  // The service row is row 0 in the JSON but is kept in row 25 of the store.
  const int store_row = row == 0 ? 25 : row;
  int from_row = store_row;
  uint8_t ch = page.Char(col, store_row);
  uint16_t a = page.Attr(col, store_row);
  if (row == 0) {
    // Only these three attributes count in row 0, so its cells keep normal size and never report
    // flash, concealment or underline.
    a &= tattr::kMosaic | tattr::kSeparated | tattr::kInverse;
  } else if (ch == 0 && (a & tattr::kDoubleHeight) && row < 24 &&
             (page.Attr(col, row + 1) & tattr::kDoubleHeight) && page.Char(col, row + 1) != 0) {
    // The upper half of the double-height character below.
    from_row = row + 1;
    // A double-height character is stored in its lower row, with code 0 above it. One stored in
    // row 5 makes row 4 report the same code as "top" and row 5 report "bottom". The row < 24 test
    // keeps the look below within the text rows.
    ch = page.Char(col, from_row);
    a = page.Attr(col, from_row);
    cell.height = "top";
  } else if (ch == 0) {
    cell.bg = uint8_t(VideotexColour(palette, uint8_t(page.Colour(col, row) >> 4), 0));
    return cell;  // an empty cell
  } else if (a & tattr::kDoubleHeight) {
    cell.height = "bottom";
  }
  // The low four bits are the foreground and the high four the background: 0x47 is device colour 7
  // on 4. For an upper half, the colour comes from the row below, like the code and attributes.
  const uint8_t colour = page.Colour(col, from_row);
  cell.code = ch;
  cell.mosaic = a & tattr::kMosaic;
  cell.separated = cell.mosaic && (a & tattr::kSeparated);
  cell.fg = uint8_t(VideotexColour(palette, colour & 0x0F, 7));
  cell.bg = uint8_t(VideotexColour(palette, uint8_t(colour >> 4), 0));
  if (row > 0 && (a & tattr::kDoubleWidth))
    cell.width = display::IsWidthTwin(col, from_row) ? "right" : "left";
  cell.flash = a & tattr::kFlashing;
  cell.concealed = a & tattr::kConcealed;
  cell.underline = !cell.mosaic && (a & tattr::kUnderline);
  cell.inverse = a & tattr::kInverse;
  return cell;
}

}  // namespace

// Assigning a fresh PageStore wipes the palette too, so it is carried across by hand; the second
// pass of RenderTeletelPage relies on this to keep its substitute palette.
void StartTeletelPage() {
  uint8_t palette[8];
  std::copy(std::begin(page.Palette), std::end(page.Palette), palette);
  page = PageStore{};
  std::copy(std::begin(palette), std::end(palette), page.Palette);
  terminal.TerminalMode = kModeTeletel;
  // The font is loaded only when the dialect actually changes, so a repeated start skips it.
  if (!terminal.TeletelDialect) {
    terminal.TeletelDialect = 1;
    display::LoadFont();
  }
  // Must be cleared before decoding, since DecodeTeletelBytes stops as soon as it is set.
  terminal.LeaveTerminal = false;
  ResetPrestelDecoder();
  ResetTeletelDecoder();
  // Set after ResetTeletelDecoder, so that reset cannot undo it.
  teletel.EnquirySend = SendNowhere;
  page.ColumnCount = 40;
  ResetPrestelEngine();
  display::ResetPageTables();
  ClearPage();
  ResetPen();
  page.pen.NarrowCells = 0;
  TeletelPageReset();
}

// Returns the number of bytes consumed, including the one that made the decoder leave the
// terminal.
size_t DecodeTeletelBytes(const uint8_t* data, size_t size, size_t limit) {
  size_t i = 0;
  while (i < size && i < limit && !terminal.LeaveTerminal) DecodeTeletelByte(data[i++]);
  return i;
}

char32_t TeletelUnicode(uint8_t code, bool mosaic) {
  if (mosaic) return PrestelUnicode(code, true);
  // Stored codes below 32 stand for accented letters and symbols: code 4 gives é. Unassigned
  // places, code 0 among them, give a space.
  static constexpr char32_t kBelow32[32] = {
      U' ',      U'\u00E0', U'\u00E2', U'\u00E4', U'\u00E9', U'\u00E8', U'\u00EA', U'\u00EB',
      U'\u00EE', U'\u00EF', U'\u00F6', U'\u00F4', U'\u00F9', U'\u00FB', U'\u00FC', U'\u00E7',
      U'\u0153', U'\u0152', U'\u00DF', U'\u00B0', U'\u00B1', U'\u00A7', U'\u00F7', U'\u00A3',
      U' ',      U'\u2193', U'\u2192', U'\u2190', U' ',      U' ',      U' ',      U' '};
  if (code < 32) return kBelow32[code];
  if (code == 0x5E) return U'\u2191';
  if (code == 0x60) return U'\u2014';
  if (code == 0x7E) return U'\u203E';
  if (code >= 0x7F) return U' ';
  return char32_t(code);
}

// The palette must be the one the page was decoded with, because CellOf maps device colours back
// through it.
std::string TeletelPageJson(const uint8_t (&palette)[8]) {
  const int columns = std::clamp<int>(page.ColumnCount, 1, 80);
  std::string out =
      "{\"dialect\": \"teletel\", \"columns\": " + std::to_string(columns) + ", \"rows\": [";
  auto flag = [](bool b) { return b ? "true" : "false"; };
  for (int r = 0; r <= 24; ++r) {
    out += r > 0 ? ",\n  " : "\n  ";
    out += "{\"row\": " + std::to_string(r) + ", \"cells\": [";
    for (int c = 1; c <= columns; ++c) {
      const JsonCell cell = CellOf(c, r, palette);
      if (c > 1) out += ", ";
      out += "{\"col\": " + std::to_string(c) + ", \"code\": " + std::to_string(cell.code) +
             ", \"char\": \"" + JsonChar(TeletelUnicode(cell.code, cell.mosaic)) +
             "\", \"mosaic\": " + flag(cell.mosaic) + ", \"separated\": " + flag(cell.separated) +
             ", \"fg\": " + std::to_string(cell.fg) + ", \"bg\": " + std::to_string(cell.bg) +
             ", \"height\": \"" + cell.height + "\", \"width\": \"" + cell.width +
             "\", \"flash\": " + flag(cell.flash) + ", \"concealed\": " + flag(cell.concealed) +
             ", \"underline\": " + flag(cell.underline) + ", \"inverse\": " + flag(cell.inverse) +
             "}";
    }
    out += "]}";
  }
  out += "\n]}\n";
  return out;
}

// Returns an empty string on success. If the machine cannot start, its error is returned and the
// output is left untouched.
std::string RenderTeletelPage(const std::vector<uint8_t>& bytes, platform::Adapter adapter,
                              size_t limit, RenderedPage& out) {
  const std::string error = StartRenderMachine(adapter);
  if (!error.empty()) return error;
  StartTeletelPage();
  out.bytes_decoded = DecodeTeletelBytes(bytes.data(), bytes.size(), limit);
  // Screen and dump are taken before any second pass, so they show the adapter's real colours.
  out.screen = TakeScreen();
  out.dump = PageStoreDumpText();
  uint8_t palette[8];
  std::copy(std::begin(page.Palette), std::end(page.Palette), palette);
  bool distinct = true;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < i; ++j) distinct = distinct && palette[i] != palette[j];
  if (!distinct) {
    // Several Videotex colours share a device colour on this adapter (plain CGA): the page is
    // decoded once more with one device colour each, for the JSON's colour numbers.
    for (int i = 0; i < 8; ++i) page.Palette[i] = palette[i] = uint8_t(i);
    // With entry i holding i, the lookup in VideotexColour becomes exact. The same bytes and limit
    // rebuild the same page.
    StartTeletelPage();
    DecodeTeletelBytes(bytes.data(), bytes.size(), limit);
  }
  out.json = TeletelPageJson(palette);
  StopRenderMachine();
  return "";
}

}  // namespace videotex
