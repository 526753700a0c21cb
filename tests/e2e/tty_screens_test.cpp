// The main screen and the five information pages shown through the tty front end in a real
// terminal (tmux) match the golden text dumps the headless front end made of them.
#include <gtest/gtest.h>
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

#include "core/config.h"
#include "core/startup.h"
#include "platform/machine/machine.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "tests/e2e/program_fixture.h"
#include "toolkit/keys.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPageVariable = "KOLVANE_E2E_TTY_PAGE";

// The header's on-line time, date and clock change from run to run: blank them on both sides.
std::string MaskClock(const std::string& line, int row) {
  return row == 2 || row == 3 ? e2e::MaskColumns(line, 56, 79) : line;
}

// Runs in the child that tmux starts: one screen through the tty front end until a key.
TEST(TtyScreensChild, ShowScreen) {
  const char* page = std::getenv(kPageVariable);
  if (!page) GTEST_SKIP() << "runs only inside the terminal of TtyScreens.MatchGoldenDumps";
  fs::path home = fs::temp_directory_path() / ("kolvane-e2e-tty-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  fs::copy_file(std::string(KOLVANE_BIN_DIR) + "/data/SUPPORT.DAT", home / "SUPPORT.DAT");
  auto& o = platform::Options();
  o = platform::MachineOptions{};
  o.home = home.string();
  o.frontend = platform::FrontendKind::Tty;
  platform::PowerOn();
  core::InitialiseModules();
  core::LoadSupportFile();
  core::LoadConfig();
  screens::ResetMainScreenState();
  screens::info_state = screens::InfoPageState{};
  int n = std::atoi(page);
  if (n == 0) {
    screens::DrawMainScreen();
    toolkit::SetCursorShape(2);
    toolkit::KeyCode key = 0;
    do toolkit::ReadKeyTimeout(key, 60, nullptr, 0);
    while (key == 0);
  } else {
    screens::ShowInfoPage(n);
  }
  platform::PowerDown(0);
  fs::remove_all(home);
}

TEST(TtyScreens, MatchGoldenDumps) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::pair<int, const char*> screens[] = {{0, "main_screen"}, {1, "info_page_1"},
                                                 {2, "info_page_2"}, {3, "info_page_3"},
                                                 {4, "info_page_4"}, {5, "info_page_5"}};
  for (const auto& [page, name] : screens) {
    SCOPED_TRACE(name);
    std::ifstream golden_file(fs::path(KOLVANE_SOURCE_DIR) / "tests/screens/golden" /
                              (std::string(name) + ".txt"));
    ASSERT_TRUE(golden_file) << name;
    std::stringstream golden_text;
    golden_text << golden_file.rdbuf();
    std::vector<std::string> golden = e2e::TextRows(golden_text.str(), 25);

    std::string child = "env " + std::string(kPageVariable) + "=" + std::to_string(page) + " " +
                        self + " --gtest_filter=TtyScreensChild.ShowScreen";
    const e2e::Tmux tmux("kolvane-e2e-" + std::to_string(::getpid()));
    tmux.Open("'" + child + "'");
    // Wait for the child to draw its screen (a real process in a real terminal).
    std::vector<std::string> shown;
    for (int tries = 0; tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      shown = e2e::TextRows(tmux.Capture(), 25);
      if (shown[0].rfind("╔", 0) == 0 && shown == e2e::TextRows(tmux.Capture(), 25)) break;
    }
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(MaskClock(shown[size_t(row - 1)], row), MaskClock(golden[size_t(row - 1)], row))
          << "row " << row;
    tmux("send-keys Escape");
    for (int tries = 0; tries < 50 && tmux("has-session 2>&1").empty(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace
