#include "serial/port_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/config.h"
#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "tests/serial/line_fixture.h"
#include "tests/serial/peer.h"
#include "toolkit/keys.h"

namespace {

using testing_support::MachineTest;

uint16_t ComTable(int n) {
  return platform::Read16(0x40, uint16_t(platform::bda::kComTable + 2 * (n - 1)));
}

// The peer programs of these tests run in real time while the machine's clock is simulated:
// a second of machine time passes in a few real milliseconds, less than a program may take to
// start on a busy machine. A wait for a peer therefore goes on, in real time, until it has
// answered as much as the test expects (or ten real seconds have passed).
bool PeerMayStillAnswer(std::chrono::steady_clock::time_point since) {
  return std::chrono::steady_clock::now() - since < std::chrono::seconds(10);
}

// Collects what arrives on the current port until WANT bytes are in and the line then stays
// quiet for a second of machine time.
std::string ReceiveAll(size_t want) {
  const auto since = std::chrono::steady_clock::now();
  std::string got;
  for (;;) {
    uint8_t b = 0;
    if (serial::ReceiveByteTimed(serial::line.CurrentPort, b, 1) == 0) {
      got.push_back(char(b));
      continue;
    }
    if (got.size() >= want || !PeerMayStillAnswer(since)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got;
}

class PortLayerTest : public MachineTest {};

TEST_F(PortLayerTest, ProbeFillsTheBiosTableForUartsThatAnswer) {
  Start({"modem", "none", "exec:cat", "none"});
  EXPECT_EQ(ComTable(1), 0x3F8);
  EXPECT_EQ(ComTable(2), 0);
  EXPECT_EQ(ComTable(3), 0x3E8);
  EXPECT_EQ(ComTable(4), 0);
  // Opening a port without a UART fails with the driver's "no address".
  EXPECT_EQ(serial::OpenPort(2, 12048), 6);
  EXPECT_EQ(serial::QueueSize(2), 0);
}

TEST_F(PortLayerTest, OpeningAPortTwiceGivesNineAndLeavesItOpen) {
  Start();
  EXPECT_EQ(serial::OpenPort(1, 12048), 0);
  EXPECT_EQ(serial::OpenPort(1, 12048), 9);
  EXPECT_EQ(serial::QueueSize(1), 12048);
  EXPECT_TRUE(platform::SerialLines(1).dtr);
  EXPECT_EQ(serial::ClosePort(1), 0);
  EXPECT_EQ(serial::QueueSize(1), 0);
  EXPECT_EQ(serial::ClosePort(1), 3);  // not open any more
  EXPECT_EQ(serial::OpenPort(1, 12048), 0);
}

TEST_F(PortLayerTest, QueueSizesOutsideTheirRangeBecome1024) {
  Start();
  struct Case {
    uint16_t asked, used;
  } cases[] = {{5, 1024}, {7, 1024}, {8, 8}, {32765, 32765}, {32766, 1024}, {65535, 1024}};
  for (const Case& c : cases) {
    ASSERT_EQ(serial::OpenPort(1, c.asked), 0) << c.asked;
    EXPECT_EQ(serial::QueueSize(1), c.used) << c.asked;
    ASSERT_EQ(serial::ClosePort(1), 0);
  }
}

TEST_F(PortLayerTest, SetLineChecksInOrderAndReportsThePortState) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  struct Case {
    uint16_t speed;
    uint8_t data, stop, parity;
    uint8_t result;
  } cases[] = {
      {1200, 8, 1, 0, 0},  {19200, 7, 2, 2, 0}, {110, 5, 1, 4, 0},   {1275, 8, 1, 0, 31},
      {2401, 8, 1, 0, 31}, {1200, 8, 1, 5, 32}, {1200, 9, 1, 0, 33}, {1200, 4, 1, 0, 33},
      {1200, 8, 3, 0, 34}, {1200, 8, 0, 0, 34}, {1275, 9, 3, 7, 31},  // the speed is checked first
  };
  for (const Case& c : cases)
    EXPECT_EQ(serial::SetLine(1, c.speed, c.data, c.stop, c.parity, false, false), c.result)
        << c.speed << " " << int(c.data) << " " << int(c.stop) << " " << int(c.parity);
  // On a port that is not open the driver's answer to the speed comes back.
  EXPECT_EQ(serial::SetLine(3, 1200, 8, 1, 0, false, false), 3);
}

TEST_F(PortLayerTest, ReceiveTimesOutAfterItsDeadlineWithByteZero) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  uint32_t start = platform::TickCount();
  uint8_t b = 0x55;
  EXPECT_EQ(serial::ReceiveByteTimed(1, b, 2), 99);
  EXPECT_EQ(b, 0);
  uint32_t took = platform::TickCount() - start;
  EXPECT_GE(took, 37u);  // more than 2 x 18.2 ticks
  EXPECT_LE(took, 39u);
}

TEST_F(PortLayerTest, AWaitingKeyEndsTheWaitAtOnceAndStaysInTheBuffer) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  platform::PushKey(testing_support::SpaceKey());
  uint32_t start = platform::TickCount();
  uint8_t b = 0;
  EXPECT_EQ(serial::ReceiveByteTimed(1, b, 30), 99);
  EXPECT_LE(platform::TickCount() - start, 1u);
  EXPECT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(serial::SendByteTimed(1, 'A', 30), 99);  // sent, but the key is reported
}

TEST_F(PortLayerTest, AByteThatArrivesWhileAKeyWaitsIsDeliveredWith99) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  ASSERT_EQ(serial::SetLine(1, 2400, 8, 1, 0, false, false), 0);
  for (char c : std::string("AT\r")) ASSERT_EQ(serial::SendByteTimed(1, uint8_t(c), 1), 0);
  platform::Delay(500);  // the modem echoes and answers
  platform::PushKey(testing_support::SpaceKey());
  uint8_t b = 0;
  EXPECT_EQ(serial::ReceiveByteTimed(1, b, 1), 99);
  EXPECT_EQ(b, 'A');
}

TEST_F(PortLayerTest, EveryByteValueGoesThroughTheLineBothWays) {
  Start({testing_support::EchoPeerSpec()});
  serial::line.CurrentPort = 1;
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  serial::line.ActiveLine = core::LineSettings{9600, 8, 0, 1};
  serial::ApplyLineSettings();
  std::string sent;
  for (int i = 0; i < 256; ++i) sent.push_back(char(i));
  for (char c : sent) {
    serial::LineSend(uint8_t(c), 1);
    ASSERT_FALSE(toolkit::keys.TimedOut);
  }
  EXPECT_EQ(ReceiveAll(sent.size()), sent);
  EXPECT_TRUE(serial::CarrierDetect(1));  // a running program holds the carrier
}

TEST_F(PortLayerTest, CaptureMarksFormFeedsWithNulAndDropsCtrlZ) {
  Start({"exec:printf 'A\\014B\\032C'"});
  serial::line.CurrentPort = 1;
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  serial::line.ActiveLine = core::LineSettings{9600, 8, 0, 1};
  serial::ApplyLineSettings();
  int h = platform::dos::Create("CAPTURE.PRE");
  ASSERT_GE(h, 0);
  serial::line.CaptureFile = h;
  serial::line.CaptureActive = true;
  std::string delivered;
  const auto since = std::chrono::steady_clock::now();
  for (;;) {
    uint8_t b = 0;
    serial::LineReceive(b, 1);
    if (!toolkit::keys.TimedOut) {
      delivered.push_back(char(b));
      continue;
    }
    if (delivered.size() >= 5 || !PeerMayStillAnswer(since)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  platform::dos::Close(h);
  EXPECT_EQ(delivered, std::string("A\fB\x1A"
                                   "C"));
  EXPECT_EQ(ReadHostFile("CAPTURE.PRE"), std::string("A\0\fBC", 5));
}

class ReplayTest : public MachineTest {
 protected:
  void StartReplay(const std::string& data) {
    Start();
    core::support.MessageTable[107] = "Paused";
    core::support.MessageTable[39] = "End of file";
    WriteHostFile("REPLAY.ANS", data);
    serial::line.ReplayFile = platform::dos::Open("REPLAY.ANS", platform::dos::Mode::Read);
    ASSERT_GE(serial::line.ReplayFile, 0);
    serial::line.ReplayOn = true;
  }
  void TearDown() override {
    if (serial::line.ReplayFile >= 0) platform::dos::Close(serial::line.ReplayFile);
    MachineTest::TearDown();
  }
  uint8_t Next() {
    uint8_t b = 0xEE;
    serial::LineReceive(b, 3);
    return b;
  }
};

TEST_F(ReplayTest, PausesAtANulUntilEnterThenShowsTheEndText) {
  StartReplay(std::string("AB\0Z", 4));
  EXPECT_EQ(Next(), 'A');
  EXPECT_EQ(Next(), 'B');
  double before = Seconds();
  keys_.At(before + 5, testing_support::SpaceKey());  // not a key that ends the pause
  keys_.At(before + 8, testing_support::EnterKey());
  EXPECT_EQ(Next(), 0);
  EXPECT_GE(Seconds() - before, 8.0);
  EXPECT_TRUE(serial::line.ReplayOn);
  EXPECT_FALSE(serial::line.EscPressed);
  EXPECT_EQ(Next(), 'Z');
  // The end of the file: the end text waits for any key, then the replay is over.
  keys_.At(Seconds() + 2, testing_support::SpaceKey());
  EXPECT_EQ(Next(), 0);
  EXPECT_FALSE(serial::line.ReplayOn);
  EXPECT_TRUE(serial::line.LeaveAnsiTerminal);
  EXPECT_FALSE(platform::KeyWaiting());
}

TEST_F(ReplayTest, NoticesAreRightAlignedToColumn78InBrightWhite) {
  StartReplay(std::string("\0", 1));
  keys_.At(2, testing_support::EnterKey());
  // Look at the screen while the pause waits: the key arrives at 2 s, look at 1 s.
  std::string seen;
  struct Peek : platform::EventSource {
    std::string* out;
    bool done = false;
    uint64_t NextDeadline() const override { return done ? UINT64_MAX : 1000000; }
    void Pump() override {
      if (!done && platform::NowMicros() >= 1000000) {
        done = true;
        for (int c = 0; c < 80; ++c)
          out->push_back(char(platform::Read8(0xB800, uint16_t(24 * 160 + 2 * c))));
        out->push_back(char(platform::Read8(0xB800, uint16_t(24 * 160 + 2 * 77 + 1))));
      }
    }
  } peek;
  peek.out = &seen;
  platform::AddEventSource(&peek);
  EXPECT_EQ(Next(), 0);
  platform::RemoveEventSource(&peek);
  ASSERT_EQ(seen.size(), 81u);
  EXPECT_EQ(seen.substr(72, 6), "Paused");  // columns 73..78
  EXPECT_EQ(uint8_t(seen[80]), 0x0F);
}

TEST_F(ReplayTest, AKeyPressedDuringTheReplayPausesAndIsDiscarded) {
  StartReplay("ABC");
  EXPECT_EQ(Next(), 'A');
  platform::PushKey(testing_support::SpaceKey());
  keys_.At(Seconds() + 1, testing_support::EnterKey());
  EXPECT_EQ(Next(), 'B');  // the pause, then the byte read before it
  EXPECT_FALSE(platform::KeyWaiting());
  EXPECT_EQ(Next(), 'C');
}

TEST_F(ReplayTest, EscDuringThePauseAsksToLeave) {
  StartReplay(std::string("\0Z", 2));
  keys_.At(1, testing_support::EscKey());
  EXPECT_EQ(Next(), 0);
  EXPECT_TRUE(serial::line.EscPressed);
  EXPECT_TRUE(serial::line.LeaveAnsiTerminal);
}

TEST_F(PortLayerTest, ExitProceduresCloseOpenPortsAndRestoreTheVector) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  EXPECT_EQ(platform::GetAsyncVector(), platform::AsyncDriverEntry);
  platform::RunExitProcedures();
  EXPECT_EQ(platform::GetAsyncVector(), nullptr);
  EXPECT_FALSE(platform::SerialLines(1).dtr);
  platform::AsyncCall query;
  query.op = 3;
  query.port = 1;
  platform::AsyncDriverEntry(query);
  EXPECT_EQ(query.result, 3);
}

TEST_F(PortLayerTest, KeepDtrClosesWithDtrHigh) {
  Start();
  ASSERT_EQ(serial::OpenPort(1, 12048), 0);
  EXPECT_EQ(serial::ClosePortKeepDTR(1), 0);
  EXPECT_TRUE(platform::SerialLines(1).dtr);
  EXPECT_FALSE(platform::SerialLines(1).rts);
}

TEST_F(PortLayerTest, LineReadKeySetsTheStopAndEscFlags) {
  Start();
  toolkit::KeyCode key = 0;
  platform::PushKey(testing_support::EscKey());
  serial::LineReadKey(key, 1);
  EXPECT_EQ(key, 27);
  EXPECT_TRUE(serial::line.EscPressed);
  EXPECT_TRUE(serial::line.StopRequest);
  EXPECT_TRUE(serial::StopRequested());
  serial::LineReadKey(key, 0.5);  // times out
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(serial::line.StopRequest);
  EXPECT_FALSE(serial::line.EscPressed);
  EXPECT_FALSE(serial::StopRequested());
  platform::PushKey(testing_support::SpaceKey());
  EXPECT_TRUE(serial::StopRequested());
  serial::line.LeaveAnsiTerminal = true;
  serial::line.StopRequest = true;
  serial::ClearLineFlags();
  EXPECT_FALSE(serial::line.StopRequest || serial::line.EscPressed ||
               serial::line.LeaveAnsiTerminal);
}

}  // namespace
