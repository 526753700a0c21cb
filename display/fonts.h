// The glyph store the renderer draws from, and loading it from the four font files
// (CGA.FNT, TCGA.FNT, EGA.FNT, TEGA.FNT, 7168 bytes each, in the current directory).
#pragma once

#include <cstdint>

namespace display {

constexpr int kFontSize = 7168;
extern uint8_t FontBuffer[kFontSize];

// Loads the font for the active graphics driver and the current dialect.
void LoadFont();

}  // namespace display
