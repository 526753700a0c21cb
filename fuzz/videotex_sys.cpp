// Arbitrary bytes of any length as VIDEOTEX.SYS, read as start-up reads it (LoadConfig), then
// what the program does with the settings: the modem type's commands, the main screen, the
// settings screen walked through every line and saved with F9, the modem command screen walked
// through and left, and graphics started for the display setting. Every value read must lie
// in its range, and a saved record must read back as the same record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/settings_screens.h"
#include "fuzz/fuzz_line.h"
#include "modem/profiles.h"
#include "screens/main_screen.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "VIDEOTEX.SYS fuzz: %s\n", what);
  std::abort();
}

std::string SysPath() {
  return fuzz_line::Home() + "/VIDEOTEX/VIDEOTEX.SYS";
}

std::vector<uint8_t> ReadSys() {
  std::ifstream in(SysPath(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void CheckRanges(const core::Config& c) {
  if (c.ConfiguredPort > 4 || c.LastPort > 4) Finding("a port outside 0-4");
  if (c.DisplayAdapter > 6) Finding("a display setting outside 0-6");
  if (c.DialMode != 'P' && c.DialMode != 'T') Finding("a dial mode other than P and T");
  if (c.SavedLine.parity > 4 || (c.SavedLine.data_bits != 7 && c.SavedLine.data_bits != 8) ||
      (c.SavedLine.stop_bits != 1 && c.SavedLine.stop_bits != 2))
    Finding("line settings out of range");
  if (c.TransferProtocol > 1 || c.LinkSwitch9600 > 1) Finding("a switch other than 0 and 1");
  for (const std::string* s : {&c.DialPrefix, &c.ModemName, &c.DownloadDirectory, &c.LinkOnCommand,
                               &c.LinkOffCommand, &c.ExtraInitCommand})
    if (s->size() > 255) Finding("a text longer than its field");
  for (const std::string& s : c.UserModemStrings)
    if (s.size() > 8) Finding("a modem string longer than its field");
}

std::vector<uint16_t> Presses(uint16_t key, int n) {
  return std::vector<uint16_t>(size_t(n), key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_line::Start();
  fuzz_line::LoadProgram();
  modem::SetFixedTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::KeyWord;
  namespace scan = platform::scan;
  std::ofstream(SysPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  platform::dos::ChDir("\\VIDEOTEX");
  core::app.HomeDirectory = "C:\\VIDEOTEX\\";
  core::LoadConfig();
  CheckRanges(core::config);

  // Saved and read again, the record is the same.
  const std::vector<uint8_t> record = core::EncodeConfig(core::config);
  if (core::SaveConfig() != 0) Finding("the settings could not be saved");
  if (ReadSys() != record) Finding("the saved file is not the record");
  core::LoadConfig();
  if (core::EncodeConfig(core::config) != record) Finding("the record read back differs");

  modem::FillModemCommands();
  screens::DrawMainScreen();
  // Every line of the settings (the download folder is checked on Enter), then F9 saves.
  const uint16_t enter = KeyWord(scan::kEnter, 13);
  std::vector<uint16_t> keys = Presses(enter, 6);
  keys.push_back(KeyWord(scan::kF1 + 8, 0));
  fuzz_line::Keys().Type(keys, 8);
  core::SettingsScreen();
  CheckRanges(core::config);
  // The modem commands, line by line, left with Esc (F9 would search for the modem).
  fuzz_line::Keys().Type(Presses(enter, 8), 8);
  core::ModemCommandScreen();
  fuzz_line::Keys().Type({});
  platform::ClearKeyBuffer();

  try {
    display::InitDisplay(core::config.DisplayAdapter);
    display::LeaveGraphics();
  } catch (const platform::ProgramExit&) {
    // A setting for another adapter than the machine's: the program ends with its message.
  }
  return 0;
}
