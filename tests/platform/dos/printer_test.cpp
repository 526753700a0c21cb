// The printer ports: their settings, int 17h status and output, the DOS device LPT1, the spool
// folder that takes each job as a file closed after a quiet time with its preview beside it, a
// printer off-line, and the host's print queue (a stand-in lp of the test's own).
#include "platform/dos/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/print_queue.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "tests/platform/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MachineTest;

TEST(PrinterBackend, Settings) {
  const struct {
    const char* text;
    bool ok;
    platform::PrinterKind kind;
    bool raw;
    const char* queue;
  } kCases[] = {
      {"spool", true, platform::PrinterKind::kSpool, false, ""},
      {"SPOOL", true, platform::PrinterKind::kSpool, false, ""},
      {"none", true, platform::PrinterKind::kNone, false, ""},
      {"offline", true, platform::PrinterKind::kOffline, false, ""},
      {"lp", true, platform::PrinterKind::kHostQueue, false, ""},
      {"lp:Office_2", true, platform::PrinterKind::kHostQueue, false, "Office_2"},
      {"lp-raw:laser.jet@host", true, platform::PrinterKind::kHostQueue, true, "laser.jet@host"},
      {"lp:", false, {}, false, ""},
      {"lp:-o", false, {}, false, ""},   // not an option of lp
      {"lp:a b", false, {}, false, ""},  // one word
      {"lp:a;rm", false, {}, false, ""},
      {"spool:x", false, {}, false, ""},
      {"printer", false, {}, false, ""},
  };
  for (const auto& c : kCases) {
    platform::PrinterBackend b;
    std::string error;
    EXPECT_EQ(platform::ParsePrinterBackend(c.text, &b, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(b.kind, c.kind) << c.text;
    EXPECT_EQ(b.raw, c.raw) << c.text;
    EXPECT_EQ(b.queue, c.queue) << c.text;
  }
}

class PrinterTest : public MachineTest {
 protected:
  fs::path Spool() const { return home_ / "PRINTOUT"; }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Spool(), ec))
      names.insert(e.path().filename().string());
    return names;
  }
  static uint8_t Int17(uint8_t function, uint8_t al, uint16_t printer) {
    platform::Regs r;
    r.ax = uint16_t(function << 8 | al);
    r.dx = printer;
    platform::Intr(0x17, r);
    return r.ah();
  }
  // Machine time passes as it does while the program waits.
  static void Pass(double seconds) { platform::Delay(uint32_t(seconds * 1000)); }
};

TEST_F(PrinterTest, StatusOfASpoolAndOfAnEmptyPort) {
  EXPECT_EQ(Int17(2, 0, 0), 0x90);  // LPT1: not busy, selected
  EXPECT_EQ(Int17(2, 0, 1), 0x09);  // LPT2: nothing there
  EXPECT_EQ(Int17(2, 0, 7), 0x09);  // no such port
  EXPECT_EQ(platform::PrinterDestination(0), "C:\\PRINTOUT\\");
  EXPECT_EQ(platform::PrinterDestination(1), "");
}

TEST_F(PrinterTest, AJobIsOneFileFinishedAfterAQuietTime) {
  std::vector<platform::PrintJob> finished;
  platform::AddPrintJobSink([&](const platform::PrintJob& j) { finished.push_back(j); });
  for (char c : std::string("Hello\r\n")) EXPECT_EQ(Int17(0, uint8_t(c), 0), 0x90);
  EXPECT_EQ(platform::PrinterDestination(0), "C:\\PRINTOUT\\LPT1-001.PRN");
  // While the job is open its file is not there under its own name.
  EXPECT_EQ(Files().count("LPT1-001.PRN"), 0u);
  Pass(1);
  for (char c : std::string("World\f")) Int17(0, uint8_t(c), 0);  // a gap within the job
  Pass(platform::kJobQuietMicros / 1e6 + 0.5);
  // The job and its preview (a text job: the text in UTF-8).
  EXPECT_EQ(Files(), (std::set<std::string>{"LPT1-001.PRN", "LPT1-001.TXT"}));
  EXPECT_EQ(ReadFile(Spool() / "LPT1-001.TXT"), "Hello\nWorld\f");
  EXPECT_EQ(ReadFile(Spool() / "LPT1-001.PRN"), "Hello\r\nWorld\f");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].bytes, 13u);
  EXPECT_EQ(finished[0].dos_path, "C:\\PRINTOUT\\LPT1-001.PRN");
  // The next byte opens the next job; initialising the printer ends it at once.
  Int17(0, 'x', 0);
  Int17(1, 0, 0);
  EXPECT_EQ(ReadFile(Spool() / "LPT1-002.PRN"), "x");
  EXPECT_EQ(platform::PrinterDestination(0), "C:\\PRINTOUT\\LPT1-002.PRN");
}

TEST_F(PrinterTest, TheDosDeviceWritesToThePortAndSwitchingOffEndsTheJob) {
  for (const char* name : {"LPT1", "lpt1", "C:\\VIDEOTEX\\LPT1.TXT", "PRN"})
    EXPECT_EQ(platform::PrinterOfDeviceName(name), 0) << name;
  EXPECT_EQ(platform::PrinterOfDeviceName("LPT3"), 2);
  EXPECT_EQ(platform::PrinterOfDeviceName("LPT1X"), -1);
  auto h = platform::dos::Open("LPT1", platform::dos::Mode::Write);
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::dos::Write(h, "line 1\r\n", 8), 8);
  EXPECT_EQ(platform::dos::Close(h), 0);
  EXPECT_FALSE(fs::exists(home_ / "LPT1"));  // a device, never a file of that name
  platform::PowerDown(0);
  EXPECT_EQ(ReadFile(Spool() / "LPT1-001.PRN"), "line 1\r\n");
  platform::PowerOn();  // for TearDown
  // Numbers go on after the jobs already in the folder.
  Int17(0, 'y', 0);
  EXPECT_EQ(platform::PrinterDestination(0), "C:\\PRINTOUT\\LPT1-002.PRN");
}

TEST_F(PrinterTest, APortWithNothingBehindItRefusesWrites) {
  auto h = platform::dos::Open("LPT2", platform::dos::Mode::Write);
  ASSERT_GE(h, 0);
  EXPECT_LT(platform::dos::Write(h, "x", 1), 0);
  platform::dos::Close(h);
  EXPECT_FALSE(fs::exists(Spool()));
}

TEST_F(PrinterTest, ASpoolThatCannotBeWrittenIsNotReady) {
  // A file where the folder should be: the job cannot be made.
  std::ofstream(Spool()) << "in the way";
  EXPECT_EQ(Int17(0, 'x', 0) & platform::printer_status::kIoError,
            platform::printer_status::kIoError);
  EXPECT_EQ(Int17(2, 0, 0), 0x08);  // I/O error, not selected: as a printer off-line
  // Once the folder can be written the printer is ready again.
  fs::remove(Spool());
  EXPECT_EQ(Int17(2, 0, 0), 0x90);
  EXPECT_EQ(Int17(0, 'x', 0), 0x90);
}

TEST_F(PrinterTest, PrintScreenSendsTheTextScreen) {
  platform::crt::ClrScr();
  platform::crt::GotoXY(1, 1);
  platform::crt::Write("top row");
  platform::Regs r;
  platform::Intr(0x05, r);
  Int17(1, 0, 0);
  std::string out = ReadFile(Spool() / "LPT1-001.PRN");
  ASSERT_EQ(out.size(), 2u + 25u * 82u);
  EXPECT_EQ(out.substr(0, 9), "\r\ntop row");
  EXPECT_EQ(out.substr(82, 2), "\r\n");
}

// A printer switched off-line: there, but never ready, every byte refused.
class OfflinePrinterTest : public PrinterTest {
  void Configure(platform::MachineOptions& o) override { o.lpt[0] = "offline"; }
};

TEST_F(OfflinePrinterTest, IsNotReadyAndTakesNothing) {
  EXPECT_EQ(Int17(2, 0, 0), 0x08);
  EXPECT_EQ(Int17(0, 'x', 0), 0x09);
  auto h = platform::dos::Create("LPT1");
  EXPECT_LT(platform::dos::Write(h, "abc", 3), 0);
  platform::dos::Close(h);
  EXPECT_EQ(platform::PrinterBytesRefused(0), 2u);
  EXPECT_TRUE(Files().empty());
}

TEST_F(PrinterTest, EachJobGetsAPreviewOfItsKind) {
  std::vector<platform::PrintJob> finished;
  platform::AddPrintJobSink([&](const platform::PrintJob& j) { finished.push_back(j); });
  const std::string esc = "\x1b";
  const std::string jobs[] = {
      "text \x82\r\n",
      esc + "3\x18" + esc + "L" + std::string("\x02\x00\xff\xff", 4) + "\n" + esc + "2",
      esc + "E" + esc + "*t150R" + esc + "*r0A" + esc + "*b1W\xff" + esc + "*rB" + esc + "E",
  };
  for (const std::string& job : jobs) {
    for (char c : job) Int17(0, uint8_t(c), 0);
    Int17(1, 0, 0);
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"LPT1-001.PRN", "LPT1-001.TXT", "LPT1-002.PRN",
                                            "LPT1-002.PNG", "LPT1-003.PRN", "LPT1-003.PNG"}));
  EXPECT_EQ(ReadFile(Spool() / "LPT1-001.TXT"), "text é\n");
  ASSERT_EQ(finished.size(), 3u);
  for (const auto& j : finished) {
    EXPECT_EQ(j.preview_paths.size(), 1u) << j.dos_path;
    EXPECT_EQ(j.preview_error, "");
  }
  EXPECT_EQ(ReadFile(Spool() / "LPT1-003.PNG").substr(1, 3), "PNG");
}

// The host's print queue: a stand-in for lp on the PATH that records how it was called and
// keeps a copy of what it got.
class HostQueueTest : public PrinterTest {
 protected:
  void Configure(platform::MachineOptions& o) override {
    bin_ = home_.parent_path() / (home_.filename().string() + "-bin");
    fs::create_directories(bin_);
    std::ofstream(bin_ / "lp")
        << "#!/bin/sh\n"
           "out=\"$(dirname \"$0\")\"\n"
           "printf '%s\\n' \"$@\" > \"$out/args\"\n"
           "for f; do last=\"$f\"; done\n"
           "cp \"$last\" \"$out/printed\"\n"
           "if [ -e \"$out/fail\" ]; then echo 'lp: no such queue' >&2; exit 3; fi\n"
           "echo 'request id is q-1 (1 file(s))'\n";
    fs::permissions(bin_ / "lp", fs::perms::owner_all);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_.string() + ":" + path_).c_str(), 1);
    o.lpt[0] = setting_;
  }
  void TearDown() override {
    ::setenv("PATH", path_.c_str(), 1);
    PrinterTest::TearDown();
    fs::remove_all(bin_);
  }
  // Prints a text job and switches the machine off, which waits for lp; what it said to the
  // host's terminal is returned.
  std::string PrintAndSwitchOff(const std::string& job) {
    for (char c : job) Int17(0, uint8_t(c), 0);
    Int17(1, 0, 0);
    ::testing::internal::CaptureStderr();
    platform::PowerDown(0);
    std::string said = ::testing::internal::GetCapturedStderr();
    platform::PowerOn();  // for TearDown
    return said;
  }
  std::vector<std::string> Args() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(bin_ / "args"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  fs::path bin_;
  std::string path_;
  std::string setting_ = "lp:office";
};

TEST_F(HostQueueTest, ThePreviewGoesToTheQueue) {
  EXPECT_EQ(PrintAndSwitchOff("caf\x82\r\n"), "");
  EXPECT_EQ(Args(), (std::vector<std::string>{"-d", "office", "-t", "kolvane LPT1-001.PRN", "--",
                                              (Spool() / "LPT1-001.TXT").string()}));
  EXPECT_EQ(ReadFile(bin_ / "printed"), "café\n");
  // The job and its preview stay in the folder as well.
  EXPECT_EQ(Files(), (std::set<std::string>{"LPT1-001.PRN", "LPT1-001.TXT"}));
}

TEST_F(HostQueueTest, APictureGoesAtItsOwnResolution) {
  platform::PrintJob job;
  job.host_path = "/x/LPT2-004.PRN";
  job.preview_paths = {"/x/LPT2-004.PNG", "/x/LPT2-004-2.PNG"};
  platform::PrinterBackend queue;
  queue.kind = platform::PrinterKind::kHostQueue;
  EXPECT_EQ(platform::HostQueueCommand(job, queue, 150),
            (std::vector<std::string>{"lp", "-t", "kolvane LPT2-004.PRN", "-o", "ppi=150", "--",
                                      "/x/LPT2-004.PNG", "/x/LPT2-004-2.PNG"}));
  queue.raw = true;
  queue.queue = "laser";
  EXPECT_EQ(platform::HostQueueCommand(job, queue, 150),
            (std::vector<std::string>{"lp", "-d", "laser", "-t", "kolvane LPT2-004.PRN", "-o",
                                      "raw", "--", "/x/LPT2-004.PRN"}));
}

class RawHostQueueTest : public HostQueueTest {
 public:
  RawHostQueueTest() { setting_ = "lp-raw"; }
};

TEST_F(RawHostQueueTest, TheJobsOwnBytesGo) {
  EXPECT_EQ(PrintAndSwitchOff("caf\x82\r\n"), "");
  EXPECT_EQ(Args(), (std::vector<std::string>{"-t", "kolvane LPT1-001.PRN", "-o", "raw", "--",
                                              (Spool() / "LPT1-001.PRN").string()}));
  EXPECT_EQ(ReadFile(bin_ / "printed"), "caf\x82\r\n");
}

TEST_F(HostQueueTest, AQueueThatRefusesIsReported) {
  std::ofstream(bin_ / "fail") << "";
  EXPECT_EQ(
      PrintAndSwitchOff("x"),
      "kolvane: the print queue did not take C:\\PRINTOUT\\LPT1-001.PRN: lp ended with code 3 "
      "(lp: no such queue)\n");
}

TEST_F(HostQueueTest, NoLpIsReported) {
  fs::remove(bin_ / "lp");
  ::setenv("PATH", bin_.c_str(), 1);
  const std::string said = PrintAndSwitchOff("x");
  EXPECT_NE(said.find("did not get C:\\PRINTOUT\\LPT1-001.PRN: lp cannot be started"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::exists(Spool() / "LPT1-001.PRN"));  // the job is kept all the same
}

}  // namespace
