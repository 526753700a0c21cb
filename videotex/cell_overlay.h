// The cell overlay of a page replay: after each decoded byte, the status row shows the byte,
// the cursor position and the delimiter and attribute bits of the cell under the cursor, so a
// page can be examined as it is built one byte at a time (Alt-F9 on, Ctrl-F9 off).
#pragma once

#include <cstdint>
#include <string>

namespace videotex {

// The overlay text for byte b with the cell under DrawCursor: kept_underline and
// kept_concealed are the pen's flags before the cell was loaded.
std::string CellOverlayText(uint8_t b, bool kept_underline, bool kept_concealed);
// Shows the overlay for the byte b just decoded; the pen is as before afterwards.
void ShowCellOverlay(uint8_t b);

}  // namespace videotex
