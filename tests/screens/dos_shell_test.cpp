// The DOS shell with the line up: the user's shell on the text screen with the prompt and the
// swap messages, exit back to the same screen, cursor and directory (also from a root home),
// bytes from the service kept meanwhile, the failure help, and F8 in the transfer dialog.
#include "screens/dos_shell.h"

#include <chrono>
#include <optional>
#include <thread>

#include "core/config.h"
#include "platform/com/async_driver.h"
#include "platform/dos/exec.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"
#include "tests/ansi/ansi_fixture.h"
#include "toolkit/keys.h"

namespace {

namespace fs = std::filesystem;
using ansi_test::AnsiTest;

// Keeps the first text screen on which `needle` shows, as the machine polls.
class ScreenWatch : public platform::EventSource {
 public:
  explicit ScreenWatch(std::string needle) : needle_(std::move(needle)) {
    platform::AddEventSource(this);
  }
  ~ScreenWatch() override { platform::RemoveEventSource(this); }
  void Pump() override {
    if (seen_) return;
    std::string screen = Text();
    if (screen.find(needle_) != std::string::npos) seen_ = screen;
  }
  // The rows (1..25) of the screen seen, or empty.
  std::string Row(int r) const {
    if (!seen_) return "";
    return seen_->substr(size_t(r - 1) * 81, 80);
  }
  bool Seen() const { return seen_.has_value(); }
  static std::string Text() {
    std::string s;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const uint8_t ch = platform::Read8(0xB800, uint16_t(r * 160 + c * 2));
        s += ch ? char(ch) : ' ';
      }
      s += '\n';
    }
    return s;
  }

 private:
  std::string needle_;
  std::optional<std::string> seen_;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class DosShellTest : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    StartTerminal();
    fs::create_directories(home_ / "user");
    if (const char* h = std::getenv("HOME")) user_home_ = h;
    ::setenv("HOME", (home_ / "user").c_str(), 1);  // no start-up files of the person testing
    platform::dos::SetEnv("SHELL", "/bin/sh");
  }
  void TearDown() override {
    if (user_home_)
      ::setenv("HOME", user_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
    AnsiTest::TearDown();
  }
  std::optional<std::string> user_home_;
  // Types the text and Enter from `at` seconds of machine time on; returns when it is done.
  double TypeLine(double at, const std::string& text) {
    for (char c : text) keys_.At(at += 0.05, ansi_test::Key(uint8_t(c)));
    keys_.At(at += 0.05, testing_support::EnterKey());
    return at;
  }
  static toolkit::ScreenImage Screen() {
    toolkit::ScreenImage img;
    toolkit::SaveTextScreen(img);
    return img;
  }
  static bool Same(const toolkit::ScreenImage& a, const toolkit::ScreenImage& b) {
    return std::equal(std::begin(a.bytes), std::end(a.bytes), std::begin(b.bytes));
  }
  // A screen worth coming back to, with the cursor hidden at column 10 of row 5.
  static void DrawSomething() {
    for (int r = 1; r <= 25; ++r) PutRow(r, "row " + std::to_string(r) + " of the screen before");
    platform::Write8(0xB800, 0, 'X');
    platform::Write8(0xB800, 1, 0x1E);
    platform::crt::GotoXY(10, 5);
    toolkit::SetCursorShape(2);
  }
};

TEST_F(DosShellTest, ShellAndBackToTheSameScreenCursorAndDirectory) {
  DrawSomething();
  const toolkit::ScreenImage before = Screen();
  ScreenWatch during("shell-42");
  double t = TypeLine(Seconds() + 0.5, "cd /; echo shell-$((6*7))");
  TypeLine(t + 1, "exit");
  toolkit::keys.LastKey = toolkit::key::kF4;
  screens::DosShell();
  // During: a cleared screen, the swap message, the prompt of the Part in the shell's words.
  ASSERT_TRUE(during.Seen());
  EXPECT_EQ(Trimmed(during.Row(1)), "Swapping out...");
  const std::string prompt =
      "(Type exit to return to VIDEOTEX) " + *platform::dos::HostPath("C:\\VIDEOTEX");
  EXPECT_EQ(Trimmed(during.Row(2)), prompt.substr(0, 80));
  // After: the same screen, the cursor where it was and hidden, C:\VIDEOTEX again, no key.
  EXPECT_TRUE(Same(Screen(), before));
  EXPECT_EQ(CursorAt(), std::make_pair(10, 5));
  EXPECT_FALSE(platform::CursorVisible());
  EXPECT_EQ(platform::dos::GetCurDir(), "C:\\VIDEOTEX");
  EXPECT_EQ(toolkit::keys.LastKey, 0);
  EXPECT_FALSE(platform::dos::GetEnv("PROMPT").has_value());  // only the shell had it
}

TEST_F(DosShellTest, ReturnsToTheHomeDirectoryAlsoWhenItIsARoot) {
  struct Case {
    const char* home;
    const char* back_to;
  } cases[] = {{"C:\\VIDEOTEX\\", "C:\\VIDEOTEX"},
               {"\\VIDEOTEX\\", "\\VIDEOTEX"},
               {"C:\\", "C:\\"},
               {"\\", "\\"}};
  for (const Case& c : cases)
    EXPECT_EQ(screens::HomeDirectoryToReturnTo(c.home), c.back_to) << c.home;
  // "C:" alone would leave DOS in its current directory, C:\VIDEOTEX.
  core::app.HomeDirectory = "C:\\";
  TypeLine(Seconds() + 0.5, "exit");
  screens::DosShell();
  EXPECT_EQ(platform::dos::GetCurDir(), "C:\\");
}

TEST_F(DosShellTest, BytesFromTheLineWhileTheShellRunsAreKept) {
  // The service sends 5000 bytes (less than the 12048 of the receive queue, more than the
  // back end holds) while the shell waits for them to be sent.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += char('A' + i % 26);
  const fs::path folder = home_ / "VIDEOTEX";
  std::thread service([&] {
    for (int i = 0; i < 1000 && !fs::exists(folder / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Host(bytes);
    std::ofstream(folder / "sent") << "";
  });
  TypeLine(Seconds() + 0.5,
           "touch ready; while [ ! -e sent ]; do sleep 0.05; done; sleep 0.3; exit");
  screens::DosShell();
  service.join();
  ASSERT_TRUE(fs::exists(folder / "sent"));
  // Already in the driver's receive queue when the shell ends: the port kept receiving.
  EXPECT_EQ(platform::ComPortByNumber(1)->bound->rx.count, bytes.size());
  std::string got;
  for (size_t i = 0; i < bytes.size() + 10; ++i) {
    uint8_t b = 0;
    serial::LineReceive(b, 0.2);
    if (toolkit::keys.TimedOut) break;
    got += char(b);
  }
  EXPECT_EQ(got, bytes);
}

TEST_F(DosShellTest, ShellThatCannotStartShowsTheHelpAndWaitsForAKey) {
  platform::dos::SetEnv("SHELL", "/nonexistent/shell");
  DrawSomething();
  const toolkit::ScreenImage before = Screen();
  ScreenWatch help("Press any key to continue");
  keys_.At(Seconds() + 1, testing_support::SpaceKey());
  screens::DosShell();
  ASSERT_TRUE(help.Seen());
  EXPECT_EQ(Trimmed(help.Row(23)).substr(1), "Press any key to continue");
  EXPECT_NE(help.Row(8).find("The DOS shell could not be started."), std::string::npos);
  EXPECT_NE(help.Row(5).find("row 5 of the screen before"), std::string::npos);
  EXPECT_TRUE(Same(Screen(), before));
  EXPECT_EQ(toolkit::keys.LastKey, 0);
  EXPECT_EQ(platform::KeyBufferCount(), 0);  // the key was taken
}

TEST_F(DosShellTest, F8InTheSendDialogOpensTheShell) {
  PutRow(3, "what the service showed");
  const toolkit::ScreenImage before = Screen();
  keys_.At(Seconds() + 0.3, ansi_test::FKey(8));
  const double t = TypeLine(Seconds() + 1, "touch from-f8; exit");
  keys_.At(t + 1, testing_support::EscKey());
  ansi::SendFileDialog();
  EXPECT_TRUE(fs::exists(home_ / "VIDEOTEX" / "from-f8"));
  // The dialog went on after the shell and ended on Esc with its row cleared.
  const toolkit::ScreenImage after = Screen();
  EXPECT_TRUE(std::equal(before.bytes, before.bytes + 24 * 160, after.bytes));
  EXPECT_EQ(Trimmed(ScreenWatch::Text().substr(24 * 81, 80)), "");
}

TEST_F(DosShellTest, PromptSettingOfTheShell) {
  EXPECT_EQ(screens::ShellPromptSetting(), "PROMPT=(Type exit to return to VIDEOTEX) $P$_$G");
}

}  // namespace
