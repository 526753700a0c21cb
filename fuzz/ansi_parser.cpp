// Feeds arbitrary bytes from the line to the ASCII/ANSI terminal's receive step: the escape
// parser, the sequences acted on the text cells and those handed to the console's ANSI driver,
// insert mode, repeat and the chat layout's windows. Every cell written must stay on the
// 80 x 25 screen, and the cursor with it.
#include <cstdlib>

#include "ansi/ansi_terminal.h"
#include "fuzz/fuzz_line.h"
#include "platform/video/crt.h"
#include "platform/video/video.h"
#include "videotex/terminal_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_line::Start();
  ansi::ansi_state = ansi::AnsiState{};
  // The first byte picks the layout and the modes the terminal starts in.
  if (size > 0) {
    ansi::ansi_state.ChatLayout = data[0] & 1;
    ansi::ansi_state.LocalEcho = data[0] & 2;
    ansi::ansi_state.InsertOn = data[0] & 4;
    ++data;
    --size;
  }
  videotex::terminal.TerminalMode = videotex::kModeAnsi;
  serial::line.LeaveAnsiTerminal = false;
  serial::line.CaptureActive = false;
  platform::crt::Window(1, 1, 80, 25);
  platform::crt::ClrScr();
  fuzz_line::SetInput(data, size);
  for (int steps = 0; steps < 200000 && !fuzz_line::Consumed(); ++steps) {
    ansi::AnsiReceive();
    int col = 0, row = 0;
    platform::CursorPosition(&col, &row);
    if (col < 0 || col > 79 || row < 0 || row > 24) std::abort();
  }
  return 0;
}
