// The DOS shell as a user meets it: F4 in the function-key menu of the real kolvane binary,
// headless (the shell drawn onto the PC's screen) and in a real terminal (tmux: the shell takes
// the terminal over), a command typed, exit, and back to the same screen; the terminal is as it
// was once kolvane has ended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header's date and clocks (rows 2 and 3 from column 56) change while the test runs.
std::string MaskClock(const std::string& line, size_t row) {
  if (row != 1 && row != 2) return line;
  std::string out;
  int col = 1;
  for (size_t i = 0; i < line.size(); ++col) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out += col >= 56 ? std::string("#") : line.substr(i, len);
    i += len;
  }
  return out;
}

class DosShellE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() /
           ("kolvane-sh-" + name.substr(0, 8) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "user");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The environment of kolvane: a plain shell and a home without start-up files.
  std::string Environment() const {
    return "env SHELL=/bin/sh HOME=" + (dir_ / "user").string() + " ";
  }
  std::string Kolvane() const {
    return std::string(KOLVANE_BIN_DIR) + "/kolvane --home " + (dir_ / "home").string();
  }
  fs::path dir_;
};

TEST_F(DosShellE2e, F4OpensTheShellOnThePcScreenAndExitComesBack) {
  const std::string d = dir_.string();
  std::ofstream(dir_ / "keys") << "wait 12\nEsc\nwait 1\nF6\nwait 1\nsnapshot " << d
                               << "/menu.txt\nF4\nwait 1\n\"echo e2e-$((6*7))\"\nEnter\nwait 1\n"
                               << "snapshot " << d << "/shell.txt\n\"exit\"\nEnter\nwait 1\n"
                               << "snapshot " << d << "/after.txt\n";
  const int status =
      std::system((Environment() + Kolvane() + " --frontend headless --clock simulated --keys " +
                   d + "/keys 2>" + d + "/stderr")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "stderr");
  const std::vector<std::string> shell = Lines(ReadFile(dir_ / "shell.txt"));
  ASSERT_GE(shell.size(), 25u);
  EXPECT_EQ(shell[0], "Swapping out...");
  EXPECT_EQ(shell[1].rfind("(Type exit to return to VIDEOTEX) /", 0), 0u) << shell[1];
  bool answered = false;
  for (size_t r = 0; r < 25; ++r) answered = answered || shell[r] == "e2e-42";
  EXPECT_TRUE(answered) << ReadFile(dir_ / "shell.txt");
  // Back on the screen the shell was opened from, characters and attributes.
  const std::vector<std::string> menu = Lines(ReadFile(dir_ / "menu.txt"));
  const std::vector<std::string> after = Lines(ReadFile(dir_ / "after.txt"));
  ASSERT_EQ(menu.size(), after.size());
  for (size_t r = 0; r < menu.size(); ++r)
    EXPECT_EQ(MaskClock(after[r], r), MaskClock(menu[r], r)) << "line " << r + 1;
}

// In a terminal: the shell has the terminal itself (the alternate screen is off), and kolvane
// gives the terminal back as it found it, once after the shell and once at its end.
TEST_F(DosShellE2e, F4InTheTerminalHandsItOverAndTakesItBack) {
  if (Output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string d = dir_.string();
  const std::string tmux = "tmux -u -L kolvane-sh-" + std::to_string(::getpid()) + " ";
  const std::string inner = "stty -g > " + d + "/stty-before; " + Environment() + Kolvane() +
                            " --frontend tty --clock simulated; echo kolvane-ended $?; stty -g > " +
                            d + "/stty-after; sleep 60";
  Output(tmux + "new-session -d -x 80 -y 25 \"sh -c '" + inner + "'\"");
  auto screen = [&] { return Output(tmux + "capture-pane -p"); };
  auto alternate = [&] { return Output(tmux + "display-message -p '#{alternate_on}'"); };
  auto wait_for = [&](const std::string& text, const char* key = nullptr) {
    for (int i = 0; i < 150; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      if (key && i % 10 == 9) Output(tmux + "send-keys " + key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // Past the start-up picture to the directory, then the menu and its direct-dial form.
  ASSERT_TRUE(wait_for("F6", "Escape")) << screen();
  Output(tmux + "send-keys F6");
  ASSERT_TRUE(wait_for("The number is dialled")) << screen();
  const std::string menu = screen();
  Output(tmux + "send-keys F4");
  ASSERT_TRUE(wait_for("(Type exit to return to VIDEOTEX)")) << screen();
  EXPECT_NE(screen().find("Swapping out..."), std::string::npos) << screen();
  EXPECT_EQ(alternate(), "0\n");
  Output(tmux + "send-keys 'echo tty-$((6*7))' Enter");
  ASSERT_TRUE(wait_for("tty-42\n")) << screen();
  Output(tmux + "send-keys exit Enter");
  ASSERT_TRUE(wait_for("The number is dialled")) << screen();
  EXPECT_EQ(alternate(), "1\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> before = Lines(menu), back = Lines(screen());
  ASSERT_EQ(before.size(), back.size());
  for (size_t r = 0; r < before.size(); ++r)
    EXPECT_EQ(MaskClock(back[r], r), MaskClock(before[r], r)) << "row " << r + 1;
  // The menu, the directory, the quit question: the terminal is the outer shell's again.
  Output(tmux + "send-keys F7");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Output(tmux + "send-keys F7");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Output(tmux + "send-keys Enter");
  EXPECT_TRUE(wait_for("kolvane-ended 0")) << screen();
  for (int i = 0; i < 50 && !fs::exists(dir_ / "stty-after"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(alternate(), "0\n");
  EXPECT_EQ(ReadFile(dir_ / "stty-after"), ReadFile(dir_ / "stty-before"));
  Output(tmux + "kill-server 2>/dev/null");
}

}  // namespace
