// Arbitrary log-on scripts played (or, when the input has no file, learned) at the start of a
// call, as the terminals do: the Videotex terminal on a Prestel or a Télétel call, or the
// ASCII/ANSI terminal, each started by its real entry with the script pending, with the
// service's bytes and the user's keys from the input. The carrier drops once the service's
// bytes are used up, so every wait of a script (",", ".", ":n:", "=text=", "{comment}") ends;
// the script must then be over and the terminal left.
//
// Input: a flags byte (bits 0-1: 0 Prestel, 1 Télétel, 2 or 3 ASCII/ANSI; bit 2: no script
// file, so the terminal learns one), the script's length (two bytes, low first), the number of
// keys (one byte), then the script file, the keys (0 Enter, 1 F9, printable characters
// typed, other bytes a pause) and the service's bytes.
#include "videotex/logon_script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "fuzz/fuzz_line.h"
#include "modem/dialling.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "log-on script fuzz: %s\n", what);
  std::abort();
}

fs::path ScriptPath() {
  return fs::path(fuzz_line::Home()) / "VIDEOTEX" / "FUZZ.SCR";
}

// The terminal for TerminalMode, as the main loop enters it, again after an in-band switch.
void EnterTerminals() {
  auto& term = videotex::terminal;
  for (int i = 0; i < 4; ++i) {
    term.ModeSwitched = false;
    switch (term.TerminalMode) {
      case videotex::kModeAnsi:
        ansi::AnsiTerminal();
        break;
      case videotex::kModePrestel:
        term.TeletelDialect = 0;
        videotex::RunVideotexTerminal();
        break;
      case videotex::kModeTeletel:
        term.TeletelDialect = 1;
        videotex::RunVideotexTerminal();
        break;
      default:
        return;
    }
    if (!term.ModeSwitched || !serial::CarrierDetect(serial::line.CurrentPort)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_line::Start();
  fuzz_line::LoadProgram();
  fuzz_line::Keys().Active = [] { return videotex::terminal.ScriptActive; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  size_t at = 4;
  const size_t script_len = std::min(size - at, size_t(data[1] | data[2] << 8));
  const uint8_t* script = data + at;
  at += script_len;
  const size_t key_count = std::min(size - at, size_t(data[3]));
  const uint8_t* key_bytes = data + at;
  at += key_count;

  std::error_code ec;
  fs::remove(ScriptPath(), ec);
  const bool learn = flags & 4;
  if (!learn)
    std::ofstream(ScriptPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(script), std::streamsize(script_len));

  using platform::KeyWord;
  namespace scan = platform::scan;
  std::vector<uint16_t> keys;
  for (size_t i = 0; i < key_count; ++i) {
    const uint8_t k = key_bytes[i];
    if (k == 0)
      keys.push_back(KeyWord(scan::kEnter, 13));
    else if (k == 1)
      keys.push_back(KeyWord(scan::kF1 + 8, 0));
    else if (k >= 0x20 && k < 0x7F)
      keys.push_back(platform::KeyForChar(k));
    else
      keys.push_back(0);
  }
  platform::ClearKeyBuffer();
  fuzz_line::Keys().Type(keys);

  auto& term = videotex::terminal;
  const int dialect = flags & 3;
  term.TerminalMode = dialect == 0   ? videotex::kModePrestel
                      : dialect == 1 ? videotex::kModeTeletel
                                     : videotex::kModeAnsi;
  term.ModeSwitched = false;
  term.LeaveTerminal = false;
  serial::line.ReplayOn = false;
  serial::line.CaptureActive = false;
  serial::line.LeaveAnsiTerminal = false;
  ansi::ansi_state = ansi::AnsiState{};
  modem::call.ScriptName = "FUZZ.SCR";
  term.ScriptActive = true;
  fuzz_line::SetInput(data + at, size - at, /*hang_up_at_end=*/true);
  EnterTerminals();
  if (term.ScriptActive) Finding("the script was still active after the terminal was left");

  fuzz_line::Keys().Type({});
  platform::ClearKeyBuffer();
  fuzz_line::SetInput(nullptr, 0);
  fs::remove(ScriptPath(), ec);
  return 0;
}
