// The DOS shell in the window front end (SDL's offscreen driver): the shell runs on the
// pseudo-terminal drawn onto the PC's screen, and keys typed in the window reach it.
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/exec.h"
#include "platform/frontend/frontend.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "tests/platform/fixture.h"
#include "tests/platform/frontend/sdl_machine_fixture.h"

namespace {

class SdlShellTest : public testing_support::SdlMachineTest {
 protected:
  // Puts SDL events into the window's queue one by one, each once the keyboard buffer has
  // taken the keys of the one before (a person types no faster than the buffer empties).
  class Typist : public platform::EventSource {
   public:
    Typist() { platform::AddEventSource(this); }
    ~Typist() override { platform::RemoveEventSource(this); }
    void Text(const std::string& text) {
      for (char c : text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        t.text.text[0] = c;
        events_.push_back(t);
      }
    }
    void Return() {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_RETURN;
      events_.push_back(e);
    }
    void Pump() override {
      if (next_ < events_.size() && platform::KeyBufferCount() == 0)
        SDL_PushEvent(&events_[next_++]);
    }

   private:
    std::vector<SDL_Event> events_;
    size_t next_ = 0;
  };

  static bool ScreenShows(const std::string& text) {
    std::string screen;
    for (int i = 0; i < 2000; ++i) screen += char(platform::Read8(0xB800, uint16_t(i * 2)));
    return screen.find(text) != std::string::npos;
  }
};

TEST_F(SdlShellTest, KeysTypedInTheWindowReachTheShell) {
  ASSERT_NE(platform::ActiveFrontend(), nullptr);
  platform::dos::SetEnv("SHELL", "/bin/sh");
  platform::dos::SetEnv("PROMPT", "$G");
  Typist typist;
  typist.Text("echo sdl-$((6*7))");
  typist.Return();
  typist.Text("exit");
  typist.Return();
  EXPECT_EQ(platform::dos::Exec(*platform::dos::GetEnv("COMSPEC"), ""), 0);
  // (The output may come after the echo of "exit", typed ahead: "exsdl-42".)
  EXPECT_TRUE(ScreenShows("sdl-42"));
}

}  // namespace
