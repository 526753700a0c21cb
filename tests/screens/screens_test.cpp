// Messages with colour codes, the on-line time, the menu prompt and key wait, the
// information pages, and golden snapshots of the main screen and the five pages.
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/config.h"
#include "core/startup.h"
#include "platform/frontend/frontend.h"
#include "platform/machine/clock.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "tests/golden.h"
#include "tests/toolkit/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using kolvane_test::MachineTest;

class ScreensTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    fs::copy_file(std::string(KOLVANE_BIN_DIR) + "/data/SUPPORT.DAT", home / "SUPPORT.DAT");
    core::InitialiseModules();
    core::LoadSupportFile();
    core::LoadConfig();
    screens::ResetMainScreenState();
    screens::info_state = screens::InfoPageState{};
  }
};

TEST_F(ScreensTest, MessageColourCodes) {
  core::support.MessageTable[120] =
      "\x03"
      "AB\x01"
      "CD";
  screens::ShowMessage(120, 22, true);
  EXPECT_EQ(Text(2, 22, 4), "ABCD");
  EXPECT_EQ(Attr(2, 22), 0x0B);
  EXPECT_EQ(Attr(3, 22), 0x0B);
  EXPECT_EQ(Attr(4, 22), 0x03);
  EXPECT_EQ(Attr(5, 22), 0x03);
  for (int c = 6; c <= 79; ++c) EXPECT_EQ(Char(c, 22), 0) << c;
  EXPECT_EQ(Char(80, 22), ' ');  // the row stops at column 79
  // Codes start again from the interface colour: blink then bright gives bright only.
  core::support.MessageTable[120] = "\x05\x03X\x0BY\x14Z";
  screens::ShowMessage(120, 21, false);
  EXPECT_EQ(Attr(2, 21), 0x0B);
  EXPECT_EQ(Attr(3, 21), 0x04);  // foreground red
  EXPECT_EQ(Attr(4, 21), 0x53);  // background magenta
  // The clear blanks rows 21 to 23 with character and attribute 0.
  screens::ShowMessage(120, 5, true);
  EXPECT_EQ(Char(2, 21), 0);
  EXPECT_EQ(Attr(2, 21), 0);
}

TEST_F(ScreensTest, OnlineTimeText) {
  struct Case {
    uint32_t ticks;
    const char* text;
  } cases[] = {{67828, "01:02:05"}, {0, "00:00:00"}, {1092, "00:00:59"}, {1093, "00:01:00"}};
  for (const Case& c : cases) {
    screens::main_screen.FirstSeenTicks = 1000;
    screens::main_screen.LastSeenTicks = 1000 + c.ticks;
    EXPECT_EQ(screens::OnlineTimeText(), c.text) << c.ticks;
  }
}

TEST_F(ScreensTest, MenuPromptUpperCasesTheAnswer) {
  Script("\"x\"\n\"n\"");
  toolkit::KeyCode k = screens::MenuPrompt(15, 23, "Quit (Y/N) ? ");
  EXPECT_EQ(k, 'N');
  EXPECT_EQ(Char(15, 23), 0);  // the question is blanked afterwards
}

TEST_F(ScreensTest, MenuReadKeyTimeOutSetsStopRequest) {
  Script("");
  toolkit::KeyCode k = 1;
  screens::MenuReadKey(k, 1);
  EXPECT_EQ(k, 0);
  EXPECT_TRUE(serial::line.StopRequest);
  Script("Esc");
  screens::MenuReadKey(k, 5);
  EXPECT_TRUE(serial::line.EscPressed);
  EXPECT_FALSE(serial::line.StopRequest);
}

TEST_F(ScreensTest, MenuHighlight) {
  screens::DrawMainScreen();
  screens::HighlightMenuItem(true, 2);
  EXPECT_EQ(Attr(8, 9), screens::UiInverted());  // "Copy entry" holds characters
  EXPECT_EQ(Attr(23, 9), screens::UiColour());   // an empty cell
  EXPECT_EQ(Attr(8, 7), screens::UiColour());
}

TEST_F(ScreensTest, InfoPageStaysForShiftF7AndRestoresTheScreen) {
  screens::DrawMainScreen();
  toolkit::ScreenImage before;
  toolkit::SaveTextScreen(before);
  Script("S-F7\nwait 1\nEsc");
  screens::ShowInfoPage(1);
  toolkit::ScreenImage after;
  toolkit::SaveTextScreen(after);
  EXPECT_EQ(0, std::memcmp(before.bytes, after.bytes, 4000));
  EXPECT_FALSE(serial::line.EscPressed);
  EXPECT_EQ(toolkit::keys.LastKey, 0);
}

TEST_F(ScreensTest, InfoPageThreeShowsTheTerminalSwitches) {
  screens::info_state.LocalEcho = true;
  screens::info_state.CaptureFileName = "SESSION.ANS";
  Script("wait 1\nsnapshot " + (home / "p3.txt").string() + "\nEsc");
  screens::ShowInfoPage(3);
  std::ifstream in(home / "p3.txt");
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[18].find("On"), std::string::npos);
  EXPECT_NE(rows[19].find("Off"), std::string::npos);
  EXPECT_NE(rows[22].find("SESSION.ANS"), std::string::npos);
  EXPECT_NE(rows[22].find("Off-line"), std::string::npos);
}

// Golden snapshots: the main screen and information pages 1 to 5, as PNG and text dump.
// KOLVANE_UPDATE_GOLDEN=1 writes them anew.
void CheckGolden(const fs::path& made, const std::string& name) {
  kolvane_test::ExpectGoldenFile(fs::path(KOLVANE_GOLDEN_DIR) / name, kolvane_test::ReadFile(made));
}

TEST_F(ScreensTest, GoldenMainScreenAndInformationPages) {
  // A date after 2000 on the simulated clock: the header shows the year's last two digits.
  platform::SetSimulatedStart(2026, 12, 20, 9, 5, 7);
  struct Restore {
    ~Restore() { platform::SetSimulatedStart(1994, 1, 5, 9, 5, 7); }
  } restore;
  // No port chosen yet, whatever a test before this one in the same process left.
  serial::line = serial::LineState{};
  screens::DrawMainScreen();
  EXPECT_EQ(Text(50, 3, 15), "Date: 20 DEC 26");
  toolkit::SetCursorShape(2);
  ASSERT_TRUE(platform::WriteSnapshotPng((home / "main_screen.png").string()));
  ASSERT_TRUE(platform::WriteScreenDump((home / "main_screen.txt").string()));
  CheckGolden(home / "main_screen.png", "main_screen.png");
  CheckGolden(home / "main_screen.txt", "main_screen.txt");
  for (int page = 1; page <= 5; ++page) {
    std::string base = "info_page_" + std::to_string(page);
    Script("wait 1\nsnapshot " + (home / (base + ".png")).string() + "\nsnapshot " +
           (home / (base + ".txt")).string() + "\nEsc");
    screens::ShowInfoPage(page);
    CheckGolden(home / (base + ".png"), base + ".png");
    CheckGolden(home / (base + ".txt"), base + ".txt");
  }
}

}  // namespace
