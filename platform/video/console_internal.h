// Glue between the pieces of the text console: the video card resets the console library and
// the ANSI driver of standard output at power on; tests read the speaker.
#pragma once

#include <cstdint>

namespace platform::internal {

// Console library and ANSI driver back to their power-on state (called by ResetVideo).
void ResetConsoleState();
void ResetCrt();
void ResetAnsiDriver();

// The monitor colours (0xRRGGBB) of the 16 text attribute colours as the card shows them now.
void TextPalette(uint32_t out[16]);

// Frequency the PC speaker plays now (0 = silent).
uint32_t SpeakerFrequency();

}  // namespace platform::internal
