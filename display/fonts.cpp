#include "display/fonts.h"

#include <cstring>
#include <string>

#include "display/graphics_start.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "videotex/terminal_state.h"

namespace display {

uint8_t FontBuffer[kFontSize];

namespace {

// A file that opens but cannot be read whole ends the program as the runtime does on a read
// error with I/O checking on ("disk read error"); the person at the host is told which file
// and what is wrong with it.
[[noreturn]] void ReadError(const char* name, const std::string& what) {
  platform::dos::WriteStdout("Runtime error 100\r\n");
  platform::ReportToHost(std::string(name) + " " + what + " (runtime error 100, disk read error)");
  throw platform::ProgramExit{100};
}

void LoadFile(const char* name, bool bell_when_missing) {
  std::memset(FontBuffer, 0, sizeof FontBuffer);
  platform::dos::Handle h = platform::dos::Open(name, platform::dos::Mode::Read);
  if (h < 0) {
    std::memset(FontBuffer, 0, sizeof FontBuffer);
    if (bell_when_missing) platform::dos::WriteStdout("\a");
    return;
  }
  const long size = platform::dos::Size(h);
  long got = platform::dos::Read(h, FontBuffer, kFontSize);
  int closed = platform::dos::Close(h);
  if (got >= 0 && got < long(kFontSize))
    ReadError(name, "is " + std::to_string(size >= 0 ? size : got) +
                        " bytes long; a font file has " + std::to_string(kFontSize));
  if (got != kFontSize || closed != 0) ReadError(name, "cannot be read");
}

}  // namespace

void LoadFont() {
  const bool teletel = videotex::terminal.TeletelDialect != 0;
  switch (graphics.GraphicsDriver) {
    case kDriverCga:
      LoadFile(teletel ? "TCGA.FNT" : "CGA.FNT", false);
      break;
    case kDriverEga:
    case 9:  // a VGA reported as such by the library
      LoadFile(teletel ? "TEGA.FNT" : "EGA.FNT", true);
      break;
    case kDriverHercules:
      LoadFile(teletel ? "TEGA.FNT" : "EGA.FNT", false);
      break;
    default:
      break;  // the buffer stays as it was
  }
}

}  // namespace display
