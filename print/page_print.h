// Printing the Videotex page on the screen three ways: a dot-matrix bit image in the ESC/P
// style through the BIOS printer service, a plain text print of the page's characters, and HP
// PCL raster graphics at 150 dpi, turned a quarter turn, with colours as grey patterns. The
// graphics prints read the screen's pixels (video memory, or the video BIOS on EGA/VGA); the
// text print reads the page store. Every print goes to the first ready printer and stops at
// the first status or write that fails, with the not-ready notice in the status row.
#pragma once

#include <cstdint>
#include <string>

namespace print {

struct PrinterState {
  int16_t Port = -1;    // the printer of the print going on (0 for LPT1)
  bool Failed = false;  // a status or a write of that print failed: it stopped there
};
extern PrinterState printer;

// Module start-up: the print keys of the Videotex terminal and the page viewer.
void InitPrinter();

// Shift-F7 (graphics_mode off) opens PrintMenu, Ctrl-F7 prints PCL.
void PrintPage(bool graphics_mode);

// The question in the status row, then the bit image or the text print.
void PrintMenu();
// The page's characters, row by row, to the DOS device of the port. True when all went out.
bool PrintPageText(int16_t port);
// The dot-matrix screen dump through int 17h to the port: density 1 is ESC L, others ESC *.
bool PrintBitImage(bool invert, uint8_t density, int16_t port);
// The PCL raster print to the first ready printer (the notice when there is none).
bool PrintPcl();

// What the text print sends for the page on the screen (rows 1 to 24, each ending CR LF).
std::string PageTextForPrinter();

// The notice of message 30 in the status row (its 25th character, a colour code, shown as a
// blank) in red, with a beep, for a second.
void ShowNotReady();

}  // namespace print
