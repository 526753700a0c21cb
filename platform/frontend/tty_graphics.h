// Graphics screens on a host terminal: sixel or kitty graphics where the terminal has them,
// otherwise mosaic symbols at cell resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/video.h"

namespace platform {

enum class TtyGraphicsMode { Auto, Sixel, Kitty, Mosaic };

// Parses "auto", "sixel", "kitty", "mosaic"; throws std::invalid_argument otherwise.
TtyGraphicsMode ParseTtyGraphicsMode(const std::string& s);

// What Auto means in this environment: kitty graphics for kitty (TERM xterm-kitty or
// KITTY_WINDOW_ID) outside tmux, sixel where TERM names it or chafa's terminal database
// knows the terminal for sixels, mosaic symbols otherwise.
TtyGraphicsMode DetectTtyGraphics();

// The escape sequences that show fb on a terminal of cols x rows character cells, placed from
// the top left corner; `mode` Auto picks from the environment (TERM, TERM_PROGRAM, ...).
// The picture keeps the 4:3 shape of the monitor (a cell taken as twice as high as wide).
// Mosaic symbols are sextants with half blocks; the machine setting tty_mosaic=half keeps to
// half blocks for fonts without sextants.
std::string TtyGraphicsFrame(const Framebuffer& fb, int cols, int rows, TtyGraphicsMode mode);

// What the terminal shows of the last picture sent, so that the next one sends only what
// changed: mosaic cells (symbol and colours; only the cell rows whose pixels changed are
// worked out again) or, for kitty graphics, the picture in strips one cell row high. Sixels
// are sent whole, when the picture changed at all.
struct TtyGraphicsShown {
  TtyGraphicsMode mode = TtyGraphicsMode::Auto;
  int cols = 0, rows = 0;
  std::vector<uint32_t> cells;                // mosaic: symbol, foreground, background per cell
  std::vector<std::vector<uint32_t>> strips;  // kitty: the pixels of each strip
  std::vector<uint32_t> pixels;               // sixel and mosaic: the whole picture
};
// The escape sequences that bring the terminal from `shown` to fb (all of it when shown is
// empty or was for another size or mode); updates shown.
std::string TtyGraphicsUpdate(const Framebuffer& fb, int cols, int rows, TtyGraphicsMode mode,
                              TtyGraphicsShown& shown);

}  // namespace platform
