// Graphics screens on a host terminal: sixel or kitty graphics where the terminal has them,
// otherwise mosaic symbols at cell resolution.
#pragma once

#include <string>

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

}  // namespace platform
