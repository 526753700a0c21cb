// Log-on scripts played and learned against a viewdata service of the test's own: Enter, a
// wait for a key, a wait of seconds and a wait for text while the page keeps arriving, F9,
// the carrier dropping, a comment never closed; a learned script and its file mode.
#include <sys/stat.h>

#include "tests/videotex/terminal_fixture.h"

namespace videotex::testing {
namespace {

TEST(ReceivedTail, AWaitTextThatStraddlesTheCutIsStillFound) {
  const std::string wait = "the text we wait for, thirty+";
  std::string stream(90, '.');
  stream += wait;  // reaches the limit of 100 in its middle
  std::string tail;
  bool found = false;
  for (char c : stream) {
    AppendReceived(tail, uint8_t(c), wait.size());
    found = found || tail.find(wait) != std::string::npos;
  }
  EXPECT_TRUE(found);
  EXPECT_LE(tail.size(), std::max<size_t>(kTailLimit, 2 * wait.size()));
  // Without a wait text the tail is cut to its last 16 characters; NUL is never kept.
  tail.clear();
  for (int i = 0; i < 100; ++i) AppendReceived(tail, uint8_t('a' + i % 26), 0);
  EXPECT_EQ(tail.size(), kTailKeep);
  AppendReceived(tail, 0, 0);
  EXPECT_EQ(tail.size(), kTailKeep);
}

TEST(LearnedWaitText, TheLastFiveCharactersWithoutAnEqualsSign) {
  struct Case {
    const char* tail;
    const char* wait;
  } cases[] = {
      {"Your name:", "name:"},
      {"ok", "ok"},
      {"a=bcdef", "bcdef"},
      {"ab=cd", "cd"},
      {"Enter PIN=", "r PIN"},
      {"X=Y=", "Y"},
      {"=", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LearnedWaitText(c.tail), c.wait) << c.tail;
}

class ScriptTest : public TerminalTest {
 protected:
  void Script(const std::string& name, const std::string& text) {
    WriteHostFile("VIDEOTEX/" + name, text);
    UseScript(name);
  }
  static void UseScript(const std::string& name) {
    modem::call.ScriptName = name;
    terminal.ScriptActive = true;
  }
  bool Received(const std::string& s) const { return PeerReceived().find(s) != std::string::npos; }
};

const std::string kWelcome = std::string("\x0c") + "WELCOME";
const std::string kPage2 = std::string("\x0c") + "PAGE TWO";

TEST_F(ScriptTest, CommaFullStopCommaPressesEnterWaitsForAKeyPressesEnter) {
  Page(1, kWelcome);
  Page(2, kPage2);
  Page(3, std::string("\x0c") + "PAGE THREE");
  StartWithPeer();
  Script("COMMA.SCR", ",.,");
  bool one_enter_before_key = false;
  plan_
      .When("first enter", [this] { return Received("_"); }, {})
      // While the script waits for the key, the page it asked for arrives and is drawn.
      .When("page two", [] { return PageShows("PAGE TWO"); }, {})
      .After(3, {})  // the script is still waiting
      .When("key",
            [&] {
              one_enter_before_key = PeerReceived() == "_";
              return true;
            },
            {"Space"})
      .When("second enter", [this] { return PeerReceived() == "__"; }, {})
      .When("page three", [] { return PageShows("PAGE THREE"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(one_enter_before_key);
  EXPECT_FALSE(terminal.ScriptActive);
}

TEST_F(ScriptTest, AColonCountWaitsThatManySecondsWhileThePageArrives) {
  // The demo service runs on machine time: its echo of "x" comes during the wait.
  StartWithDemoCall();
  LogSends();
  Script("WAIT.SCR", "x:5:y");
  bool echo_before_y = false;
  plan_.When("x", [this] { return SendLog().find("<x>") != std::string::npos; }, {})
      .When("y",
            [&] {
              if (SendLog().find("<y>") == std::string::npos) return false;
              echo_before_y = PageShows("x");
              return true;
            },
            {"F7"});
  ASSERT_TRUE(RunTerminal());
  ASSERT_EQ(plan_.fired.size(), 2u);
  const double waited = plan_.fired[1] - plan_.fired[0];
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 5.5);
  EXPECT_TRUE(echo_before_y);
}

TEST_F(ScriptTest, AnEqualsTextWaitsUntilTheServiceHasSentIt) {
  Page(1, kWelcome);
  Trigger("go", "\r\nYour name?");
  StartWithPeer();
  // A comment is skipped; a count that is no number does not wait.
  Script("NAME.SCR", "{log on as fred}go=name?=fred,:x:");
  plan_.When("name sent", [this] { return Received("fred_"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  const std::string log = PeerLog();
  const size_t prompt = log.find("S go\n");
  ASSERT_NE(prompt, std::string::npos);
  // "fred" went out only after the prompt: no chunk received before the prompt holds it.
  EXPECT_EQ(SettledPeerReceived().substr(0, 2), "go");
  EXPECT_EQ(log.substr(0, prompt).find("66726564"), std::string::npos);  // "fred" in hex
  EXPECT_EQ(SettledPeerReceived(), "gofred_");
}

TEST_F(ScriptTest, F9EndsAWaitAndTheTerminalGoesOn) {
  Page(1, kWelcome);
  Page(2, kPage2);
  StartWithPeer();
  Script("NEVER.SCR", "=never comes=x");
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {})
      .After(3, {"F9"})
      .When("script ended", [] { return !terminal.ScriptActive; }, {"Enter"})
      .When("page two", [] { return PageShows("PAGE TWO"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(SettledPeerReceived(), "_");  // the x was never typed; the Enter was the user's
}

TEST_F(ScriptTest, TheCarrierDroppingEndsAWaitingScript) {
  Page(1, kWelcome);
  StartWithPeer("--hangup-after 1");
  Script("NEVER.SCR", "=never comes=x");
  ASSERT_TRUE(RunTerminal());  // no F9: the script and the terminal end with the call
  EXPECT_FALSE(terminal.ScriptActive);
  EXPECT_TRUE(script.Stopped);
}

TEST_F(ScriptTest, ACommentNeverClosedEndsAtTheEndOfTheFile) {
  Page(1, kWelcome);
  StartWithPeer();
  Script("OPEN.SCR", "a{this comment never ends, b");
  plan_.When("script ended", [] { return !terminal.ScriptActive; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(SettledPeerReceived(), "a");
}

TEST_F(ScriptTest, InTheTeletelDialectTheScriptTypesUpperCase) {
  Page(1, "WELCOME");
  StartWithPeer();
  terminal.TeletelDialect = 1;
  Script("UP.SCR", "abc,");
  plan_.When("sent", [this] { return PeerReceived().size() >= 5; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(PeerReceived(),
            "ABC\x13"
            "A");
}

TEST_F(ScriptTest, LearningRecordsThePromptAndWhatTheUserTypedReadableByTheOwnerOnly) {
  Page(1, std::string("\x0c") + "Your name:");
  Page(2, kPage2);
  StartWithPeer();
  UseScript("LEARN.SCR");
  plan_.When("prompt", [] { return PageShows("name:"); }, {"\"bob\"", "Enter"})
      .When("page two", [] { return PageShows("PAGE TWO"); }, {"F9"})
      .When("learned", [] { return !terminal.ScriptActive; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(ReadHostFile("VIDEOTEX/LEARN.SCR"), "=name:=bob,");
  EXPECT_EQ(SettledPeerReceived(), "bob_");
  struct stat st {};
  ASSERT_EQ(::stat(HostFile("VIDEOTEX/LEARN.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(script.LearningScript);
}

TEST_F(ScriptTest, LearningWithOnlyF9LeavesNoFile) {
  Page(1, kWelcome);
  StartWithPeer();
  UseScript("EMPTY.SCR");
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F9"})
      .When("learned", [] { return !terminal.ScriptActive; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(std::filesystem::exists(home_ / "VIDEOTEX" / "EMPTY.SCR"));
}

TEST_F(ScriptTest, ALearnedScriptPlaysBackTheSameSession) {
  // The service's prompt ends in "=": the learned wait must not stop at it early.
  Page(1, std::string("\x0c") + "WELCOME\r\nEnter PIN=");
  Page(2, kPage2);
  StartWithPeer();
  UseScript("PIN.SCR");
  plan_.When("prompt", [] { return PageShows("PIN="); }, {"\"42\"", "Enter"})
      .When("page two", [] { return PageShows("PAGE TWO"); }, {"F9"})
      .When("learned", [] { return !terminal.ScriptActive; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(ReadHostFile("VIDEOTEX/PIN.SCR"), "=r PIN=42,");
}

}  // namespace
}  // namespace videotex::testing
