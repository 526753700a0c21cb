// The printer ports: int 17h status and output, the DOS device LPT1, and the spool folder that
// takes each job as a file closed after a quiet time.
#include "platform/dos/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "tests/platform/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MachineTest;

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
  EXPECT_EQ(Files(), std::set<std::string>{"LPT1-001.PRN"});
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
  EXPECT_EQ(Int17(2, 0, 0), 0x09);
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

}  // namespace
