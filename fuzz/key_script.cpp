// Arbitrary bytes as a key script (--keys FILE), loaded as the machine loads it (LoadKeyScript:
// a bad line is refused with its file and line), then fed to the BIOS keyboard on machine time
// and read by the program's key wait until the script is used up: keys, texts, waits and
// snapshots (written into a scratch folder, the current folder of each input; inputs that
// name a snapshot with a "/" in it are set aside, as those would write elsewhere).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_line.h"
#include "platform/machine/keyscript.h"

namespace {

namespace fs = std::filesystem;

fs::path& Scratch() {
  static fs::path p;
  return p;
}

// The seconds the script's wait lines add up to (an upper bound: lines the loader refuses are
// counted too).
double WaitSeconds(std::string_view text) {
  double total = 0;
  size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte-order mark
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == text.npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == line.npos || line.compare(first, 4, "wait") != 0) continue;
    const double secs = std::strtod(line.c_str() + first + 4, nullptr);
    if (!(secs >= 0 && secs <= 86400)) continue;  // refused by the loader
    total += secs;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_line::Start();
  Scratch() = fs::path(fuzz_line::Home()) / "scripts";
  fs::create_directories(Scratch());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("snapshot") != text.npos && text.find('/') != text.npos) return -1;
  const fs::path here = fs::current_path();
  fs::current_path(Scratch());
  const std::string path = (Scratch() / "FUZZ.KEYS").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), std::streamsize(text.size()));
  platform::ClearKeyBuffer();
  try {
    platform::LoadKeyScript(path);
    // The machine steps its clock tick by tick (18.2 a second) even while it waits, so a
    // script that waits long (up to a day a line) is only read: a minute of waits is played.
    const bool play = WaitSeconds(text) <= 60;
    // The program waits for keys a second at a time until the script is used up.
    for (int i = 0; play && i < 200000 && !platform::KeyScriptExhausted(); ++i) {
      toolkit::KeyCode key = 0;
      toolkit::ReadKeyTimeout(key, 1, nullptr, 0);
    }
    if (play && !platform::KeyScriptExhausted()) {
      std::fprintf(stderr, "key script fuzz: the script was never used up\n");
      std::abort();
    }
  } catch (const std::runtime_error&) {
    // A refused script: kolvane names the line and stops.
  }
  platform::ResetKeyScript();
  platform::ClearKeyBuffer();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Scratch(), ec)) fs::remove_all(e.path(), ec);
  fs::current_path(here);
  return 0;
}
