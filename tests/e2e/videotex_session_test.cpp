// A Prestel session as a user has it: the real kolvane binary dials the demo service from the
// shipped directory, reaches three pages by key, reveals the concealed answer, writes the page
// store dump, leaves the terminal with the line up and hangs up; the screens at each step are
// compared with golden pictures and text dumps (headless), and with golden captures of the tty
// front end in a real terminal (tmux).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool UpdateGolden() {
  const char* u = std::getenv("KOLVANE_UPDATE_GOLDEN");
  return u && std::string(u) == "1";
}

void CheckGolden(const std::string& made, const std::string& name) {
  const fs::path golden = fs::path(KOLVANE_GOLDEN_DIR) / name;
  if (UpdateGolden()) {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << made;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; KOLVANE_UPDATE_GOLDEN=1 makes it";
  EXPECT_TRUE(made == ReadAll(golden)) << name << " differs from " << golden;
}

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

class VideotexSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("kolvane-vtx-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home" / "VIDEOTEX");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::string Kolvane() const {
    return std::string(KOLVANE_BIN_DIR) + "/kolvane --home " + (dir_ / "home").string();
  }
  fs::path dir_;
};

TEST_F(VideotexSessionTest, DialTheDemoReadThreePagesRevealDumpLeaveAndHangUp) {
  std::string keys;
  for (const Step& s : kSteps)
    keys += std::string(s.keys) + "snapshot " + (dir_ / s.name).string() + ".png\n";
  keys += "F7\nEsc\n";  // the quit question, answered no: the run ends at the next key wait
  std::ofstream(dir_ / "keys.txt") << keys;
  const std::string command = Kolvane() + " --frontend headless --clock simulated --keys " +
                              (dir_ / "keys.txt").string() + " 2>" + (dir_ / "stderr.txt").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir_ / "stderr.txt");
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fs::exists(dir_ / (std::string(s.name) + ".png")));
    CheckGolden(ReadAll(dir_ / (std::string(s.name) + ".png")), std::string(s.name) + ".png");
    CheckGolden(ReadAll(dir_ / (std::string(s.name) + ".txt")), std::string(s.name) + ".txt");
  }
  // The dump of the riddle page, its answer revealed.
  const std::string dump = ReadAll(dir_ / "home" / "VIDEOTEX" / "prestel.arr");
  EXPECT_EQ(dump.rfind("Alpha array:\r\n", 0), 0u);
  CheckGolden(dump, "session_prestel.arr");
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
  std::ofstream(dir_ / "keys.txt") << keys;
  const std::string command = Kolvane() + " --frontend headless --clock simulated --keys " +
                              (dir_ / "keys.txt").string() + " 2>" + (dir_ / "stderr.txt").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir_ / "stderr.txt");
  const std::string file = ReadAll(dir_ / "home" / "VIDEOTEX" / "LOST.PRE");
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

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The text rows of a capture, trailing blanks cut; the header's clock and on-line time
// (columns 56 to 79 of rows 2 and 3 of a text screen) change from run to run.
std::string Masked(const std::string& capture) {
  std::istringstream in(capture);
  std::string line, out;
  bool text_screen = false;
  for (int row = 1; row <= 25 && std::getline(in, line); ++row) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (row == 1) text_screen = line.rfind("\xe2\x95\x94", 0) == 0;  // the frame's corner
    if (text_screen && (row == 2 || row == 3)) {
      std::string masked;
      int col = 1;
      for (size_t i = 0; i < line.size(); ++col) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        masked += (col >= 56 && col <= 79) ? std::string("#") : line.substr(i, len);
        i += len;
      }
      line = masked;
    }
    out += line + "\n";
  }
  return out;
}

TEST_F(VideotexSessionTest, TheTtyFrontEndShowsTheSameSession) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string server = "kolvane-vtx-" + std::to_string(::getpid());
  const std::string tmux = "tmux -u -L " + server + " ";
  Shell(tmux + "new-session -d -x 80 -y 25 'TERM=xterm-256color " + Kolvane() +
        " --frontend tty --clock simulated --tty-graphics mosaic'");
  auto capture = [&] { return Masked(Shell(tmux + "capture-pane -p")); };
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
        Shell(tmux + "send-keys -l '" + item.substr(1) + "'");  // typed text
      else
        Shell(tmux + "send-keys " + item);
      ::usleep(300000);
    }
    if (UpdateGolden()) {
      ::usleep(5000000);  // the page has painted
      CheckGolden(capture(), golden.filename().string());
      continue;
    }
    const std::string want = ReadAll(golden);
    EXPECT_EQ(wait_for(want, 150), want);
  }
  Shell(tmux + "kill-server 2>/dev/null");
}

}  // namespace
