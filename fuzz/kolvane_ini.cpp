// Arbitrary bytes as the settings file kolvane.ini of the home folder, read as the command line
// reads it (ParseCommandLine with --home: a bad line is refused with its file and line), then
// the settings as their users take them: the port and printer settings as the machine would
// start their back ends (only parsed here, nothing is started), the tty graphics mode, and the
// built-in modem's ATI3 answer. A file that was taken must leave every setting in its form: the
// home folder as given, ports and printers that their parsers accept, a print queue name that
// cannot be read as an option of lp, values cut to their fields.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/com/serial_backends.h"
#include "platform/dos/printer.h"
#include "platform/frontend/tty_graphics.h"
#include "platform/hayes/hayes_modem.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "kolvane.ini fuzz: %s\n", what.c_str());
  std::abort();
}

std::string& Home() {
  static std::string h;
  return h;
}

void CheckTaken() {
  const platform::MachineOptions& o = platform::Options();
  if (o.home != Home()) Finding("the file moved the home folder to " + o.home);
  for (const std::string& com : o.com)
    if (!platform::BackendSettingError(com).empty()) Finding("a port setting its parser refuses");
  for (const std::string& lpt : o.lpt) {
    if (lpt.empty()) continue;
    platform::PrinterBackend b;
    std::string why;
    if (!platform::ParsePrinterBackend(lpt, &b, &why)) Finding("a printer setting refused later");
    if (!b.queue.empty() && b.queue[0] == '-') Finding("a print queue that lp reads as an option");
  }
  if (o.modem_ati3.size() > 80) Finding("the ATI3 answer is longer than its field");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Home() =
      (fs::temp_directory_path() / ("kolvane-fuzz-ini-" + std::to_string(::getpid()))).string();
  fs::create_directories(Home());
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Home(), ec);
  });
  platform::ConfigureClock(platform::ClockKind::Simulated);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(Home() + "/kolvane.ini", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  platform::Options() = platform::MachineOptions{};
  try {
    platform::ParseCommandLine({"--home", Home()});
  } catch (const platform::UsageError&) {
    return 0;  // "kolvane: kolvane.ini:N: ..." and exit code 2
  } catch (const std::exception& e) {
    Finding(std::string("an error that is not a usage error: ") + e.what());
  }
  CheckTaken();
  (void)platform::ParseTtyGraphicsMode(platform::Options().tty_graphics);
  platform::HayesModem modem;
  modem.SetDialer([](const std::string&, std::string*) { return nullptr; });
  modem.SetLineFormat(2400, 8, 0, 1);
  modem.SetOutputs(true, true);
  for (char c : std::string("ATI3\r")) modem.Tx(uint8_t(c));
  for (int i = 0; i < 20; ++i) {
    platform::AdvanceSimulated(50000);
    modem.Pump();
  }
  modem.DropRx();
  return 0;
}
