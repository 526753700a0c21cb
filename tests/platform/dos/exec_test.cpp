// Programs started by DOS on the host: the user's shell on a pseudo-terminal drawn onto the
// text screen (its keys, its terminal type, its prompt, its folder), the start errors as DOS
// codes, a machine switched off with the shell still running, and the pieces of the terminal
// (key sequences, what the console is given, the terminfo entry against the console driver).
#include "platform/dos/exec.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/dos/pty_console.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/memory.h"
#include "tests/platform/fixture.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool Installed(const std::string& program) {
  return ::access(program.c_str(), X_OK) == 0;
}

// Sets an environment variable of the test process (what a child inherits) for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) before_ = v;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (before_)
      ::setenv(name_, before_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

class ExecTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    fs::create_directories(home_ / "VIDEOTEX");
    ASSERT_EQ(dos::ChDir("\\VIDEOTEX"), 0);
    fs::create_directories(home_ / "user");
    user_home_ = std::make_unique<ScopedEnv>("HOME", (home_ / "user").string());
    dos::SetEnv("SHELL", "/bin/sh");
    dos::SetEnv("PROMPT", "$G");
  }
  void TearDown() override {
    user_home_.reset();
    MachineTest::TearDown();
  }

  // The command interpreter, with the keys of the script typed into it.
  int Shell(const std::string& keys, const std::string& tail = "") {
    platform::LoadKeyScriptText("wait 0.5\n" + keys + "\nwait 3600\n");
    return dos::Exec(*dos::GetEnv("COMSPEC"), tail);
  }
  static std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(Cell(c + 1, row));
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  }
  static std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += Row(r) + "\n";
    return s;
  }
  static uint8_t Cell(int col, int row) {
    return platform::Read8(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2));
  }
  static uint8_t Attr(int col, int row) {
    return platform::Read8(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1));
  }
  std::string HomeFile(const std::string& name) const {
    std::ifstream in(home_ / "VIDEOTEX" / name);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  std::unique_ptr<ScopedEnv> user_home_;
};

TEST_F(ExecTest, ShellRunsOnAPseudoTerminalDrawnOnTheScreen) {
  const int r = Shell(
      "\"echo $TERM $((6*7)) \xC3\xA9t\xC3\xA9\"\nEnter\nwait 1\n\"pwd > where.txt\"\nEnter\nwait "
      "1\n"
      "\"exit\"\nEnter");
  ASSERT_EQ(r, 0) << Screen();
  const std::string screen = Screen();
  // Typed keys reach the shell, its output (UTF-8) comes back onto the screen in CP437.
  EXPECT_NE(screen.find(">echo $TERM $((6*7)) \x82t\x82\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nkolvane-ansi 42 \x82t\x82\n"), std::string::npos) << screen;
  // It started in the host folder that is the current DOS directory, C:\VIDEOTEX.
  EXPECT_EQ(fs::canonical(HomeFile("where.txt")), fs::canonical(home_ / "VIDEOTEX"));
  EXPECT_EQ(dos::LastExitCode(), 0);
}

TEST_F(ExecTest, FullScreenProgramsFindTheTerminalType) {
  // tput reads the kolvane-ansi entry that TERMINFO points at: position and colour arrive.
  // (exit is typed once the commands are done: the terminal echoes keys typed ahead at once.)
  // (XYZ is printed in octal, so that the command's echo does not show it.)
  ASSERT_EQ(Shell("\"clear; tput cup 10 20; tput setaf 1; printf '\\130\\131\\132'; tput sgr0; "
                  "tput cup 20 0\"\nEnter\nwaitfor 30 \"XYZ\"\nwait 0.5\n\"exit\"\nEnter"),
            0);
  EXPECT_EQ(Cell(21, 11), 'X') << Screen();
  EXPECT_EQ(Attr(21, 11), 0x04);  // red on black
  EXPECT_EQ(Row(11), std::string(20, ' ') + "XYZ");
}

TEST_F(ExecTest, StartFailuresAreDosErrorCodes) {
  fs::create_directories(home_ / "VIDEOTEX" / "folder");
  std::ofstream(home_ / "VIDEOTEX" / "plain.sh") << "#!/bin/sh\necho\n";
  struct Case {
    const char* name;
    std::string shell, program;
    int code;
  } cases[] = {
      {"no such shell", "/nonexistent/shell", "", dos::kFileNotFound},
      {"a shell without execute permission", (home_ / "VIDEOTEX" / "plain.sh").string(), "",
       dos::kAccessDenied},
      {"a folder as the shell", (home_ / "VIDEOTEX" / "folder").string(), "", dos::kAccessDenied},
      {"no such program", "/bin/sh", "C:\\VIDEOTEX\\NOPE.EXE", dos::kFileNotFound},
      {"a program above drive C:", "/bin/sh", "..\\..\\..\\bin\\sh", dos::kPathNotFound},
      {"a program that is not executable", "/bin/sh", "PLAIN.SH", dos::kAccessDenied},
  };
  for (const Case& c : cases) {
    dos::SetEnv("SHELL", c.shell);
    platform::LoadKeyScriptText("wait 3600\n");
    const std::string program = c.program.empty() ? *dos::GetEnv("COMSPEC") : c.program;
    EXPECT_EQ(dos::Exec(program, ""), c.code) << c.name;
  }
}

TEST_F(ExecTest, CommandTailsAndOtherPrograms) {
  platform::LoadKeyScriptText("wait 3600\n");
  // "/C" has the shell run the command; its exit code is the program's return code.
  EXPECT_EQ(dos::Exec("c:\\command.com", "/C echo hi > out.txt; exit 3"), 0);
  EXPECT_EQ(dos::LastExitCode(), 3);
  EXPECT_EQ(HomeFile("out.txt"), "hi");
  // A host program inside drive C: gets the words of the tail as its arguments.
  const fs::path script = home_ / "VIDEOTEX" / "args.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\n";
  fs::permissions(script, fs::perms::owner_all);
  EXPECT_EQ(dos::Exec("ARGS.SH", "one  two"), 0);
  EXPECT_EQ(HomeFile("args.txt"), "one|two|");
}

TEST_F(ExecTest, MachineSwitchedOffHangsTheShellUp) {
  // The headless key script ends while the shell still runs: the run ends, and so does the
  // shell, which is waited for.
  platform::LoadKeyScriptText("wait 0.5\n\"echo $$ > pid.txt; exec sleep 60\"\nEnter\nwait 2\n");
  EXPECT_THROW(dos::Exec(*dos::GetEnv("COMSPEC"), ""), platform::PowerOff);
  const std::string pid = HomeFile("pid.txt");
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(::kill(std::stoi(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);  // gone and reaped
}

TEST_F(ExecTest, PromptAsDosShowsIt) {
  // Literal text with the characters each prompt language treats specially, then the folder.
  const std::string dos_prompt = "A$$B$Q`x`\\%!\x82 $Lx$H$G$_$P$G";
  const std::string shown = "A$B=`x`\\%!\x82 <>";
  dos::SetEnv("PROMPT", dos_prompt);
  for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/zsh"}) {
    if (!Installed(shell)) continue;
    dos::SetEnv("SHELL", shell);
    platform::crt::ClrScr();
    ASSERT_EQ(Shell("\"exit\"\nEnter"), 0) << shell;
    EXPECT_EQ(Row(1), shown) << shell << "\n" << Screen();
    const std::string folder = *dos::HostPath("C:\\VIDEOTEX");
    if (folder.size() < 79) {
      EXPECT_EQ(Row(2).substr(0, folder.size() + 1), folder + ">") << shell << "\n" << Screen();
    }
  }
}

TEST(HostShellPrompt, VariableAndFormOfEachShell) {
  const std::string p = "(Type exit to return to VIDEOTEX) $P$_$G";
  struct Case {
    const char* shell;
    const char* variable;
    const char* value;
    const char* banner;
  } cases[] = {
      {"/bin/bash", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>", ""},
      {"-bash", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>", ""},
      {"/usr/bin/zsh", "PROMPT", "(Type exit to return to VIDEOTEX) %/\n>", ""},
      {"/bin/dash", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>", ""},
      {"/bin/mksh", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>", ""},
      // No prompt from the environment: the sh form for what runs inside, and a banner.
      {"/usr/bin/fish", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>",
       "(Type exit to return to VIDEOTEX)"},
      {"/bin/tcsh", "PS1", "(Type exit to return to VIDEOTEX) $PWD\n>",
       "(Type exit to return to VIDEOTEX)"},
  };
  for (const Case& c : cases) {
    dos::ShellPrompt got = dos::HostShellPrompt(c.shell, p);
    EXPECT_EQ(got.variable, c.variable) << c.shell;
    EXPECT_EQ(got.value, c.value) << c.shell;
    EXPECT_EQ(got.banner, c.banner) << c.shell;
  }
  // Time and date where the language has them; nothing for sh; unknown metastrings vanish.
  EXPECT_EQ(dos::HostShellPrompt("/bin/bash", "$T $D$N$V$X$").value, "\\t \\d");
  EXPECT_EQ(dos::HostShellPrompt("/bin/zsh", "$t $d").value, "%* %D{%a %m/%d/%Y}");
  EXPECT_EQ(dos::HostShellPrompt("/bin/sh", "$T $D").value, " ");
}

TEST(TerminalBytesOfKey, WhatTheTerminalTypeSays) {
  struct Case {
    uint16_t key;
    const char* bytes;
  } cases[] = {
      {platform::KeyForChar('a'), "a"},
      {platform::KeyWord(platform::scan::kEnter, 13), "\r"},
      {platform::KeyWord(platform::scan::kBackspace, 8), "\x08"},
      {platform::KeyWord(platform::scan::kEsc, 27), "\x1b"},
      {*platform::CtrlKey('c'), "\x03"},
      {platform::KeyForChar(0x82), "\xC3\xA9"},  // é, as UTF-8
      {platform::NavigationKey(platform::NavKey::Up, 0), "\x1b[A"},
      {platform::NavigationKey(platform::NavKey::Left, 0), "\x1b[D"},
      {platform::NavigationKey(platform::NavKey::Home, 0), "\x1b[H"},
      {platform::NavigationKey(platform::NavKey::End, 0), "\x1b[F"},
      {platform::NavigationKey(platform::NavKey::Del, 0), "\x1b[3~"},
      {platform::NavigationKey(platform::NavKey::PgDn, 0), "\x1b[6~"},
      {platform::NavigationKey(platform::NavKey::Left, platform::kModCtrl), "\x1b[1;5D"},
      {platform::FunctionKey(1, 0), "\x1bOP"},
      {platform::FunctionKey(5, 0), "\x1b[15~"},
      {platform::FunctionKey(12, 0), "\x1b[24~"},
      {platform::FunctionKey(2, platform::kModShift), "\x1b[1;2Q"},
      {*platform::AltKey('x'), "\x1bx"},
      {*platform::AltKey('1'),
       "\x1b"
       "1"},
      {platform::KeyWord(platform::scan::kShiftTab, 0), "\x1b[Z"},
      {platform::FunctionKey(3, platform::kModAlt), ""},  // no sequence in the entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::TerminalBytesOfKey(c.key), c.bytes) << std::hex << c.key;
}

TEST(ConsoleFilter, WhatTheConsoleDriverIsGiven) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain\r\n", "plain\r\n"},
      {"caf\xC3\xA9 \xE2\x94\x80 \xE2\x82\xAC", "caf\x82 \xC4 ?"},  // é, ─, € (not in CP437)
      {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},
      {"\x1b[?2004hx", "\x1b[?2004hx"},  // the driver swallows it
      {"\x1b]0;title\x07"
       "a\x1b]2;t\x1b\\b",
       "ab"},                      // window titles go
      {"\x1b[0 q\x1b[>0cz", "z"},  // unknown parameter bytes
      {"\x1b(B\x1b=\x1bMq", "q"},  // charset, keypad, reverse index
      {"\x1b"
       "7s\x1b"
       "8",
       "\x1b[ss\x1b[u"},  // DEC save and restore
      {"a\x01\x0e\x0f\x7f"
       "b\x0c",
       "ab\n"},
      {"\xC3(x", "?(x"},      // a broken character
      {"\x1b[12\x18z", "z"},  // CAN cancels a sequence
  };
  for (const Case& c : cases) {
    dos::ConsoleFilter f;
    EXPECT_EQ(f.Feed(c.in), c.out) << c.in;
  }
  // Cut anywhere: inside a character and inside a sequence.
  dos::ConsoleFilter f;
  std::string out;
  for (char c : std::string("\xC3\xA9\x1b[32mgo\x1b]0;x\x07!")) out += f.Feed(std::string(1, c));
  EXPECT_EQ(out, "\x82\x1b[32mgo!");
}

// The entry names only what the console driver does: every capability it sends leaves the
// screen blank (no sequence shows as text), and positions and colours arrive.
TEST_F(ExecTest, TerminfoEntryAsTheConsoleDriverUnderstandsIt) {
  const fs::path dir = home_ / "terminfo";
  std::string error;
  ASSERT_TRUE(dos::WriteTerminfo(dir.string(), &error)) << error;
  const std::string env = "TERMINFO=" + dir.string() + " ";
  const std::string entry = Output(env + "infocmp -1 -x kolvane-ansi 2>&1");
  ASSERT_NE(entry.find("kolvane-ansi|"), std::string::npos) << entry;
  int checked = 0;
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] != '\t' || eq == std::string::npos) continue;
    const std::string cap = line.substr(1, eq - 1);
    if (cap[0] == 'k' || cap[0] == 'u' || cap == "bel") continue;  // keys, answer formats
    std::string args = line.find("%p2") != std::string::npos   ? " 3 4"
                       : line.find("%p1") != std::string::npos ? " 2"
                                                               : "";
    platform::crt::ClrScr();
    platform::crt::GotoXY(40, 12);
    dos::WriteStdout(Output(env + "tput -T kolvane-ansi " + cap + args));
    dos::WriteStdout("\x1b[0m");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), "") << cap << " shows in row " << r;
    ++checked;
  }
  EXPECT_GT(checked, 25);
  dos::WriteStdout(Output(env + "tput -T kolvane-ansi cup 4 9") + "@");
  EXPECT_EQ(Cell(10, 5), '@');
}

}  // namespace
