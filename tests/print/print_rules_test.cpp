// The rules around the prints: the answers of the print question, the ready printer looked for
// before every print and the port it is on, a print that stops at the first failed write with
// the not-ready notice, control codes and accents in the text print, the bit image's density
// and inversion, and the graphics controller left in write mode 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/dos/printout.h"
#include "platform/dos/printout_escp.h"
#include "platform/machine/keyscript.h"
#include "platform/video/ega.h"
#include "tests/print/print_fixture.h"
#include "tests/png_pixels.h"
#include "tests/videotex/golden_file.h"

namespace {

using namespace print_test;

class PrintRulesTest : public ::testing::Test, public PrintFixture {
 protected:
  void TearDown() override { Stop(); }

  // A small page of the test's own: a title row and a row of letters.
  static void ShowOwnPage() {
    Show(false, std::string("\x0c") +
                    "\x1b"
                    "AA red title\r\n" +
                    "\x1b"
                    "Fsome cyan text\r\n");
  }

  std::vector<std::string> SpoolFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Spool(), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Red cells in the status row of a snapshot taken while a notice is up.
  static int RedInStatusRow(const fs::path& png) {
    int w = 0, h = 0;
    const auto px = kolvane_test::ReadPngPixels(png, w, h);
    int red = 0;
    for (int y = h - 14; y < h && y >= 0; ++y)
      for (int x = 0; x < w; ++x) red += px[size_t(y) * size_t(w) + size_t(x)] == 0xFF0000;
    return red;
  }
};

TEST_F(PrintRulesTest, TheAnswerChoosesTheBitImageOrTheText) {
  Start(platform::Adapter::Ega);
  ShowOwnPage();
  const struct {
    std::vector<std::string> keys;
    int jobs;  // 0: nothing printed
    platform::JobKind kind;
  } kCases[] = {
      {{"Enter"}, 1, platform::JobKind::kEscP},  // the yes letter stays
      {{"y"}, 1, platform::JobKind::kEscP},      // taken in upper case
      {{"N"}, 1, platform::JobKind::kText},      // any other answer
      {{"x"}, 1, platform::JobKind::kText},
      {{"Del", "Enter"}, 1, platform::JobKind::kText},  // an empty answer is no yes
      {{"Esc"}, 0, platform::JobKind::kText},           // nothing
  };
  size_t seen = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys.front());
    Type(c.keys);
    print::PrintMenu();
    const auto& jobs = FinishJobs();
    ASSERT_EQ(jobs.size(), seen + size_t(c.jobs));
    if (c.jobs) {
      EXPECT_EQ(platform::KindOfJob(ReadAll(jobs.back().host_path)), c.kind);
    }
    seen = jobs.size();
    EXPECT_EQ(platform::KeyBufferCount(), 0);
  }
}

TEST_F(PrintRulesTest, WithoutAReadyPrinterNothingIsSentAndTheNoticeSaysSo) {
  for (const char* lpt1 : {"offline", "none"}) {
    SCOPED_TRACE(lpt1);
    Start(platform::Adapter::Ega, lpt1);
    ShowOwnPage();
    const fs::path shot = Home() / "notice.png";
    for (int way = 0; way < 2; ++way) {
      platform::LoadKeyScriptText("wait 0.5\nsnapshot " + shot.string() + "\n");
      if (way == 0)
        print::PrintMenu();  // Shift-F7: no question at all
      else
        EXPECT_FALSE(print::PrintPcl());  // Ctrl-F7 looks for the printer first too
      EXPECT_GT(RedInStatusRow(shot), 1000) << "message 30 on red in the status row";
      fs::remove(shot);
    }
    EXPECT_TRUE(FinishJobs().empty());
    EXPECT_EQ(platform::PrinterBytesRefused(0), 0u) << "not one byte offered";
    EXPECT_TRUE(SpoolFiles().empty());
    Stop();
  }
}

TEST_F(PrintRulesTest, EveryPrintGoesToTheReadyPortFound) {
  Start(platform::Adapter::Ega, "none", "spool");
  ShowOwnPage();
  Type({"Enter"});
  print::PrintMenu();
  FinishJobs();
  Type({"N"});
  print::PrintMenu();
  FinishJobs();
  EXPECT_TRUE(print::PrintPcl());
  const auto& jobs = FinishJobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) EXPECT_EQ(j.printer, 1) << j.dos_path;
  EXPECT_EQ(SpoolFiles(),
            (std::vector<std::string>{"LPT2-001.PNG", "LPT2-001.PRN", "LPT2-002.PRN",
                                      "LPT2-002.TXT", "LPT2-003.PNG", "LPT2-003.PRN"}));
  EXPECT_EQ(platform::PrinterBytesRefused(0), 0u);
}

// The job file cannot grow past a few hundred bytes, as on a full disk: the print stops at the
// first byte the printer does not take.
TEST_F(PrintRulesTest, APrintStopsAtTheFirstFailedWrite) {
  Start(platform::Adapter::Ega);
  ShowOwnPage();
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    const uint64_t refused = platform::PrinterBytesRefused(0);
    struct rlimit small = before;
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = true;
    if (way == 0)
      ok = print::PrintPageText(0);
    else if (way == 1)
      ok = print::PrintBitImage(false, 1, 0);
    else
      ok = print::PrintPcl();
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(print::printer.Failed);
    EXPECT_EQ(platform::PrinterBytesRefused(0), refused + 1) << "bytes sent after the failure";
    EXPECT_EQ(platform::ega::Ega().gc[platform::ega::kMode], 0x0A) << "write mode 2 again";
    EXPECT_TRUE(FinishJobs().empty()) << "the lost job is not kept as if it were whole";
  }
  ::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(SpoolFiles().empty());
}

TEST_F(PrintRulesTest, TheTextPrintSendsNoControlCodes) {
  Start(platform::Adapter::Ega);
  // Télétel: accents as the IBM PC characters, the arrows (ESC, CAN, SUB, EM in that set) and
  // the paragraph sign as spaces.
  Show(true, std::string("\x0c") +
                 "A\x19\x2c"
                 "B\x19\x2d"
                 "C\x19\x2e"
                 "D\x19\x2f"
                 "E\x19\x27"
                 "F" +
                 "\x19\x42"
                 "e"
                 "\x19\x41"
                 "a"
                 "\x19\x4b"
                 "c"
                 "\x19\x23");
  EXPECT_EQ(print::PageTextForPrinter().substr(0, 15), "A B C D E F\x82\x85\x87\x9c");
  // Prestel: the same letters (stored below 32) print as spaces.
  Show(false, std::string("\x0c") + "x\x04y\x01z");
  EXPECT_EQ(print::PageTextForPrinter().substr(0, 5), "x y z");
  const std::string text = print::PageTextForPrinter();
  EXPECT_EQ(text.size(), 24u * 42);
  for (size_t i = 0; i < text.size(); ++i)
    if (i % 42 < 40) {
      ASSERT_GE(uint8_t(text[i]), 32) << i;
    }
}

TEST_F(PrintRulesTest, DensityAndInversionOfTheBitImage) {
  Start(platform::Adapter::Ega);
  ShowOwnPage();
  const struct {
    uint8_t density;
    std::string command;
  } kCases[] = {
      {1, "\x1bL"},
      {8, "\x1bL"},
      {2, std::string("\x1b*\x02", 3)},
      {3, std::string("\x1b*\x03", 3)},
      {0, std::string("\x1b*\x04", 3)},
      {5, std::string("\x1b*\x04", 3)},
      {7, std::string("\x1b*\x04", 3)},
      {6, std::string("\x1b*\x06", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.density));
    EXPECT_TRUE(print::PrintBitImage(false, c.density, 0));
    const std::string job = ReadAll(FinishJobs().back().host_path);
    EXPECT_EQ(job.substr(3, c.command.size() + 2), c.command + "\x80\x02");  // 640 columns
  }
  const std::string plain = ReadAll(FinishJobs().front().host_path);
  EXPECT_TRUE(print::PrintBitImage(true, 1, 0));
  const std::string inverted = ReadAll(FinishJobs().back().host_path);
  ASSERT_EQ(plain.size(), inverted.size());
  // Every data byte of a band is complemented, both of each column pair; the commands are not.
  const size_t band = 4 + 640 + 1;
  for (size_t i = 3; i + 2 < plain.size(); ++i) {
    const size_t in_band = (i - 3) % band;
    if (in_band < 4 || in_band == band - 1)
      ASSERT_EQ(plain[i], inverted[i]) << i;
    else
      ASSERT_EQ(uint8_t(plain[i]), uint8_t(~inverted[i])) << i;
  }
}

}  // namespace
