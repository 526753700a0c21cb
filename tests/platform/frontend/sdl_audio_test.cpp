// The sdl front end on a machine without a sound device: a tone is silent, and nothing that
// the audio libraries have to say about the missing card reaches standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/frontend/frontend.h"
#include "platform/machine/machine.h"
#include "tests/platform/fixture.h"
#include "tests/platform/frontend/sanitizer.h"

namespace {

// How SDL's audio drivers are reached; in each, ALSA is asked for a card that is not there
// (ALSA_CARD) and PulseAudio for a server that is not there, so the machine has no sound
// device whatever the host has.
struct AudioCase {
  const char* name;
  const char* driver;  // SDL_AUDIODRIVER, or nullptr: SDL's own choice
};

void PrintTo(const AudioCase& c, std::ostream* os) {
  *os << c.name;
}

class SdlWithoutSoundTest : public testing_support::MachineTest,
                            public ::testing::WithParamInterface<AudioCase> {
 protected:
  void SetUp() override {
#ifdef KOLVANE_ASAN
    // The system's EGL and X libraries SDL loads keep allocations past exit.
    GTEST_SKIP() << "SDL video under the address sanitizer";
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (GetParam().driver)
      setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    setenv("ALSA_CARD", "kolvane-test-no-such-card", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/kolvane-test-pulse", 1);
    setenv("PIPEWIRE_REMOTE", "kolvane-test-no-such-remote", 1);
    ::testing::internal::CaptureStderr();
    capturing_ = true;
    MachineTest::SetUp();
  }
  void TearDown() override {
#ifndef KOLVANE_ASAN
    MachineTest::TearDown();
#endif
    if (capturing_) ::testing::internal::GetCapturedStderr();
  }
  void Configure(platform::MachineOptions& o) override {
    o.frontend = platform::FrontendKind::Sdl;
  }
  bool capturing_ = false;
};

TEST_P(SdlWithoutSoundTest, ATonePrintsNothing) {
  platform::Frontend* f = platform::ActiveFrontend();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3; ++i) {  // a second tone does not ask for the device again either
    f->Tone(880);
    platform::Poll();
    f->Tone(0);
    platform::Poll();
  }
  platform::PowerDown(0);
  std::string printed = ::testing::internal::GetCapturedStderr();
  capturing_ = false;
  EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlWithoutSoundTest,
                         ::testing::Values(AudioCase{"SdlsChoice", nullptr},
                                           AudioCase{"Alsa", "alsa"},
                                           AudioCase{"PulseAudio", "pulseaudio"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
