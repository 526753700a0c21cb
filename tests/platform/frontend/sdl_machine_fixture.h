// A machine with the window front end on SDL's offscreen video and dummy audio, for the tests
// that run the real SDL front end; skipped under the address sanitizer (see sanitizer.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/fixture.h"
#include "tests/platform/frontend/sanitizer.h"

namespace testing_support {

class SdlMachineTest : public MachineTest {
 protected:
  void SetUp() override {
#ifdef KOLVANE_ASAN
    GTEST_SKIP() << "SDL video under the address sanitizer";
#endif
    MachineTest::SetUp();
  }
  void TearDown() override {
#ifndef KOLVANE_ASAN
    MachineTest::TearDown();
#endif
  }
  void Configure(platform::MachineOptions& o) override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    o.frontend = platform::FrontendKind::Sdl;
  }
};

}  // namespace testing_support
