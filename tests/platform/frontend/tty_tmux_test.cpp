// The tty front end in a real terminal (tmux): the screen it shows matches the text dump, keys
// typed into the terminal arrive as BIOS key words, and the terminal is given back.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "tests/platform/fixture.h"

namespace {

using testing_support::GoldenDir;

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so callers judge by the text alone.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

// Runs inside tmux: shows the test screen through the tty front end and records the keys.
TEST(TtyChild, ShowTestScreenAndRecordKeys) {
  // The variable is both the switch that lets this test run and the path of the file that receives
  // the recorded keys.
  const char* out = std::getenv("KOLVANE_TTY_CHILD");
  if (!out) GTEST_SKIP() << "runs inside the tmux test only";
  auto& o = platform::Options();
  o = platform::MachineOptions{};
  o.home = std::filesystem::temp_directory_path().string();
  o.frontend = platform::FrontendKind::Tty;
  platform::PowerOn();
  testing_support::DrawTestScreen();
  std::string keys;
  // Twenty seconds in microseconds, a limit in case q does not arrive.
  uint64_t end = platform::NowMicros() + 20000000;
  while (platform::NowMicros() < end) {
    if (!platform::KeyWaiting()) continue;
    uint16_t k = platform::TakeKey();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", k);
    keys += hex;
    if (k == 0x1071) break;  // q
  }
  // The temporary stream closes at the end of this statement, so the file is complete before this
  // process exits and the shell in the pane prints "done".
  std::ofstream(out) << keys;
  platform::PowerDown(0);
}

TEST(TtyFrontend, ShowsTheScreenInTmuxAndReadsItsKeys) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  std::string session = "kolvane-tty-" + std::to_string(::getpid());
  auto keys_file = std::filesystem::temp_directory_path() / (session + ".keys");
  std::filesystem::remove(keys_file);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The pane runs this same test binary, filtered down to the child test. "done" is printed once
  // the child has exited, and the sleep keeps the pane alive so that it can still be captured
  // afterwards.
  Shell("tmux new-session -d -s " + session + " -x 80 -y 25 'env KOLVANE_TTY_CHILD=" +
        keys_file.string() + " " + self + " --gtest_filter=TtyChild.*; echo done; sleep 30' 2>&1");
  auto capture = [&] { return Shell("tmux capture-pane -p -t " + session); };
  std::string screen;
  for (int i = 0; i < 100 && screen.find("kolvane text") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = capture();
  }
  // The awaited text may show before the rest of the screen is drawn, so the pane is captured
  // again after a pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  screen = capture();
  // tmux trims trailing blanks; compare the rows of the golden dump trimmed the same way.
  std::ifstream golden(GoldenDir() / "vga_text.txt");
  std::string line, want;
  for (int r = 0; r < 25 && std::getline(golden, line); ++r) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    want += line + "\n";
  }
  std::string got;
  std::istringstream rows(screen);
  for (int r = 0; r < 25 && std::getline(rows, line); ++r) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    got += line + "\n";
  }
  EXPECT_EQ(got, want);
  std::string colours = Shell("tmux capture-pane -p -e -t " + session);
  // The failure message starts at sgr + 1 to leave out the ESC, which would otherwise act on the
  // terminal showing the test's output.
  for (const char* sgr :
       {"\x1b[44m", "\x1b[93m", "\x1b[33m", "\x1b[97m"})  // blue, yellow, brown, white
    EXPECT_NE(colours.find(sgr), std::string::npos) << sgr + 1;

  Shell("tmux send-keys -t " + session + " F1 S-F7 C-F2 M-F10 Up PgDn Home");
  // Escape goes alone, with a pause after it: Alt+x reaches a program as ESC x, so an ESC with
  // bytes right behind it could be taken for the start of another key.
  Shell("tmux send-keys -t " + session + " Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shell("tmux send-keys -t " + session + " M-x BTab q");
  std::string after;
  for (int i = 0; i < 100 && after.find("done") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = capture();
  }
  EXPECT_NE(after.find("done"), std::string::npos) << "the terminal was not given back";
  // tmux reports 0 when the pane is back on its normal screen.
  EXPECT_EQ(Shell("tmux display-message -p -t " + session + " '#{alternate_on}'"), "0\n")
      << "the alternate screen is still on";
  Shell("tmux kill-session -t " + session + " 2>/dev/null");
  std::ifstream in(keys_file);
  std::string keys((std::istreambuf_iterator<char>(in)), {});
  // The high byte is the scan code and the low byte the character, zero for keys without one: q is
  // 0x10 and 0x71, Escape 0x01 and 0x1B. The order is that of the send-keys calls.
  EXPECT_EQ(keys, "3B00 5A00 5F00 7100 4800 5100 4700 011B 2D00 0F00 1071 ");
  std::filesystem::remove(keys_file);
}

}  // namespace
