// Arbitrary bytes of any length as SUPPORT.DAT, read as start-up reads it (LoadSupportFile: a
// short file ends the program with its message), then everything that shows the file's
// tables: the start-up picture (run-length coded, decoded for the adapter the run has,
// KOLVANE_FUZZ_ADAPTER: ega, cga or herc pick the three pictures' decoders), the main screen
// with its header, every message, help text, menu help and title with their colour codes, the
// five information pages, and the fatal errors' texts.
#include <cstdint>
#include <fstream>
#include <string>

#include "core/config.h"
#include "display/graphics_start.h"
#include "fuzz/fuzz_line.h"
#include "screens/fatal_error.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_line::Start();
  fuzz_line::LoadProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(fuzz_line::Home() + "/VIDEOTEX/SUPPORT.DAT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  core::app.HomeDirectory = "C:\\VIDEOTEX\\";
  try {
    core::LoadSupportFile();
  } catch (const platform::ProgramExit&) {
    return 0;  // "File SUPPORT.DAT is incomplete !"
  }
  // The start-up picture waits for a key, or ten seconds.
  fuzz_line::Keys().Type({platform::KeyWord(platform::scan::kSpace, ' ')});
  try {
    display::ShowStartupPicture();
  } catch (const platform::ProgramExit&) {
  }
  screens::DrawMainScreen();
  for (int n = 0; n < core::kMessageCount; ++n) screens::ShowMessage(n, 21 + n % 3, n % 2);
  for (int n = 0; n * 13 < core::kHelpCount; ++n) screens::ShowHelpText(n);
  for (int n = 0; n * 7 < core::kMenuHelpCount; ++n) screens::ShowMenuHelp(n);
  for (int n = 0; n < core::kMessageCount; n += 4) screens::ShowTitle(n);
  for (int item = 1; item <= 7; ++item) screens::HighlightMenuItem(item == 1, item);
  for (int page = 1; page <= 5; ++page) {
    fuzz_line::Keys().Type({}, 3);  // each page is left with Esc
    screens::ShowInfoPage(page);
  }
  fuzz_line::Keys().Type({});
  platform::ClearKeyBuffer();
  for (int code : {1, 2, 3, 4, 7, 10}) (void)screens::FatalErrorText(code);
  return 0;
}
