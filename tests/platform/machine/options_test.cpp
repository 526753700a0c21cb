// The machine's command line, its settings file and the first start of a home folder.
#include "platform/machine/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    args.insert(args.begin(), {"--home", (dir_ / "home").string()});
    return platform::ParseCommandLine(args);
  }
  fs::path dir_;
};

TEST_F(OptionsTest, SettingsFileFirstThenTheCommandLine) {
  std::ofstream(dir_ / "home" / "kolvane.ini") << "# machine\n"
                                                  "adapter = ega\n"
                                                  "com2 = tcp:127.0.0.1:2323\n"
                                                  "free-memory = 30000\n"
                                                  "pace = no\n"
                                                  "printer-folder = spool\n";
  EXPECT_EQ(Parse({"--adapter", "herc", "--clock=simulated", "--", "--COM1", "1200"}),
            platform::CommandAction::Run);
  const auto& o = platform::Options();
  EXPECT_EQ(o.adapter, platform::Adapter::Herc);
  EXPECT_EQ(o.com[1], "tcp:127.0.0.1:2323");
  EXPECT_EQ(o.free_memory, 30000u);
  EXPECT_FALSE(o.pace_line);
  EXPECT_EQ(o.clock, platform::ClockKind::Simulated);
  EXPECT_EQ(o.extra.at("printer-folder"), "spool");
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"--COM1", "1200"}));
  EXPECT_TRUE(fs::path(o.home).is_absolute());
}

TEST_F(OptionsTest, ProgramParametersEndTheOptions) {
  Parse({"--frontend", "headless", "COM2", "2400", "--adapter", "cga"});
  EXPECT_EQ(platform::Options().frontend, platform::FrontendKind::Headless);
  EXPECT_EQ(platform::Options().adapter, platform::Adapter::Vga);
  EXPECT_EQ(platform::Options().program_args,
            (std::vector<std::string>{"COM2", "2400", "--adapter", "cga"}));
  EXPECT_EQ(Parse({"--version"}), platform::CommandAction::Version);
  EXPECT_EQ(Parse({"--help", "--version"}), platform::CommandAction::Help);
}

TEST_F(OptionsTest, BadOptionsAndSettingsAreUsageErrors) {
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
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "support.dat"), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "home" / "videotex" / "SUPPORT.DAT") &&
               !fs::equivalent(dir_ / "home" / "videotex" / "SUPPORT.DAT",
                               dir_ / "home" / "videotex" / "support.dat"));
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "CGA.FNT"), "font");
  EXPECT_EQ(read(dir_ / "home" / "videotex" / "sub" / "PAGE.PRE"), "page");
  EXPECT_FALSE(fs::exists(dir_ / "home" / "VIDEOTEX"));  // the existing spelling is used
}

TEST_F(OptionsTest, DefaultHomeFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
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
  for (const char* mine : {"DATABASE.CDA", "database.cix"}) {
    SCOPED_TRACE(mine);
    fs::remove(v / "DATABASE.CDA");
    fs::remove(v / "DATABASE.CIX");
    std::ofstream(v / mine) << "mine";
    platform::PrepareHome();
    EXPECT_EQ(read(v / mine), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(v), fs::directory_iterator{}), 1);
    fs::remove(v / mine);
  }
}

}  // namespace
