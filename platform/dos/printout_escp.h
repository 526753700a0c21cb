// A small reader of Epson's ESC/P, enough to show on screen what a dot-matrix printer would put
// on its paper: bit-image graphics (ESC K, L, Y, Z, ESC * in the 8-pin and 24-pin densities, ESC
// ^ with nine pins), line spacing and paper feeds, horizontal positions, margins, pitch, page
// length, form feeds, and text in the printer's own dot-matrix characters. Other commands are
// read over with their parameters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/printout.h"

namespace platform {

struct EscPReading {
  std::vector<PaperPage> pages;                // sheets of the continuous paper
  int bit_image_lines = 0;                     // bit-image commands (one pass of the head each)
  std::map<std::string, int> bit_image_modes;  // "L 120x72 dpi" -> commands
  std::map<int, int> bit_image_columns;        // columns per command -> commands
  int line_feeds = 0;                          // LF, VT and ESC J
  std::set<int> line_spacings;                 // in 1/216 inch, as set
  int text_characters = 0;
  std::set<std::string> unsupported;

  // "1 sheet; bit images: 42 lines (42 of 640 columns; ESC L 120x72 dpi: 42), ..." for logs
  // and golden checks.
  std::string Summary() const;
};

// Reads a job onto 8.5-inch paper, 11-inch sheets, at `dpi` (360 draws every density of the
// common modes in whole pixels). The last sheet is cut below the last line printed.
EscPReading ReadEscP(std::string_view job, int dpi = 360);

}  // namespace platform
