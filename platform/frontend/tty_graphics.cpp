// Placeholder: graphics on the terminal are being built.
#include "platform/frontend/tty_graphics.h"

#include <stdexcept>

namespace platform {

TtyGraphicsMode ParseTtyGraphicsMode(const std::string& s) {
  if (s == "auto") return TtyGraphicsMode::Auto;
  if (s == "sixel") return TtyGraphicsMode::Sixel;
  if (s == "kitty") return TtyGraphicsMode::Kitty;
  if (s == "mosaic") return TtyGraphicsMode::Mosaic;
  throw std::invalid_argument("unknown terminal graphics mode: " + s);
}

std::string TtyGraphicsFrame(const Framebuffer&, int, int, TtyGraphicsMode) { return {}; }

}  // namespace platform
