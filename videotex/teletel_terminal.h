// The Télétel half of the Videotex terminal: its entries in the terminal's dialect table (the
// decoder, the flash and cursor ticks, the redraw after a text screen, F6, the page reset) and
// the start of a Télétel page, also when a log-on script switches the line to Télétel in place.
#pragma once

#include "videotex/videotex_terminal.h"

namespace videotex {

// The Télétel entries of the dialect table.
Dialect TeletelDialectEntries();
// A Télétel page as the terminal starts it: every decoder flag cleared, then the page reset.
void StartTeletelTerminalPage();

}  // namespace videotex
