// Page files: a raw copy of what a service sent, so that pages can be shown again without a
// connection. Capture (F1 on a Videotex page) writes every received byte but Ctrl-Z, a NUL
// before each form feed and a 255 after each key that asks for another page; the replay (F3 in
// the menu) feeds a file to the decoders again and pauses at every page mark. ".PRE" files are
// Prestel, ".TEL" Télétel, ".ANS" the ASCII/ANSI terminal's.
#pragma once

#include <string>

namespace videotex {

constexpr unsigned char kPageSeparator = 0xFF;

struct PageFileState {
  // The last capture name, shown again as the default (without its extension).
  std::string PageFileName;
  std::string CaptureName;  // the file being captured to ("NAME.PRE"), empty when none
  bool OverlayOn = false;   // the cell overlay of the replay (Alt-F9 / Ctrl-F9)
  int ReplayMessage = 0;    // the message a replay pause shows in the status row, 0 none
};
extern PageFileState page_files;

// F1 in the Videotex terminal: stops a running capture, or asks for a name and starts one.
void ToggleCapture();
// The capture dialog in the status row; true when a capture was started.
bool CaptureDialog();
// Closes the capture file (hang-up, loss of carrier, program end); nothing when none is open.
void CloseCapture();
// A write to the capture file failed (the serial layer stopped the capture): says so on the
// page.
void ReportCaptureFailure();

// The question in the status row whether the existing file `name` may be replaced (message 37,
// answered with the yes letter of message 10); true for yes.
bool ConfirmOverwrite(const std::string& name);

// F3 in the menu when no carrier is present: asks for a page file in the home directory and
// replays it in the terminal of its type. Leaves LastKey as the menu expects it.
void ReplayPageFile();
// The replay loop run by the Videotex terminal while ReplayOn.
void ReplayViewer();

}  // namespace videotex
