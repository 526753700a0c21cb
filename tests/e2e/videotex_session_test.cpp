// A Prestel session as a user has it: the real kolvane binary dials the demo service from the
// shipped directory, reaches three pages by key, reveals the concealed answer, writes the page
// store dump, leaves the terminal with the line up and hangs up; the screens at each step are
// compared with golden pictures and text dumps (headless), and with golden captures of the tty
// front end in a real terminal (tmux).
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ExpectGolden;
using e2e::ExpectSameAsGolden;
using e2e::ReadAll;

// The steps of the session: the keys from the step before, and the name of the snapshot.
struct Step {
  const char* name;
  const char* keys;      // key script items
  const char* tty_keys;  // the same keys as tmux send-keys names them
};
const Step kSteps[] = {
    // The start-up picture, then the third entry of the shipped directory (the demo host,
    // Prestel) dialled with Enter: the welcome frame paints at 1200 bit/s.
    {"session_welcome", "wait 8\nSpace\nwait 3\nDown\nDown\nEnter\nwait 40\n",
     "Space;Down;Down;Enter"},
    {"session_index", "Enter\nwait 20\n", "Enter"},   // the "#" key: the main index
    {"session_riddle", "\"2\"\nwait 20\n", "2"},      // choice 2: double height, flash, riddle
    {"session_revealed", "F6\nwait 2\n", "F6"},       // the concealed answer shown
    {"session_dumped", "A-F7\nwait 3\n", "M-F7"},     // prestel.arr written
    {"session_left", "F7\nwait 3\n", "F7"},           // the directory, the call still up
    {"session_hung_up", "A-F10\nwait 3\n", "M-F10"},  // the call ended
};

class VideotexSessionTest : public e2e::ProgramTest {
 protected:
  VideotexSessionTest() : e2e::ProgramTest("vtx") {}
};

TEST_F(VideotexSessionTest, DialTheDemoReadThreePagesRevealDumpLeaveAndHangUp) {
  std::string keys;
  for (const Step& s : kSteps)
    keys += std::string(s.keys) + "snapshot " + (dir_ / s.name).string() + ".png\n";
  keys += "F7\nEsc\n";  // the quit question, answered no: the run ends at the next key wait
  const e2e::Outcome run = Run(keys);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fs::exists(dir_ / (std::string(s.name) + ".png")));
    ExpectSameAsGolden(dir_ / (std::string(s.name) + ".png"), std::string(s.name) + ".png");
    ExpectSameAsGolden(dir_ / (std::string(s.name) + ".txt"), std::string(s.name) + ".txt");
  }
  // The dump of the riddle page, its answer revealed.
  const std::string dump = ReadAll(videotex() / "prestel.arr");
  EXPECT_EQ(dump.rfind("Alpha array:\r\n", 0), 0u);
  ExpectGolden("session_prestel.arr", dump);
  // After F7 the directory shows the call as up (the carrier mark), after Alt-F10 as down.
  const std::string left = ReadAll(dir_ / "session_left.txt");
  const std::string hung_up = ReadAll(dir_ / "session_hung_up.txt");
  EXPECT_NE(left.find("Service directory"), std::string::npos);
  EXPECT_NE(left.find("On-line [*]"), std::string::npos) << left.substr(0, 400);
  EXPECT_NE(hung_up.find("On-line [ ]"), std::string::npos) << hung_up.substr(0, 400);
}

TEST_F(VideotexSessionTest, TheServiceHangingUpDuringACaptureClosesTheFileWithEverything) {
  // Capture on, then *90# (log off): the demo host says goodbye and hangs up.
  const std::string keys =
      "wait 8\nSpace\nwait 3\nDown\nDown\nEnter\nwait 40\nF1\n\"lost\"\nEnter\n"
      "wait 2\n\"*90\"\nEnter\nwait 30\nsnapshot " +
      (dir_ / "after.txt").string() + "\n";
  const e2e::Outcome run = Run(keys);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string file = ReadAll(videotex() / "LOST.PRE");
  // The page request mark of the Enter, the goodbye frame, and to the last the modem's word
  // that the call has ended.
  ASSERT_NE(file.find('\xff'), std::string::npos);
  EXPECT_NE(file.find("Thank you for calling"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 12), "NO CARRIER\r\n");
  // The main loop shows its screen again, the line down.
  const std::string after = ReadAll(dir_ / "after.txt");
  EXPECT_NE(after.find("Service directory"), std::string::npos) << after.substr(0, 400);
  EXPECT_NE(after.find("On-line [ ]"), std::string::npos);
}

// ---- the tty front end in a real terminal ----

// The text rows of a capture, trailing blanks cut; the header's clock and on-line time
// (columns 56 to 79 of rows 2 and 3 of a text screen) change from run to run.
std::string Masked(const std::string& capture) {
  std::string out;
  bool text_screen = false;
  int row = 1;
  for (std::string line : e2e::TextRows(capture)) {
    if (row > 25) break;
    if (row == 1) text_screen = line.rfind("\xe2\x95\x94", 0) == 0;  // the frame's corner
    if (text_screen && (row == 2 || row == 3)) line = e2e::MaskColumns(line, 56, 79);
    out += line + "\n";
    ++row;
  }
  return out;
}

TEST_F(VideotexSessionTest, TheTtyFrontEndShowsTheSameSession) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  const e2e::Tmux tmux("kolvane-vtx-" + std::to_string(::getpid()));
  tmux.Open("'TERM=xterm-256color " + Program() +
            " --frontend tty --clock simulated --tty-graphics mosaic'");
  auto capture = [&] { return Masked(tmux.Capture()); };
  // Waits until the terminal shows the golden capture (a flashing page matches in one of
  // its phases); returns what it showed last.
  auto wait_for = [&](const std::string& want, int tries) {
    std::string shown;
    for (int i = 0; i < tries; ++i) {
      shown = capture();
      if (shown == want) break;
      ::usleep(100000);
    }
    return shown;
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    const fs::path golden = fs::path(KOLVANE_GOLDEN_DIR) / (std::string(s.name) + ".tty.txt");
    std::string item;
    std::istringstream keys(s.tty_keys);
    while (std::getline(keys, item, ';')) {
      if (item == "Space") ::usleep(2000000);  // the start-up picture is up
      if (item[0] == '"')
        tmux("send-keys -l '" + item.substr(1) + "'");  // typed text
      else
        tmux("send-keys " + item);
      ::usleep(300000);
    }
    if (e2e::UpdatingGolden()) {
      ::usleep(5000000);  // the page has painted
      ExpectGolden(golden.filename().string(), capture());
      continue;
    }
    const std::string want = ReadAll(golden);
    EXPECT_EQ(wait_for(want, 150), want);
  }
}

}  // namespace
