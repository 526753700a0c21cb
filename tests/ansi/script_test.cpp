// Log-on scripts of the ASCII/ANSI terminal against a service on a pseudo-terminal: playing
// (",", ":n:", "=text=", comments, a wait satisfied by what came before it, F9, the carrier
// dropping) and learning (with and without an echoing service, a prompt ending in "=", only
// F9, the file's mode).
#include <sys/stat.h>

#include "modem/dialling.h"
#include "tests/ansi/ansi_fixture.h"

namespace ansi_test {
namespace {

class Script : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    StartTerminal();
    modem::call.ScriptName = "LOGON.SCR";
    videotex::terminal.ScriptActive = true;
  }
  void WriteScript(const std::string& text) { WriteHostFile("VIDEOTEX/LOGON.SCR", text); }
  std::string Learned() { return ReadHostFile("VIDEOTEX/LOGON.SCR"); }
};

TEST_F(Script, PlayingSendsWaitsAndSkipsComments) {
  struct Case {
    const char* name;
    std::string script;
    std::string before;  // the service sends this first
    std::string sent;    // what the terminal sends
    double min_seconds;
  } cases[] = {
      {"full stop and comma: the full stop goes out, then CR", ".,", "", ".\r", 0},
      {"a comment is skipped", "a{not sent}b", "", "ab", 0},
      {"a comment without its end ends at the end of the file", "a{never closed", "", "a", 0},
      {"colon wait of five seconds", "x:5:y", "", "xy", 5},
      {"a colon wait that is no number does not wait", "x:soon:y", "", "xy", 0},
      {"a wait for text that came before it", "=Name:=joe,", "Name: ", "joe\r", 0},
      {"a wait for text that never comes lasts until F9", "=PIN=", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteScript(c.script);
    videotex::terminal.ScriptActive = true;
    Sent();
    if (!c.before.empty()) Host(c.before);
    const double t0 = Seconds();
    if (std::string(c.name).find("never comes") != std::string::npos) {
      // The text never comes: F9 ends the wait.
      keys_.At(Seconds() + 3, FKey(9));
    }
    ansi::AnsiPlayScript();
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_GE(Seconds() - t0, c.min_seconds);
    EXPECT_FALSE(videotex::terminal.ScriptActive);
  }
}

TEST_F(Script, AWaitTextAcrossTheCutOfTheReceivedTextIsFound) {
  // A long wait text: what arrived before it does not push its start out of the buffer.
  const std::string target = "Please enter the name of your account now:";
  WriteScript("=" + target + "=ok");
  Sent();
  Host(std::string(90, '.') + target);
  keys_.At(Seconds() + 60, FKey(9));  // should the text never be found
  ansi::AnsiPlayScript();
  EXPECT_EQ(Sent(), "ok");
}

TEST_F(Script, TheCarrierDroppingEndsAWait) {
  WriteScript("=never=x");
  Sent();
  ::close(far_);  // the service hangs up
  far_ = -1;
  ansi::AnsiPlayScript();
  EXPECT_FALSE(videotex::terminal.ScriptActive);
}

TEST_F(Script, LearningRecordsPromptsAndKeys) {
  struct Case {
    const char* name;
    bool echo;
    std::string prompt;
    std::string want;
  } cases[] = {
      {"a service that does not echo", false, "Name:", "=Name:=ab,"},
      {"a service that echoes", true, "Name:", "=Name:=a=a=b=b=,"},
      {"a prompt ending in = records what follows it", false, "PIN=", "ab,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home_ / "VIDEOTEX" / "LOGON.SCR");
    Sent();
    Host(c.prompt);
    // The keys come after the prompt has arrived; an echoing service answers each at once.
    Type({Key('a'), Key('b'), testing_support::EnterKey(), FKey(9)}, 0.5);
    if (c.echo) {
      struct Echo : platform::EventSource {
        int fd;
        void Pump() override {
          char buf[64];
          ssize_t n = ::read(fd, buf, sizeof buf);
          for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != '\r') (void)!::write(fd, buf + i, 1);
        }
      } echo;
      echo.fd = far_;
      platform::AddEventSource(&echo);
      ansi::AnsiLearnScript();
      platform::RemoveEventSource(&echo);
    } else {
      ansi::AnsiLearnScript();
    }
    EXPECT_EQ(Learned(), c.want);
  }
  // The file holds what the user typed: its owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat((home_ / "VIDEOTEX" / "LOGON.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Script, LearningWithOnlyF9LeavesNoFile) {
  Type({FKey(9)});
  ansi::AnsiLearnScript();
  EXPECT_FALSE(std::filesystem::exists(home_ / "VIDEOTEX" / "LOGON.SCR"));
  // A missing script is learned when played.
  Type({FKey(9)});
  ansi::AnsiPlayScript();
  EXPECT_FALSE(std::filesystem::exists(home_ / "VIDEOTEX" / "LOGON.SCR"));
}

TEST_F(Script, AWriteErrorStopsLearningNotTheCall) {
  std::filesystem::create_symlink("/dev/full", home_ / "VIDEOTEX" / "LOGON.SCR");
  Host("Name:");
  Type({Key('a'), Key('b'), testing_support::EnterKey(), FKey(9)}, 0.5);
  ansi::AnsiLearnScript();
  EXPECT_TRUE(serial::CarrierDetect(1));
  EXPECT_NE(Row(25).find("cannot be written"), std::string::npos) << Row(25);
}

}  // namespace
}  // namespace ansi_test
