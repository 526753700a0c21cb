// kolvane: switches the emulated PC on with the machine options, runs the program on it, and
// switches it off again.
#include <cstdio>
#include <exception>

#include "core/startup.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  int code = 0;
  try {
    platform::PowerOn();
    try {
      core::InitialiseModules();
      core::Run();
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    } catch (const platform::PowerOff& e) {
      code = e.code;
    }
    platform::RunExitProcedures();
    platform::PowerDown(code);
  } catch (const std::exception& e) {
    platform::PowerDown(1);
    std::fprintf(stderr, "kolvane: %s\n", e.what());
    return 1;
  }
  return code;
}
