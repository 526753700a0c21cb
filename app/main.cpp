// kolvane: reads the machine options, fills the home folder on first start, switches the
// emulated PC on, runs the program on it in C:\VIDEOTEX, and switches it off again.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

int main(int argc, char** argv) {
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
    std::printf("kolvane %s\n", KOLVANE_VERSION);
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
