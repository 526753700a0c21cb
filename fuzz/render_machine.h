// The machine a decoder harness draws on: started once, headless on the simulated clock,
// graphics on the adapter named by KOLVANE_FUZZ_ADAPTER (vga, ega, cga, cga16, mcga or herc;
// default ega). A bad name or a machine that cannot start stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "videotex/page_render.h"

inline void StartFuzzMachine() {
  const char* name = std::getenv("KOLVANE_FUZZ_ADAPTER");
  platform::Adapter adapter = platform::Adapter::Ega;
  if (name && !videotex::AdapterFromName(name, adapter)) {
    std::fprintf(stderr, "unknown KOLVANE_FUZZ_ADAPTER %s\n", name);
    std::abort();
  }
  const std::string error = videotex::StartRenderMachine(adapter);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
}
