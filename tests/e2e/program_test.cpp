// The kolvane program as a user starts it: the real binary, headless on the simulated clock,
// with a key script, a fresh home folder filled from the build's data, and the screen dump and
// settings file it leaves behind.
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;

// The exit code and the final screen of a run.
struct Result : e2e::Screen {
  int exit_code = -1;
};

class ProgramTest : public e2e::ProgramTest {
 protected:
  ProgramTest() : e2e::ProgramTest("e2e", false) {}

  // Runs kolvane with the options and the key script; returns its exit code and final screen.
  Result Start(const std::string& options, const std::string& keys) {
    Result r;
    r.exit_code = Run(keys, options).exit_code;
    static_cast<e2e::Screen&>(r) = Last();
    return r;
  }

  std::vector<uint8_t> Settings() const {
    std::ifstream in(videotex() / "VIDEOTEX.SYS", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static std::string ModemName(const std::vector<uint8_t>& record) {
    return std::string(record.begin() + 265, record.begin() + 265 + record[264]);
  }
};

TEST_F(ProgramTest, FindsTheBuiltInModemThenShowsThePictureAndTheMainScreen) {
  // Detection takes a few seconds; the start-up picture waits ten more unless a key comes.
  Result r = Start("", "wait 8\nsnapshot " + (dir_ / "picture.png").string() + "\nwait 12\n");
  ASSERT_EQ(r.exit_code, 0);
  std::ifstream picture(dir_ / "picture.txt");
  std::string during;
  std::getline(picture, during);
  EXPECT_EQ(during, "graphics mode 10h: no text on the screen");
  ASSERT_EQ(r.rows.size(), 25u);
  EXPECT_EQ(r.rows[0].rfind("╔", 0), 0u) << r.rows[0];
  EXPECT_NE(r.rows[2].find(" 5 JAN 94"), std::string::npos) << r.rows[2];
  std::vector<uint8_t> record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(record[5], 1);  // the port found: COM1
  EXPECT_EQ(ModemName(record), "NOVIKAR");
}

TEST_F(ProgramTest, AKeyEndsTheStartUpPictureAtOnce) {
  // Without a key the main screen comes ten seconds after the picture; with one at once. The
  // clock in the header tells which.
  Result waited = Start("", "wait 20\n");
  Result pressed = Start("", "wait 5\nSpace\nwait 1\n");
  ASSERT_EQ(waited.rows.size(), 25u);
  ASSERT_EQ(pressed.rows.size(), 25u);
  auto seconds = [](const std::string& row) {
    size_t at = row.find("Time:");
    return at == std::string::npos ? -1 : std::atoi(row.substr(at + 11, 2).c_str());
  };
  int t_waited = seconds(waited.rows[2]), t_pressed = seconds(pressed.rows[2]);
  EXPECT_GE(t_waited - t_pressed, 8) << waited.rows[2] << "\n" << pressed.rows[2];
}

TEST_F(ProgramTest, NoModemOnAnyPortIsFatalErrorFour) {
  Result r = Start("--com1 none", "");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.rows[0].rfind("No modem found on COM1 to COM4 !", 0), 0u) << r.rows[0];
  EXPECT_EQ(r.attrs[0].substr(0, 2), "0E");  // yellow
}

TEST_F(ProgramTest, PortAndSpeedParametersTakeTheUserModemWithoutDetection) {
  Result r = Start("--com1 none --com2 modem COM2 1200", "wait 20\n");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<uint8_t> record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(record[5], 2);
  EXPECT_EQ(ModemName(record), "TORVA");
  EXPECT_EQ(r.rows[0].rfind("╔", 0), 0u) << r.rows[0];
}

TEST_F(ProgramTest, WithoutTheSupportFileItSaysSoInYellowAndEndsWithZero) {
  fs::create_directories(dir_ / "no-data");
  Result r = Start("--data " + (dir_ / "no-data").string(), "");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.rows[0].rfind("File SUPPORT.DAT not found !", 0), 0u) << r.rows[0];
  EXPECT_EQ(r.attrs[0].substr(0, 2), "0E");
  EXPECT_FALSE(fs::exists(dir_ / "home" / "VIDEOTEX" / "VIDEOTEX.SYS"));
}

}  // namespace
