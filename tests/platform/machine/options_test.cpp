// The machine's command line, its settings file and the first start of a home folder.
#include "platform/machine/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

// The tests drive the option parser through the process-wide Options() object. Parse puts the
// scratch home folder on the command line, so the kolvane.ini a test writes there is the settings
// file that gets read. A test then looks at Options(), the returned action or the text of the
// UsageError. The first-start tests call PrepareHome only after Parse, because it works from the
// folders Parse stored. Options() outlives a test, so it is reset both before and after each one.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders.
    dir_ = fs::temp_directory_path() / ("kolvane-opts-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    platform::Options() = platform::MachineOptions{};
  }
  void TearDown() override {
    fs::remove_all(dir_);
    platform::Options() = platform::MachineOptions{};
  }
  platform::CommandAction Parse(std::vector<std::string> args) {
    // The home goes in front because options end at the first program parameter or at "--".
    // Appended, it would be handed to the program instead of being read here.
    args.insert(args.begin(), {"--home", (dir_ / "home").string()});
    return platform::ParseCommandLine(args);
  }
  fs::path dir_;
};

TEST_F(OptionsTest, SettingsFileFirstThenTheCommandLine) {
  // The temporary stream closes at the end of the statement, so the whole file is written before
  // Parse reads it.
  std::ofstream(dir_ / "home" / "kolvane.ini") << "# machine\n"
                                                  "adapter = ega\n"
                                                  "com2 = tcp:127.0.0.1:2323\n"
                                                  "free-memory = 30000\n"
                                                  "pace = no\n"
                                                  "printer-folder = spool\n";
  // The adapter is in both places and the command line wins: herc replaces ega. A value may follow
  // its option or be joined to it with "=". After "--" even a word that looks like an option, here
  // --COM1, goes to the program.
  EXPECT_EQ(Parse({"--adapter", "herc", "--clock=simulated", "--", "--COM1", "1200"}),
            platform::CommandAction::Run);
  const auto& o = platform::Options();
  EXPECT_EQ(o.adapter, platform::Adapter::Herc);
  // Ports are numbered from 1 in the settings and from 0 in the array, so com2 is com[1].
  EXPECT_EQ(o.com[1], "tcp:127.0.0.1:2323");
  EXPECT_EQ(o.free_memory, 30000u);
  EXPECT_FALSE(o.pace_line);
  EXPECT_EQ(o.clock, platform::ClockKind::Simulated);
  EXPECT_EQ(o.extra.at("printer-folder"), "spool");
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"--COM1", "1200"}));
  EXPECT_TRUE(fs::path(o.home).is_absolute());
}

TEST_F(OptionsTest, ProgramParametersEndTheOptions) {
  // COM2 is the first word that is neither an option nor an option's value, so everything from
  // there on is passed through. The later --adapter cga is not read, and the adapter stays at its
  // default, Vga.
  Parse({"--frontend", "headless", "COM2", "2400", "--adapter", "cga"});
  EXPECT_EQ(platform::Options().frontend, platform::FrontendKind::Headless);
  EXPECT_EQ(platform::Options().adapter, platform::Adapter::Vga);
  EXPECT_EQ(platform::Options().program_args,
            (std::vector<std::string>{"COM2", "2400", "--adapter", "cga"}));
  EXPECT_EQ(Parse({"--version"}), platform::CommandAction::Version);
  EXPECT_EQ(Parse({"--help", "--version"}), platform::CommandAction::Help);
}

TEST_F(OptionsTest, BadOptionsAndSettingsAreUsageErrors) {
  // There is no settings file yet, so these errors come from the command line alone: unknown
  // values, a missing value, a word for a number, an unknown option, a value given to a flag, and
  // an empty value.
  const std::vector<std::vector<std::string>> bad = {
      {"--frontend", "x11"}, {"--clock"},    {"--adapter=vga2"},          {"--free-memory", "lots"},
      {"--bogus"},           {"--help=yes"}, {"--tty-graphics", "ascii"}, {"--com1", ""},
  };
  for (const auto& args : bad) EXPECT_THROW(Parse(args), platform::UsageError) << args[0];
  std::ofstream(dir_ / "home" / "kolvane.ini") << "adapter vga\n";
  try {
    Parse({});
    FAIL();
  } catch (const platform::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("kolvane.ini:1"), std::string::npos) << e.what();
  }
}

// What a UsageError says, or "" when there was none.
std::string UsageErrorOf(const std::function<void()>& f) {
  // Other exceptions are not caught here and fail the test that called.
  try {
    f();
  } catch (const platform::UsageError& e) {
    return e.what();
  }
  return "";
}

TEST_F(OptionsTest, ABadPortBackEndIsAUsageError) {
  // A prefix with nothing after it is refused, as is a tcp address without a port. "Modem" shows
  // that the names are matched with their case.
  for (const char* bad : {"banana", "tcp:nowhere", "tcp:", "exec:", "tty:", "Modem"}) {
    EXPECT_NE(UsageErrorOf([&] {
                Parse({"--com1", bad});
              }).find("com1: "),
              std::string::npos)
        << bad;
  }
  for (const char* good : {"modem", "none", "pty", "tcp:127.0.0.1:23", "exec:cat", "tty:/dev/x"})
    EXPECT_EQ(UsageErrorOf([&] { Parse({"--com4", good}); }), "") << good;
  std::ofstream(dir_ / "home" / "kolvane.ini") << "# ports\ncom2 = banana\n";
  std::string what = UsageErrorOf([&] { Parse({}); });
  EXPECT_NE(what.find("kolvane.ini:2: com2: unknown back end \"banana\""), std::string::npos)
      << what;
}

TEST_F(OptionsTest, SettingsErrorsShowControlBytesEscaped) {
  // The clock line is built with its length because a string made from a bare pointer would end at
  // the NUL byte. Some literals are split because a hex escape takes in all the hex digits that
  // follow it: "\x9b31m" unsplit would be one oversized escape.
  struct Case {
    std::string line, shown;
  } cases[] = {
      {std::string("adapter = \x1b]0;owned\x07\n", 22), "not \"\\x1B]0;owned\\x07\""},
      {std::string("clock = si\0mulated\n", 19), "not \"si\\x00mulated\""},
      {"\x1b[2J no equals sign\n", "expected key = value: \\x1B[2J no equals sign"},
      {"com1 = \x9b"
       "31m\n",
       "unknown back end \"\\x9B31m\""},  // a C1 byte
      {"frontend = \xC2\x9B"
       "1m\n",
       "not \"\\xC2\\x9B1m\""},                             // C1 in UTF-8
      {"frontend = caf\xC3\xA9\n", "not \"caf\xC3\xA9\""},  // UTF-8 stays
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "home" / "kolvane.ini", std::ios::binary) << c.line;
    std::string what = UsageErrorOf([&] { Parse({}); });
    EXPECT_NE(what.find(c.shown), std::string::npos) << what;
    // The unsigned type matters: as signed chars, the bytes of the accented letter would be
    // negative and fail the check.
    for (unsigned char ch : what) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << what;
  }
}

TEST_F(OptionsTest, ValuesAreCutToTheirFieldsSize) {
  std::ofstream(dir_ / "home" / "kolvane.ini")
      << "modem-ati3 = " << std::string(1 << 20, 'X') << "\n"
      << "printer-folder = " << std::string(1 << 20, 'p') << "\n";
  Parse({});
  EXPECT_EQ(platform::Options().modem_ati3, std::string(80, 'X'));
  // PATH_MAX is a signed constant; the cast keeps the comparison between unsigned values.
  EXPECT_EQ(platform::Options().extra.at("printer-folder").size(), size_t(PATH_MAX));
  // An error message about a long line stays short.
  std::ofstream(dir_ / "home" / "kolvane.ini") << "adapter = " << std::string(1 << 20, 'v') << "\n";
  EXPECT_LT(UsageErrorOf([&] { Parse({}); }).size(), 300u);
}

TEST_F(OptionsTest, FirstStartFillsTheHomeAndKeepsWhatIsThere) {
  fs::create_directories(dir_ / "data" / "sub");
  std::ofstream(dir_ / "data" / "SUPPORT.DAT") << "new";
  std::ofstream(dir_ / "data" / "CGA.FNT") << "font";
  std::ofstream(dir_ / "data" / "sub" / "PAGE.PRE") << "page";
  fs::create_directories(dir_ / "home" / "videotex");
  std::ofstream(dir_ / "home" / "videotex" / "support.dat") << "mine";
  Parse({"--data", (dir_ / "data").string()});
  platform::PrepareHome();
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    // A file that cannot be opened reads as "", so a missing copy fails the comparisons below.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "support.dat"), "mine");
  // On a file system that ignores case both spellings name one file, so finding the upper-case
  // name is accepted when it is that same file.
  EXPECT_FALSE(fs::exists(dir_ / "home" / "videotex" / "SUPPORT.DAT") &&
               !fs::equivalent(dir_ / "home" / "videotex" / "SUPPORT.DAT",
                               dir_ / "home" / "videotex" / "support.dat"));
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "CGA.FNT"), "font");
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "sub" / "PAGE.PRE"), "page");
  EXPECT_FALSE(fs::exists(dir_ / "home" / "VIDEOTEX"));  // the existing spelling is used
}

TEST_F(OptionsTest, DefaultHomeFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  // Later, old only tells whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(platform::DefaultHome(), "/tmp/xdg-test/kolvane");
  unsetenv("XDG_DATA_HOME");
  EXPECT_NE(platform::DefaultHome().find("/.local/share/kolvane"), std::string::npos);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// The shipped directory comes into a home that has none; beside either file of a directory of
// the user's, neither shipped file is copied (half a pair would not match the other half).
TEST_F(OptionsTest, ShippedDirectoryNeverReplacesTheUsers) {
  fs::create_directories(dir_ / "data");
  std::ofstream(dir_ / "data" / "DATABASE.CDA") << "shipped records";
  std::ofstream(dir_ / "data" / "DATABASE.CIX") << "shipped index";
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path v = dir_ / "home" / "VIDEOTEX";
  Parse({"--data", (dir_ / "data").string()});
  platform::PrepareHome();
  EXPECT_EQ(read(v / "DATABASE.CDA"), "shipped records");
  EXPECT_EQ(read(v / "DATABASE.CIX"), "shipped index");
  // The second name is in lower case, so the user's half of the pair must be recognised whatever
  // its spelling.
  for (const char* mine : {"DATABASE.CDA", "database.cix"}) {
    SCOPED_TRACE(mine);
    // Removing a file that is not there is no error, which the second pass relies on: by then both
    // are gone.
    fs::remove(v / "DATABASE.CDA");
    fs::remove(v / "DATABASE.CIX");
    std::ofstream(v / mine) << "mine";
    platform::PrepareHome();
    EXPECT_EQ(read(v / mine), "mine");
    // A single entry means the partner file was not copied either.
    EXPECT_EQ(std::distance(fs::directory_iterator(v), fs::directory_iterator{}), 1);
    fs::remove(v / mine);
  }
}

}  // namespace
