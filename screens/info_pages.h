// The five information pages opened with F10, each a full text screen built from the second
// screen image and the information lines, with the state of the connection filled in.
#pragma once

#include <string>

namespace screens {

// State shown on the pages that the ASCII/ANSI terminal keeps current.
struct InfoPageState {
  std::string CaptureFileName;  // capture file of the ASCII/ANSI terminal, empty when none
  bool LocalEcho = false;
  bool AddLineFeed = false;
  bool ChatLayout = false;
};
extern InfoPageState info_state;

// Page n (1 main screen, 2 function-key menu, 3 ASCII/ANSI terminal, 4 Prestel, 5 Teletel);
// returns after the user's key (Shift-F7 prints the page and keeps it).
void ShowInfoPage(int n);

// The version text shown after message 64 on page 1.
extern const char* const kVersionText;

}  // namespace screens
