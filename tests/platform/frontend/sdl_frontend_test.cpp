// The sdl front end on SDL's offscreen video driver: it opens, takes key events into the BIOS
// keyboard, and closing the window switches the machine off.
#include <SDL.h>

#include <cstdlib>

#include "platform/frontend/frontend.h"
#include "platform/machine/keyboard.h"
#include "tests/platform/fixture.h"
#include "tests/platform/frontend/sdl_machine_fixture.h"

namespace {

// (Skipped under the address sanitizer; the key mapping itself is tested without SDL video
// above.)
class SdlFrontendTest : public testing_support::SdlMachineTest {
 protected:
  static void Pump() {
    for (int i = 0; i < 3; ++i) {
      SDL_Delay(110);  // past the front end's event interval
      platform::Poll();
    }
  }
};

TEST_F(SdlFrontendTest, KeyAndTextEventsReachTheKeyboard) {
  ASSERT_NE(platform::ActiveFrontend(), nullptr);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_F7;
  e.key.keysym.mod = KMOD_LSHIFT | KMOD_CAPS;
  SDL_PushEvent(&e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "\xC3\xA9");  // é
  SDL_PushEvent(&t);
  Pump();
  ASSERT_EQ(platform::KeyBufferCount(), 2);
  EXPECT_EQ(platform::TakeKey(), 0x5A00);
  EXPECT_EQ(platform::TakeKey(), 0x0082);
  EXPECT_EQ(platform::ShiftState() & 0x42, 0x42);  // Caps Lock and left Shift
  platform::ActiveFrontend()->Tone(400);
  platform::ActiveFrontend()->Tone(0);
}

TEST_F(SdlFrontendTest, ClosingTheWindowSwitchesOff) {
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  EXPECT_THROW(Pump(), platform::PowerOff);
}

}  // namespace
