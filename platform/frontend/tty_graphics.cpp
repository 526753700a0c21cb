/*
 * Turns a framebuffer into a string of terminal escape sequences, as Kitty images, sixels or
 * coloured mosaic symbols; writing the string out is left to the caller. Both public drawing
 * functions check the sizes, settle the automatic mode, fit a 4:3 box of cells and branch by mode.
 * TtyGraphicsFrame is stateless and gives the whole picture. TtyGraphicsUpdate compares with the
 * caller's TtyGraphicsShown and records the new picture there, so its result has to reach the
 * terminal, and the record has to be reset whenever the screen is cleared.
 */
#include "platform/frontend/tty_graphics.h"

#include <chafa.h>
#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/machine/machine.h"

extern char** environ;

namespace platform {
namespace {

// The cell box the picture takes: 4:3 within cols x rows, a cell being 1:2.
void FitCells(int cols, int rows, int* w, int* h) {
  // A cell is twice as high as wide, so 4:3 means 3 * cols = 8 * rows. A terminal of 80x25 gives
  // 240 > 200, hence 67x25 cells; 80x40 gives 80x30. The clamp keeps at least one cell on tiny
  // terminals.
  if (cols * 3 > rows * 2 * 4) {  // terminal wider than 4:3
    *h = rows;
    *w = std::clamp(int(rows * 2 * 4 / 3.0 + 0.5), 1, cols);
  } else {
    *w = cols;
    *h = std::clamp(int(cols * 3 / 8.0 + 0.5), 1, rows);
  }
}

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
// The tightly packed R, G, B order is what both libpng and chafa are told to expect.
std::vector<uint8_t> Rgb(const Framebuffer& fb) {
  std::vector<uint8_t> rgb(fb.pixels.size() * 3);
  for (size_t i = 0; i < fb.pixels.size(); ++i) {
    uint32_t p = fb.pixels[i];
    rgb[3 * i] = uint8_t(p >> 16);
    rgb[3 * i + 1] = uint8_t(p >> 8);
    rgb[3 * i + 2] = uint8_t(p);
  }
  return rgb;
}

std::string Base64(const std::vector<uint8_t>& in) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < in.size()) {
    // One byte left over gives two characters and "==", two bytes give three and "=". The single
    // byte 0x4D becomes "TQ==".
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<uint8_t> EncodePng(const Framebuffer& fb) {
  std::vector<uint8_t> rgb = Rgb(fb);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(fb.width);
  image.height = png_uint_32(fb.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size needed; the second call does the writing. A
  // row stride of 0 means tightly packed rows. On failure the result is empty, which KittyFrame
  // passes on as an empty string.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  png.resize(size);
  return png;
}

// Kitty graphics protocol: the picture as PNG (f=100) in base64 chunks of 4096, image 1
// placement 1 (so a new frame replaces the last without flicker), scaled to the cell box,
// the cursor left where it was, and no replies (q=2) that would come back as key input.
std::string KittyFrame(const Framebuffer& fb, int w, int h, int id = 1, int row = 0) {
  std::string b64 = Base64(EncodePng(fb));
  if (b64.empty()) return {};
  // The image is placed at the cursor, so the cursor goes first to the first column of the wanted
  // row.
  std::string out = "\x1b[" + std::to_string(row + 1) + ";1H";
  constexpr size_t kChunk = 4096;
  for (size_t pos = 0; pos < b64.size(); pos += kChunk) {
    // Only the first chunk carries the image's parameters; the others have just the m flag, 1
    // while more follows and 0 at the end. A text of 10000 characters goes out as 4096, 4096 and
    // 1808, with m=1, m=1 and m=0.
    bool last = pos + kChunk >= b64.size();
    out += "\x1b_G";
    if (pos == 0)
      out += "a=T,f=100,i=" + std::to_string(id) + ",p=1,q=2,C=1,c=" + std::to_string(w) +
             ",r=" + std::to_string(h) + ",";
    out += last ? "m=0;" : "m=1;";
    out.append(b64, pos, kChunk);
    out += "\x1b\\";
  }
  return out;
}

void CellPixels(int* cw, int* ch) {
  winsize ws{};
  // Many terminals report their size in cells but leave the pixel fields 0. The fallback of 10x20
  // keeps the 1:2 cell shape that FitCells assumes.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row && ws.ws_xpixel &&
      ws.ws_ypixel) {
    *cw = std::max(1, ws.ws_xpixel / ws.ws_col);
    *ch = std::max(1, ws.ws_ypixel / ws.ws_row);
  } else {
    *cw = 10;
    *ch = 20;
  }
}

// The caller owns the returned canvas and must unref it. The configuration and symbol map can be
// released here once the canvas has been made and drawn.
ChafaCanvas* DrawCanvas(const Framebuffer& fb, int w, int h, bool sixel) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, w, h);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  ChafaSymbolMap* map = nullptr;
  if (sixel) {
    int cw, ch;
    CellPixels(&cw, &ch);
    // Sixels are real pixels, so chafa needs the cell size to make the picture cover w x h cells.
    chafa_canvas_config_set_cell_geometry(config, cw, ch);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
  } else {
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    auto it = Options().extra.find("tty_mosaic");
    // The extra option "half" leaves out the sextant symbols, for fonts that lack them; half
    // blocks, space and solid remain.
    bool half_only = it != Options().extra.end() && it->second == "half";
    map = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        map, ChafaSymbolTags((half_only ? 0 : CHAFA_SYMBOL_TAG_SEXTANT) | CHAFA_SYMBOL_TAG_HALF |
                             CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
    chafa_canvas_config_set_symbol_map(config, map);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  std::vector<uint8_t> rgb = Rgb(fb);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), fb.width, fb.height,
                               fb.width * 3);
  if (map) chafa_symbol_map_unref(map);
  chafa_canvas_config_unref(config);
  return canvas;
}

ChafaTermInfo* SixelTermInfo() {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, environ);
  // The caller gets a reference of its own on either path, so the unsuitable entry is released
  // before the second lookup.
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return info;
  chafa_term_info_unref(info);
  // Forced sixels on a terminal the database does not list: take a sixel terminal's entry.
  char term[] = "TERM=mlterm";
  char* env[] = {term, nullptr};
  return chafa_term_db_detect(db, env);
}

std::string SixelFrame(const Framebuffer& fb, int w, int h) {
  ChafaCanvas* canvas = DrawCanvas(fb, w, h, true);
  ChafaTermInfo* info = SixelTermInfo();
  GString* s = chafa_canvas_print(canvas, info);
  std::string out = "\x1b[1;1H";
  out.append(s->str, s->len);
  // This frees the characters too, so they have to be copied into the result first.
  g_string_free(s, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  return out;
}

// Mosaic symbols: chafa picks a symbol and two colours per cell.
std::vector<uint32_t> MosaicCells(const Framebuffer& fb, int w, int h) {
  ChafaCanvas* canvas = DrawCanvas(fb, w, h, false);
  // Each cell takes three values, symbol, foreground and background, row by row. MosaicUpdate and
  // the cells kept in TtyGraphicsShown depend on this layout.
  std::vector<uint32_t> cells(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      gunichar c = chafa_canvas_get_char_at(canvas, x, y);
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
      uint32_t* cell = &cells[(size_t(y) * size_t(w) + size_t(x)) * 3];
      cell[0] = c ? c : ' ';
      cell[1] = uint32_t(fg) & 0xFFFFFF;
      cell[2] = uint32_t(bg) & 0xFFFFFF;
    }
  chafa_canvas_unref(canvas);
  return cells;
}

// The cells that differ from `shown` (all of them when shown is empty), each run of changed
// cells placed with a cursor position and written with true-colour attributes that change
// only when needed.
std::string MosaicUpdate(const std::vector<uint32_t>& cells, const std::vector<uint32_t>& shown,
                         int w, int h) {
  std::string out;
  const bool all = shown.size() != cells.size();
  for (int y = 0; y < h; ++y) {
    // The column where the terminal's cursor stands after the last symbol, or -1 when unknown. If
    // columns 3, 4 and 7 changed, a cursor move goes out before 3 and before 7, but not before 4.
    int at = -1;
    // No 24-bit colour equals ~0u, so the first cell written in a row always sets its colours.
    // That is needed because the attributes are reset after each row that was written.
    uint32_t last_fg = ~0u, last_bg = ~0u;
    for (int x = 0; x < w; ++x) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
      if (!all && shown[i] == cells[i] && shown[i + 1] == cells[i + 1] &&
          shown[i + 2] == cells[i + 2])
        continue;
      if (at != x) out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
      const uint32_t fg = cells[i + 1], bg = cells[i + 2];
      if (fg != last_fg || bg != last_bg) {
        out += "\x1b[38;2;" + std::to_string((fg >> 16) & 255) + ";" +
               std::to_string((fg >> 8) & 255) + ";" + std::to_string(fg & 255) + ";48;2;" +
               std::to_string((bg >> 16) & 255) + ";" + std::to_string((bg >> 8) & 255) + ";" +
               std::to_string(bg & 255) + "m";
        last_fg = fg;
        last_bg = bg;
      }
      out += Utf8(char32_t(cells[i]));
      at = x + 1;
    }
    if (at >= 0) out += "\x1b[0m";
  }
  return out;
}

std::string MosaicFrame(const Framebuffer& fb, int w, int h) {
  return MosaicUpdate(MosaicCells(fb, w, h), {}, w, h);
}

// Pixel rows [first, last) of fb as a picture of their own.
Framebuffer Strip(const Framebuffer& fb, int first, int last) {
  Framebuffer s;
  s.width = fb.width;
  s.height = last - first;
  s.pixel_aspect = fb.pixel_aspect;
  // With a width of 320, rows 10 to 12 copy pixels 3200 up to but not including 3840, two rows in
  // all.
  s.pixels.assign(fb.pixels.begin() + ptrdiff_t(size_t(first) * size_t(fb.width)),
                  fb.pixels.begin() + ptrdiff_t(size_t(last) * size_t(fb.width)));
  return s;
}

}  // namespace

TtyGraphicsMode ParseTtyGraphicsMode(const std::string& s) {
  if (s == "auto") return TtyGraphicsMode::Auto;
  if (s == "sixel") return TtyGraphicsMode::Sixel;
  if (s == "kitty") return TtyGraphicsMode::Kitty;
  if (s == "mosaic") return TtyGraphicsMode::Mosaic;
  // Names must match exactly, case included; the tty front end catches this and falls back to
  // Auto.
  throw std::invalid_argument("unknown terminal graphics mode: " + s);
}

TtyGraphicsMode DetectTtyGraphics() {
  const char* term_env = std::getenv("TERM");
  std::string term = term_env ? term_env : "";
  bool in_tmux = std::getenv("TMUX") != nullptr;
  // Inside tmux the Kitty variables may be inherited from the outer terminal, so they are not
  // taken as proof there.
  if (!in_tmux && (term == "xterm-kitty" || std::getenv("KITTY_WINDOW_ID")))
    return TtyGraphicsMode::Kitty;
  if (term.find("sixel") != std::string::npos) return TtyGraphicsMode::Sixel;
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
  bool sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  chafa_term_info_unref(info);
  return sixel ? TtyGraphicsMode::Sixel : TtyGraphicsMode::Mosaic;
}

std::string TtyGraphicsFrame(const Framebuffer& fb, int cols, int rows, TtyGraphicsMode mode) {
  // The later steps index width * height pixels, so a shorter buffer is turned away here with an
  // empty result.
  if (fb.width <= 0 || fb.height <= 0 || cols <= 0 || rows <= 0 ||
      fb.pixels.size() < size_t(fb.width) * size_t(fb.height))
    return {};
  if (mode == TtyGraphicsMode::Auto) mode = DetectTtyGraphics();
  int w, h;
  FitCells(cols, rows, &w, &h);
  switch (mode) {
    case TtyGraphicsMode::Kitty:
      return KittyFrame(fb, w, h);
    case TtyGraphicsMode::Sixel:
      return SixelFrame(fb, w, h);
    default:
      return MosaicFrame(fb, w, h);
  }
}

std::string TtyGraphicsUpdate(const Framebuffer& fb, int cols, int rows, TtyGraphicsMode mode,
                              TtyGraphicsShown& shown) {
  if (fb.width <= 0 || fb.height <= 0 || cols <= 0 || rows <= 0 ||
      fb.pixels.size() < size_t(fb.width) * size_t(fb.height))
    return {};
  if (mode == TtyGraphicsMode::Auto) mode = DetectTtyGraphics();
  // Strips and cells recorded for another mode or terminal size do not fit the new box, so they
  // are forgotten and the picture goes out whole.
  if (shown.mode != mode || shown.cols != cols || shown.rows != rows) {
    shown = TtyGraphicsShown{};
    shown.mode = mode;
    shown.cols = cols;
    shown.rows = rows;
  }
  int w, h;
  FitCells(cols, rows, &w, &h);
  switch (mode) {
    case TtyGraphicsMode::Kitty: {
      // One image per cell row of the picture: only the strips whose pixels changed go out.
      std::string out;
      // New entries are empty and so differ from every strip that has pixels, which makes the
      // first update send them all.
      shown.strips.resize(size_t(h));
      for (int r = 0; r < h; ++r) {
        // Each strip ends where the next begins, so rounding leaves no gap: 200 lines over 30 rows
        // give 0-6, 6-13 and at last 193-200. With more cell rows than lines some strips are empty
        // and are skipped.
        const int first = r * fb.height / h, last = (r + 1) * fb.height / h;
        if (last <= first) continue;
        Framebuffer strip = Strip(fb, first, last);
        if (strip.pixels == shown.strips[size_t(r)]) continue;
        // Image number r + 1 belongs to this row for good, so sending it again replaces this strip
        // and leaves the others alone.
        out += KittyFrame(strip, w, 1, r + 1, r);
        shown.strips[size_t(r)] = std::move(strip.pixels);
      }
      return out;
    }
    case TtyGraphicsMode::Sixel:
      // Sixels are not split into strips: one changed pixel sends the whole picture again.
      if (fb.pixels == shown.pixels) return {};
      shown.pixels = fb.pixels;
      return SixelFrame(fb, w, h);
    default: {
      const size_t all = size_t(w) * size_t(h) * 3;
      // True on the first update and after a reset. It also guarantees that row_changed below
      // compares buffers of equal length.
      if (shown.cells.size() != all || shown.pixels.size() != fb.pixels.size()) {
        std::vector<uint32_t> cells = MosaicCells(fb, w, h);
        std::string out = MosaicUpdate(cells, {}, w, h);
        shown.cells.swap(cells);
        shown.pixels = fb.pixels;
        return out;
      }
      // Only the cell rows whose pixels changed are worked out again (a flashing lamp is a
      // few rows of the picture), band by band of changed rows, and of those only the cells
      // that came out different are sent.
      std::vector<uint32_t> cells = shown.cells;
      auto first_line = [&](int r) { return r * fb.height / h; };
      auto row_changed = [&](int r) {
        const size_t a = size_t(first_line(r)) * size_t(fb.width);
        const size_t b = size_t(first_line(r + 1)) * size_t(fb.width);
        return !std::equal(fb.pixels.begin() + ptrdiff_t(a), fb.pixels.begin() + ptrdiff_t(b),
                           shown.pixels.begin() + ptrdiff_t(a));
      };
      // Neighbouring changed rows are converted in one go: if rows 3 and 4 changed, their lines
      // become one picture of w x 2 cells, copied back starting at row 3.
      for (int r = 0; r < h;) {
        if (!row_changed(r)) {
          ++r;
          continue;
        }
        int end = r + 1;
        while (end < h && row_changed(end)) ++end;
        if (first_line(end) > first_line(r)) {
          const std::vector<uint32_t> band =
              MosaicCells(Strip(fb, first_line(r), first_line(end)), w, end - r);
          std::copy(band.begin(), band.end(), cells.begin() + ptrdiff_t(size_t(r) * size_t(w) * 3));
        }
        r = end;
      }
      // The comparison needs the old cells, so the swap has to come after it.
      std::string out = MosaicUpdate(cells, shown.cells, w, h);
      shown.cells.swap(cells);
      shown.pixels = fb.pixels;
      return out;
    }
  }
}

}  // namespace platform
