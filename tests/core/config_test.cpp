// The settings record, the support file and the start-up checks.
#include "core/config.h"

#include <fstream>

#include "core/startup.h"
#include "core/support_file.h"
#include "platform/video/crt.h"
#include "platform/dos/dos.h"
#include "screens/fatal_error.h"
#include "tests/toolkit/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using kolvane_test::MachineTest;

const std::string kSupportDat = std::string(KOLVANE_BIN_DIR) + "/data/SUPPORT.DAT";

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

class CoreTest : public MachineTest {
 protected:
  void InstallSupport(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(kSupportDat, dir / "SUPPORT.DAT", fs::copy_options::overwrite_existing);
  }
  // Runs f and returns the exit code it ended the program with, or -1 when it returned.
  template <class F>
  int ExitCode(F f) {
    try {
      f();
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(CoreTest, FreshStartWritesTheDefaultRecord) {
  core::app.HomeDirectory = "C:\\";
  core::LoadConfig();
  EXPECT_EQ(core::config.DialMode, 'P');
  EXPECT_EQ(core::config.SavedLine.speed, 1200);
  EXPECT_EQ(core::config.SavedLine.data_bits, 8);
  EXPECT_EQ(core::config.SavedLine.stop_bits, 1);
  EXPECT_EQ(core::config.SavedLine.parity, 0);
  EXPECT_EQ(core::config.TransferProtocol, 1);
  EXPECT_EQ(core::config.UiColourScheme, 3);
  ASSERT_EQ(core::SaveConfig(), 0);
  std::vector<uint8_t> r = ReadFile(home / "VIDEOTEX.SYS");
  ASSERT_EQ(r.size(), 1594u);
  std::vector<uint8_t> expect(1594, 0);
  expect[0] = 0xB0;  // 1200
  expect[1] = 0x04;
  expect[2] = 8;
  expect[3] = 1;
  expect[6] = 'P';
  expect[263] = 1;
  for (int at : {779, 788, 797, 806, 815, 826, 1082}) {
    expect[size_t(at)] = 2;
    expect[size_t(at) + 1] = 'A';
    expect[size_t(at) + 2] = 'T';
  }
  EXPECT_EQ(r, expect);
}

TEST_F(CoreTest, RecordRoundTripAndCuts) {
  core::Config c;
  c.SavedLine = {1275, 7, 2, 2};
  c.ConfiguredPort = 2;
  c.DialMode = 'T';
  c.DialPrefix = "0,";
  c.ModemName = "TORVA";
  c.DisplayAdapter = 5;
  c.DownloadDirectory = "C:\\DOWN\\";
  c.DialAttempts = 3;
  c.UserModemStrings = {"ATB0F3X1Y2Z3", "AT1", "AT2", "AT3", "AT4"};
  c.LastPort = 3;
  c.LinkSwitch9600 = 1;
  c.ExtraInitCommand = "ATM0";
  std::vector<uint8_t> r = core::EncodeConfig(c);
  ASSERT_EQ(r.size(), 1594u);
  EXPECT_EQ(r[779], 8);
  for (int i = 779 + 9; i < 788; ++i) EXPECT_EQ(r[size_t(i)], 0);  // nothing past the field
  EXPECT_EQ(r[7 + 1 + 2], 0);  // bytes after the dial prefix's text are zero
  core::Config d = core::DecodeConfig(r);
  EXPECT_EQ(d.UserModemStrings[0], "ATB0F3X1");
  EXPECT_EQ(d.SavedLine.speed, 1275);
  EXPECT_EQ(d.SavedLine.data_bits, 7);
  EXPECT_EQ(d.SavedLine.stop_bits, 2);
  EXPECT_EQ(d.SavedLine.parity, 2);
  EXPECT_EQ(d.DialMode, 'T');
  EXPECT_EQ(d.ModemName, "TORVA");
  EXPECT_EQ(d.DownloadDirectory, "C:\\DOWN\\");
  EXPECT_EQ(d.DialAttempts, 3);
  EXPECT_EQ(d.LastPort, 3);
  EXPECT_EQ(d.LinkSwitch9600, 1);
  EXPECT_EQ(d.ExtraInitCommand, "ATM0");
  EXPECT_EQ(core::EncodeConfig(d), r);
}

TEST_F(CoreTest, DamagedRecordsAreMadeSafe) {
  std::vector<uint8_t> r = core::EncodeConfig(core::Config{});
  r[825] = 7;    // link switch neither 0 nor 1
  r[5] = 9;      // no such port
  r[520] = 40;   // no such adapter
  r[779] = 200;  // length byte beyond the 8 characters of the field
  core::Config d = core::DecodeConfig(r);
  EXPECT_EQ(d.LinkSwitch9600, 0);
  EXPECT_EQ(d.ConfiguredPort, 0);
  EXPECT_EQ(d.DisplayAdapter, 0);
  EXPECT_EQ(d.UserModemStrings[0].size(), 8u);
  // A short file gives the defaults.
  std::ofstream(home / "VIDEOTEX.SYS", std::ios::binary).write("\x60\x09\x07", 3);
  core::app.HomeDirectory = "C:\\";
  core::LoadConfig();
  EXPECT_EQ(core::config.SavedLine.speed, 1200);
}

TEST_F(CoreTest, SupportFileSizeAndRoundTrip) {
  std::vector<uint8_t> d = ReadFile(kSupportDat);
  ASSERT_EQ(d.size(), 63896u);
  fs::path out = home / "unpacked";
  fs::create_directories(out);
  std::string tool = std::string(KOLVANE_BIN_DIR) + "/mksupport";
  ASSERT_EQ(std::system((tool + " unpack " + kSupportDat + " " + out.string()).c_str()), 0);
  ASSERT_EQ(
      std::system((tool + " pack " + out.string() + " " + (out / "again.dat").string()).c_str()),
      0);
  EXPECT_EQ(ReadFile(out / "again.dat"), d);
}

TEST_F(CoreTest, PackerRefusesTooLongTexts) {
  fs::path src = home / "src";
  fs::copy(std::string(KOLVANE_SOURCE_DIR) + "/data/support", src);
  {
    std::ofstream m(src / "messages.txt", std::ios::app);
    m << "# again\n";
  }
  std::string tool = std::string(KOLVANE_BIN_DIR) + "/mksupport";
  std::string cmd =
      tool + " pack " + src.string() + " " + (home / "x.dat").string() + " 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);  // comments are fine
  {
    std::ofstream m(src / "messages.txt", std::ios::app);
    m << "005 \"" << std::string(81, 'x') << "\"\n";
  }
  EXPECT_NE(std::system(cmd.c_str()), 0);  // doubled number and too long
}

TEST_F(CoreTest, SupportTablesAndPostProcessing) {
  InstallSupport(home);
  core::app.HomeDirectory = "C:\\";
  core::LoadSupportFile();
  const auto& s = core::support;
  EXPECT_EQ(s.YesKey, s.MessageTable[10][0]);
  EXPECT_EQ(s.Picture.size(), 15686u);
  EXPECT_EQ(s.CgaPicture.size(), 5606u);
  EXPECT_EQ(s.MessageTable[97].empty(), false);
  // The work area of the main image is cleared, the banner is in the header of both.
  auto cell = [](const toolkit::ScreenImage& img, int col, int row, int part) {
    return img.bytes[(row - 1) * 160 + (col - 1) * 2 + part];
  };
  for (int row = 7; row <= 19; ++row)
    for (int col = 26; col <= 71; ++col) {
      EXPECT_EQ(cell(s.MainScreen, col, row, 0), ' ');
      EXPECT_EQ(cell(s.MainScreen, col, row, 1), 0);
    }
  for (int col = 2; col <= 47; ++col)
    EXPECT_EQ(cell(s.MainScreen, col, 3, 0), cell(s.SecondScreen, col, 3, 0));
  EXPECT_EQ(cell(s.MainScreen, 1, 1, 0), 0xC9);  // the frame's corner
}

TEST_F(CoreTest, MissingSupportFileIsFatalErrorOne) {
  platform::dos::MkDir("\\VIDEOTEX");
  platform::dos::ChDir("\\VIDEOTEX");
  EXPECT_EQ(ExitCode([] { core::InitialiseModules(); }), 0);
  EXPECT_EQ(Text(1, 1, 28), "File SUPPORT.DAT not found !");
  EXPECT_EQ(Attr(1, 1), 0x0E);  // yellow
  EXPECT_EQ(Char(1, 2), ' ');   // the screen was cleared first
}

TEST_F(CoreTest, HomeDirectoryFallsBackToVideotex) {
  InstallSupport(home / "VIDEOTEX");
  platform::dos::MkDir("\\OTHER");
  platform::dos::ChDir("\\OTHER");
  core::InitialiseModules();
  EXPECT_EQ(core::app.HomeDirectory, "\\VIDEOTEX\\");
  core::LoadSupportFile();  // found through the home directory
  core::Shutdown();
  EXPECT_EQ(platform::dos::GetCurDir(), "C:\\VIDEOTEX");
}

TEST_F(CoreTest, CurrentDirectoryWins) {
  InstallSupport(home / "VIDEOTEX");
  InstallSupport(home / "HERE");
  platform::dos::ChDir("\\HERE");
  core::InitialiseModules();
  EXPECT_EQ(core::app.HomeDirectory, "C:\\HERE\\");
}

TEST_F(CoreTest, ShortSupportFileIsAClearFatalError) {
  std::ofstream(home / "SUPPORT.DAT", std::ios::binary) << "too short";
  core::InitialiseModules();
  EXPECT_EQ(ExitCode([] { core::LoadSupportFile(); }), 0);
  EXPECT_EQ(Text(1, 1, 32), "File SUPPORT.DAT is incomplete !");
}

TEST_F(CoreTest, TooLittleMemoryIsFatalErrorTen) {
  InstallSupport(home);
  platform::dos::SetMaxAvail(33999);
  core::InitialiseModules();
  EXPECT_EQ(ExitCode([] { core::StartUp(); }), 0);
  const std::string text = core::support.MessageTable[99];
  EXPECT_EQ(Text(1, 1, int(text.size())), text);
  EXPECT_EQ(Attr(1, 1), 0x0E);
}

TEST_F(CoreTest, StartUpWritesTheSettingsAndDrawsTheMainScreen) {
  InstallSupport(home);
  Script("wait 11");  // the start-up picture gives up after 10 seconds
  core::InitialiseModules();
  core::StartUp();
  EXPECT_EQ(fs::file_size(home / "VIDEOTEX.SYS"), 1594u);
  EXPECT_EQ(Char(1, 1), 0xC9);
  EXPECT_EQ(Text(49, 3, 6), " Date:");
  EXPECT_EQ(Text(56, 3, 9), " 5 JAN 94");
}

TEST_F(CoreTest, QuitWithEnterFromTheMainLoop) {
  InstallSupport(home);
  // The home has no directory yet: the form of the first entry opens and waits for a key (x),
  // F7 leaves it for the quit question, which takes no x for an answer, then Enter quits.
  Script("wait 8\nSpace\nwait 1\n\"x\"\nwait 1\nF7\nwait 1\n\"x\"\nwait 1\nEnter");
  core::InitialiseModules();
  core::Run();  // returns after the shutdown
  EXPECT_TRUE(core::app.QuitRequested);
  EXPECT_EQ(Char(1, 1), ' ');  // shutdown cleared the screen
}

}  // namespace
