// Printing as a user does it, with the real kolvane binary (headless, simulated clock): a
// Prestel page of the demo service in the Videotex terminal and a Télétel page in the page
// viewer printed with Ctrl-F7, Shift-F7 and yes, Shift-F7 and no, on EGA, CGA and Hercules,
// each job found in the PRINTOUT folder with its preview; the not-ready notice; the printed
// directory on the port that is ready; an information page printed with Shift-F7; a bad printer
// setting refused.
#include <algorithm>
#include <map>

#include "platform/dos/printout.h"
#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

class PrintProgramTest : public e2e::ProgramTest {
 protected:
  PrintProgramTest() : e2e::ProgramTest("print") {}
  // The two demo services, Prestel first. The folder stays when a test fails, or when
  // KOLVANE_KEEP_PRINTOUT asks for it.
  void SetUp() override {
    ProgramTest::SetUp();
    Seed({{"kolvane demo (Prestel)", "1000", "", "47122"},
          {"kolvane demo (T\x82l\x82tel)", "3600", "", "47123"}});
    const char* keep = std::getenv("KOLVANE_KEEP_PRINTOUT");
    keep_ = keep && *keep;
  }
  // Runs kolvane with the key script and options; returns its exit code.
  int Run(const std::string& keys, const std::string& options) {
    return ProgramTest::Run(keys, options).exit_code;
  }
  fs::path Spool() const { return home() / "PRINTOUT"; }
  std::vector<std::string> SpoolFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Spool(), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Job(const std::string& name) const { return ReadAll(Spool() / name); }
};

// The start-up picture, then the Prestel demo dialled.
constexpr const char* kDialPrestel = "wait 8\nSpace\nwait 3\nEnter\nwait 40\n";
// The start-up picture, then a Télétel page of the corpus replayed from the menu (F6, F3): it
// stays at its end, where the print keys work as in the terminal.
constexpr const char* kReplayTeletel =
    "wait 8\nSpace\nwait 3\nF6\nwait 1\nF3\nwait 1\n\"METEO.TEL\"\nEnter\nwait 20\n";
// The three ways, each job given the spool's quiet time to end.
constexpr const char* kPrintThreeWays =
    "C-F7\nwait 6\n"
    "S-F7\nwait 1\nEnter\nwait 6\n"
    "S-F7\nwait 1\n\"N\"\nwait 6\n";

struct AdapterCase {
  const char* name;
  int bands, columns, pcl_rows, pcl_bytes;
};
const AdapterCase kAdapters[] = {
    {"ega", 42, 640, 1280, 87}, {"cga", 24, 640, 1280, 100}, {"herc", 42, 720, 1440, 87}};

// The Prestel demo in the terminal, a Télétel page in the page viewer.
TEST_F(PrintProgramTest, PagesPrintThreeWaysOnEveryAdapter) {
  fs::copy_file(fs::path(KOLVANE_CORPUS_DIR) / "teletel" / "bwanafr-3610_vdts_meteo.vdt",
                videotex() / "METEO.TEL");
  for (const AdapterCase& a : kAdapters) {
    for (bool teletel : {false, true}) {
      const std::string name = std::string(a.name) + (teletel ? "-teletel" : "-prestel");
      SCOPED_TRACE(name);
      fs::remove_all(Spool());
      ASSERT_EQ(Run(std::string(teletel ? kReplayTeletel : kDialPrestel) + kPrintThreeWays +
                        "snapshot " + (dir_ / name).string() + ".png\n",
                    std::string("--adapter ") + a.name),
                0)
          << ReadAll(dir_ / "stderr.txt");
      EXPECT_EQ(SpoolFiles(),
                (std::vector<std::string>{"LPT1-001.PNG", "LPT1-001.PRN", "LPT1-002.PNG",
                                          "LPT1-002.PRN", "LPT1-003.PRN", "LPT1-003.TXT"}));
      // Ctrl-F7: PCL, the screen's columns as raster rows.
      const platform::PclReading pcl = platform::ReadPcl(Job("LPT1-001.PRN"));
      EXPECT_EQ(pcl.raster_rows, a.pcl_rows);
      EXPECT_EQ(pcl.row_bytes, (std::map<int, int>{{a.pcl_bytes, a.pcl_rows}}));
      EXPECT_EQ(pcl.pages.size(), 1u);
      // Shift-F7, yes: the bit image in bands.
      const platform::EscPReading escp = platform::ReadEscP(Job("LPT1-002.PRN"));
      EXPECT_EQ(escp.bit_image_lines, a.bands);
      EXPECT_EQ(escp.bit_image_columns, (std::map<int, int>{{a.columns, a.bands}}));
      // Shift-F7, no: the text, 24 rows of 40 characters.
      const std::string text = Job("LPT1-003.PRN");
      EXPECT_EQ(text.size(), 24u * 42);
      EXPECT_EQ(platform::KindOfJob(text), platform::JobKind::kText);
      if (teletel) {  // its accents in the IBM PC character set
        EXPECT_NE(text.find("M\x82t\x82o du d\x82partement"), std::string::npos) << text;
      }
    }
  }
}

TEST_F(PrintProgramTest, WithThePrinterOffLineTheTerminalSaysSo) {
  ASSERT_EQ(Run(std::string(kDialPrestel) + "C-F7\nwait 0.5\nsnapshot " +
                    (dir_ / "notice").string() + ".png\nwait 2\nS-F7\nwait 2\n",
                "--lpt1 offline"),
            0)
      << ReadAll(dir_ / "stderr.txt");
  EXPECT_TRUE(SpoolFiles().empty());
  EXPECT_TRUE(fs::exists(dir_ / "notice.png"));
}

TEST_F(PrintProgramTest, TheDirectoryIsPrintedOnThePortThatIsReady) {
  ASSERT_EQ(Run("wait 8\nSpace\nwait 3\nF5\nwait 8\nsnapshot " + (dir_ / "printed").string() + "\n",
                "--lpt1 none --lpt2 spool"),
            0)
      << ReadAll(dir_ / "stderr.txt");
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"LPT2-001.PRN", "LPT2-001.TXT"}));
  const std::string list = Job("LPT2-001.PRN");
  // Names are cut to 20 characters; the preview has the accents in UTF-8.
  EXPECT_NE(list.find("  1.  kolvane demo (Preste  1000"), std::string::npos);
  EXPECT_NE(ReadAll(Spool() / "LPT2-001.TXT").find("  2.  kolvane demo (Téléte  3600"),
            std::string::npos);
  EXPECT_NE(ReadAll(dir_ / "printed.txt").find("C:\\PRINTOUT\\LPT2-001.PRN"), std::string::npos);

  // Off-line: nothing printed, message 30.
  fs::remove_all(Spool());
  ASSERT_EQ(Run("wait 8\nSpace\nwait 3\nF5\nwait 1\nsnapshot " + (dir_ / "off").string() + "\n",
                "--lpt1 offline"),
            0);
  EXPECT_TRUE(SpoolFiles().empty());
  EXPECT_NE(ReadAll(dir_ / "off.txt").find("The printer is not ready"), std::string::npos)
      << ReadAll(dir_ / "off.txt");
}

TEST_F(PrintProgramTest, AnInformationPageIsPrintedAsText) {
  ASSERT_EQ(Run("wait 8\nSpace\nwait 3\nF10\nwait 1\nS-F7\nwait 6\n", ""), 0)
      << ReadAll(dir_ / "stderr.txt");
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"LPT1-001.PRN", "LPT1-001.TXT"}));
  EXPECT_EQ(Job("LPT1-001.PRN").size(), 2u + 25u * 82u);
}

TEST_F(PrintProgramTest, ABadPrinterSettingIsRefused) {
  EXPECT_EQ(Run("", "--lpt1 'lp:-o raw'"), 2);
  EXPECT_NE(ReadAll(dir_ / "stderr.txt").find("lpt1"), std::string::npos);
  std::ofstream(home() / "kolvane.ini") << "lpt2 = printer\n";
  EXPECT_EQ(Run("", ""), 2);
  EXPECT_NE(ReadAll(dir_ / "stderr.txt").find("lpt2"), std::string::npos);
}

}  // namespace
