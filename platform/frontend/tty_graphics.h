// Graphics screens on a host terminal: sixel or kitty graphics where the terminal has them,
// otherwise mosaic symbols at cell resolution.
#pragma once

#include <string>

#include "platform/video.h"

namespace platform {

enum class TtyGraphicsMode { Auto, Sixel, Kitty, Mosaic };

// Parses "auto", "sixel", "kitty", "mosaic"; throws std::invalid_argument otherwise.
TtyGraphicsMode ParseTtyGraphicsMode(const std::string& s);

// The escape sequences that show fb on a terminal of cols x rows character cells, placed from
// the top left corner; `mode` Auto picks from the environment (TERM, TERM_PROGRAM, ...).
std::string TtyGraphicsFrame(const Framebuffer& fb, int cols, int rows, TtyGraphicsMode mode);

}  // namespace platform
