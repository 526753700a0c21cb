// kolvane: reads the machine options, fills the home folder on first start, switches the
// emulated PC on, runs the program on it in C:\VIDEOTEX, and switches it off again.
#include <SDL.h>
#include <openssl/opensslv.h>
#include <png.h>

#include <boost/version.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

namespace {

// --version: the version, the folders this program would use, and the libraries it was built
// with (what a report of a fault needs).
void PrintVersion() {
  std::string home;
  try {
    home = platform::DefaultHome();
  } catch (const std::exception& e) {
    home = std::string("none (") + e.what() + ")";
  }
  const std::string data = platform::ShippedDataFolder();
  std::printf("kolvane %s\n", KOLVANE_VERSION);
  std::printf("Home folder:   %s (unless --home names another)\n", home.c_str());
  std::printf("Data folder:   %s\n", data.empty() ? "none found" : data.c_str());
  std::printf("Character ROM: %s\n", KOLVANE_VGABIOS);
  std::printf("Built with SDL %d.%d.%d, libpng %s, %s, Boost %d.%d\n", SDL_MAJOR_VERSION,
              SDL_MINOR_VERSION, SDL_PATCHLEVEL, PNG_LIBPNG_VER_STRING, OPENSSL_VERSION_TEXT,
              BOOST_VERSION / 100000, BOOST_VERSION / 100 % 1000);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails and is reported as on a full disk,
  // instead of ending the program at once without completing its files.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::CommandAction action;
  try {
    action = platform::ParseCommandLine(args);
  } catch (const platform::UsageError& e) {
    std::fprintf(stderr, "kolvane: %s\nTry 'kolvane --help' for more information.\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolvane: %s\n", e.what());
    return 2;
  }
  if (action == platform::CommandAction::Help) {
    std::fputs(platform::UsageText().c_str(), stdout);
    return 0;
  }
  if (action == platform::CommandAction::Version) {
    PrintVersion();
    return 0;
  }

  int code = 0;
  try {
    platform::PrepareHome();
    platform::PowerOn();
    platform::dos::ChDir("\\VIDEOTEX");
    // The program ends by returning, by ProgramExit (DOS terminate) or by the machine
    // switching itself off; exit procedures may end it the same ways.
    auto guarded = [&code](void (*fn)()) {
      try {
        fn();
      } catch (const platform::ProgramExit& e) {
        code = e.code;
      } catch (const platform::PowerOff& e) {
        code = e.code;
      }
    };
    guarded([] {
      core::InitialiseModules();
      core::Run();
    });
    guarded(platform::RunExitProcedures);
    code = platform::PowerDown(code);
  } catch (const std::exception& e) {
    platform::PowerDown(1);
    std::fprintf(stderr, "kolvane: %s\n", e.what());
    return 1;
  }
  return code;
}
