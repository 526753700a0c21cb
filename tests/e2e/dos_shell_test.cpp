// The DOS shell as a user meets it: F4 in the function-key menu of the real kolvane binary,
// headless (the shell drawn onto the PC's screen) and in a real terminal (tmux: the shell takes
// the terminal over), a command typed, exit, and back to the same screen; the terminal is as it
// was once kolvane has ended.
#include <chrono>
#include <cstdint>
#include <thread>

#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

// The header's date and clocks (rows 2 and 3 from column 56) change while the test runs.
std::string MaskClock(const std::string& line, size_t row) {
  return row == 1 || row == 2 ? e2e::MaskColumns(line, 56, INT32_MAX) : line;
}

class DosShellE2e : public e2e::ProgramTest {
 protected:
  // A short folder name: the shell's prompt shows it.
  DosShellE2e() : e2e::ProgramTest("sh", false, 8) {}
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directories(dir_ / "user");
  }
  // The environment of kolvane: a plain shell and a home without start-up files.
  std::string Environment() const {
    return "env SHELL=/bin/sh HOME=" + (dir_ / "user").string() + " ";
  }
};

TEST_F(DosShellE2e, F4OpensTheShellOnThePcScreenAndExitComesBack) {
  const std::string d = dir_.string();
  std::ofstream(dir_ / "keys") << "wait 12\nEsc\nwait 1\nF6\nwait 1\nsnapshot " << d
                               << "/menu.txt\nF4\nwait 1\n\"echo e2e-$((6*7))\"\nEnter\nwait 1\n"
                               << "snapshot " << d << "/shell.txt\n\"exit\"\nEnter\nwait 1\n"
                               << "snapshot " << d << "/after.txt\n";
  const e2e::Outcome run = e2e::RunShell(
      "", e2e::kTimeout + Environment() + Kolvane("--keys " + d + "/keys"), dir_ / "stderr");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> shell = e2e::TextRows(ReadAll(dir_ / "shell.txt"));
  ASSERT_GE(shell.size(), 25u);
  EXPECT_EQ(shell[0], "Swapping out...");
  EXPECT_EQ(shell[1].rfind("(Type exit to return to VIDEOTEX) /", 0), 0u) << shell[1];
  bool answered = false;
  for (size_t r = 0; r < 25; ++r) answered = answered || shell[r] == "e2e-42";
  EXPECT_TRUE(answered) << ReadAll(dir_ / "shell.txt");
  // Back on the screen the shell was opened from, characters and attributes.
  const std::vector<std::string> menu = e2e::TextRows(ReadAll(dir_ / "menu.txt"));
  const std::vector<std::string> after = e2e::TextRows(ReadAll(dir_ / "after.txt"));
  ASSERT_EQ(menu.size(), after.size());
  for (size_t r = 0; r < menu.size(); ++r)
    EXPECT_EQ(MaskClock(after[r], r), MaskClock(menu[r], r)) << "line " << r + 1;
}

// In a terminal: the shell has the terminal itself (the alternate screen is off), and kolvane
// gives the terminal back as it found it, once after the shell and once at its end.
TEST_F(DosShellE2e, F4InTheTerminalHandsItOverAndTakesItBack) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string d = dir_.string();
  const e2e::Tmux tmux("kolvane-sh-" + std::to_string(::getpid()));
  const std::string inner = "stty -g > " + d + "/stty-before; " + Environment() + Program() +
                            " --frontend tty --clock simulated; echo kolvane-ended $?; stty -g > " +
                            d + "/stty-after; sleep 60";
  tmux.Open("\"sh -c '" + inner + "'\"");
  auto screen = [&] { return tmux.Capture(); };
  auto alternate = [&] { return tmux("display-message -p '#{alternate_on}'"); };
  auto wait_for = [&](const std::string& text, const char* key = nullptr) {
    for (int i = 0; i < 300; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      if (key && i % 10 == 9) tmux(std::string("send-keys ") + key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // Past the start-up picture to the directory, then the menu and its direct-dial form.
  // (Space, not Esc: an Esc that comes while the modem is still being looked for ends the
  // search, on a busy machine before the picture is up.)
  ASSERT_TRUE(wait_for("F6", "Space")) << screen();
  tmux("send-keys F6");
  ASSERT_TRUE(wait_for("The number is dialled")) << screen();
  const std::string menu = screen();
  tmux("send-keys F4");
  ASSERT_TRUE(wait_for("(Type exit to return to VIDEOTEX)")) << screen();
  EXPECT_NE(screen().find("Swapping out..."), std::string::npos) << screen();
  EXPECT_EQ(alternate(), "0\n");
  tmux("send-keys 'echo tty-$((6*7))' Enter");
  ASSERT_TRUE(wait_for("tty-42\n")) << screen();
  tmux("send-keys exit Enter");
  ASSERT_TRUE(wait_for("The number is dialled")) << screen();
  EXPECT_EQ(alternate(), "1\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> before = e2e::TextRows(menu), back = e2e::TextRows(screen());
  ASSERT_EQ(before.size(), back.size());
  for (size_t r = 0; r < before.size(); ++r)
    EXPECT_EQ(MaskClock(back[r], r), MaskClock(before[r], r)) << "row " << r + 1;
  // The menu, the directory, the quit question: the terminal is the outer shell's again.
  // Each key once its screen is up, and again when nothing came of it after a few seconds:
  // the direct-dial form and the quit question empty the keyboard before they read it, and a
  // slow program (under the sanitizers, say) may draw the form before it empties it.
  auto press = [&](const char* key, const std::string& text) {
    for (int tries = 0; tries < 5; ++tries) {
      tmux(std::string("send-keys ") + key);
      for (int i = 0; i < 40; ++i) {
        if (screen().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    return false;
  };
  ASSERT_TRUE(press("F7", "Choose a service with the arrow keys")) << screen();
  ASSERT_TRUE(press("F7", "(Y/N) ?")) << screen();
  tmux("send-keys Enter");
  EXPECT_TRUE(wait_for("kolvane-ended 0")) << screen();
  for (int i = 0; i < 50 && !fs::exists(dir_ / "stty-after"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(alternate(), "0\n");
  EXPECT_EQ(ReadAll(dir_ / "stty-after"), ReadAll(dir_ / "stty-before"));
}

}  // namespace
