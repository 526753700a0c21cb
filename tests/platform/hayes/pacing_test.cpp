// Line pacing on the simulated clock: the schedule of one direction of a line, and calls through
// the built-in modem that carry the demo host's frames at the call's speed.
#include <deque>
#include <fstream>

#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"
#include "platform/hayes/paced_line.h"
#include "tests/platform/com/serial_fixture.h"

namespace serial_test {
namespace {

// A source of `n` waiting bytes and a sink that records when each arrived.
struct LineBench {
  platform::PacedLine line;
  std::deque<uint8_t> source;
  std::vector<uint64_t> arrivals;
  bool sink_open = true;
  uint32_t bps = 1200;
  void Run(uint64_t now) {
    line.Run(
        now,
        [&]() -> std::optional<platform::PacedLine::Byte> {
          if (source.empty()) return std::nullopt;
          uint8_t b = source.front();
          source.pop_front();
          return platform::PacedLine::Byte{b, bps};
        },
        [&](uint8_t) {
          if (!sink_open) return false;
          arrivals.push_back(now);
          return true;
        });
  }
  // Runs at every deadline until the line is idle.
  void RunToEnd(uint64_t now) {
    Run(now);
    while (line.NextDeadline() != UINT64_MAX) Run(line.NextDeadline());
  }
};

TEST(PacedLine, WaitingBytesGoBackToBackOnAnExactSchedule) {
  LineBench b;
  b.source.assign(1000, 'x');
  b.RunToEnd(5);
  ASSERT_EQ(b.arrivals.size(), 1000u);
  // Ten bits a byte at 1200 bit/s, counted from the start, not rounded byte by byte.
  EXPECT_EQ(b.arrivals.front(), 5u + 8334u);
  EXPECT_EQ(b.arrivals.back(), 5u + 8333334u);
}

TEST(PacedLine, ALatePollDeliversEverythingTheLineHasCarriedByThen) {
  LineBench b;
  b.source.assign(1000, 'x');
  b.Run(0);
  b.Run(1000000);  // the host was busy for a second
  EXPECT_EQ(b.arrivals.size(), 120u);
  b.RunToEnd(1000000);
  EXPECT_EQ(b.arrivals.back(), 8333334u);  // the average rate is the line's
}

TEST(PacedLine, AfterIdleOrAFullFarEndTheLineStartsFromNow) {
  LineBench b;
  b.source.assign(2, 'x');
  b.RunToEnd(0);
  ASSERT_EQ(b.arrivals.size(), 2u);
  // Bytes that come while the line is idle start when they are seen.
  b.Run(3000000);
  b.source.assign(2, 'y');
  b.RunToEnd(4000000);
  ASSERT_EQ(b.arrivals.size(), 4u);
  EXPECT_EQ(b.arrivals[2], 4000000u + 8334u);
  // A far end that cannot take the byte holds the line; it then resumes at line speed.
  b.source.assign(3, 'z');
  b.sink_open = false;
  b.RunToEnd(5000000);
  EXPECT_EQ(b.line.NextDeadline(), UINT64_MAX);  // waits for the reader, not for time
  EXPECT_TRUE(b.line.Busy());
  b.sink_open = true;
  b.RunToEnd(6000000);
  ASSERT_EQ(b.arrivals.size(), 7u);
  EXPECT_EQ(b.arrivals[4], 6000000u);
  EXPECT_EQ(b.arrivals[5], 6000000u + 8334u);
  // Unpaced, everything arrives at once.
  b.bps = 0;
  b.source.assign(500, 'u');
  b.Run(7000000);
  EXPECT_EQ(b.arrivals.size(), 507u);
  EXPECT_EQ(b.arrivals.back(), 7000000u);
}

class PacedCall : public Machine {
 protected:
  void StartPaced(bool pace, uint8_t uart_speed_index = 5) {
    platform::Options().pace_line = pace;
    PowerOn();
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(SetParam(1, 1, uart_speed_index), 0);
    Command(1, "ATE0", 1);
  }
  void Book(const std::string& text) {
    std::ofstream(home_ / "VIDEOTEX" / "PHONEBOOK.TXT") << text;
  }
  std::string Dial(const std::string& command, const std::string& connect) {
    Send(1, command + "\r");
    std::string r = ReadUntil(1, connect + "\r\n", 30);
    EXPECT_NE(r.find(connect), std::string::npos) << r;
    return r;
  }
  static std::string Frame(const std::string& id) {
    static const platform::PrestelBook book =
        platform::LoadPrestelBook(platform::BuiltInDemoSources());
    return platform::FrameBytes(book, *book.Frame(id), 40);
  }
  static double Seconds(uint64_t micros) { return double(micros) / 1e6; }
};

struct Speed {
  const char* command;  // the speed command before ATD
  const char* connect;  // what the modem answers
  double rx_bps, tx_bps;
};

TEST_F(PacedCall, FramesArriveAtTheCallsSpeedAndKeysGoAtItsSendingSpeed) {
  const Speed speeds[] = {{"ATV23", "CONNECT 1200/75", 1200, 75},
                          {"ATV22", "CONNECT 1200", 1200, 1200},
                          {"ATV22B", "CONNECT 2400", 2400, 2400}};
  StartPaced(true);
  for (const Speed& s : speeds) {
    SCOPED_TRACE(s.connect);
    Book("1000 demo\n2000 demo:echo\n");
    Command(1, s.command, 1);
    Dial("ATDT1000", s.connect);
    const std::string frame = Frame("1a");
    uint64_t t0 = platform::NowMicros();
    std::string got = ReadUntil(1, frame.substr(frame.size() - 8), 60);
    double took = Seconds(platform::NowMicros() - t0);
    EXPECT_EQ(got, frame);
    // Ten bits a byte, within two bytes' time of the line.
    EXPECT_NEAR(took, frame.size() * 10 / s.rx_bps, 20 / s.rx_bps);
    Send(1, "+++");
    ReadFor(1, 2);
    Command(1, "ATH", 1);
    // Keys toward the service go at the call's sending speed.
    Command(1, s.command, 1);
    Dial("ATDT2000", s.connect);
    t0 = platform::NowMicros();
    Send(1, "0123456789");
    got = ReadUntil(1, "9", 10);
    took = Seconds(platform::NowMicros() - t0);
    EXPECT_EQ(got, "0123456789");
    EXPECT_NEAR(took, 100 / s.tx_bps + 10 / s.rx_bps, 20 / s.tx_bps);
    ReadFor(1, 1.1);
    Send(1, "+++");
    ReadFor(1, 2);
    Command(1, "ATH", 1);
  }
}

TEST_F(PacedCall, AProgramThatLooksAwayFindsWhatTheLineCarriedMeanwhile) {
  StartPaced(true, 4);  // 1200 bit/s
  Book("1000 demo\n");
  Command(1, "ATV22", 1);
  Dial("ATDT1000", "CONNECT 1200");
  // A second in which nobody polls the machine (a program busy drawing): the line has carried
  // 120 bytes, which the UART's queue now holds at once.
  platform::AdvanceSimulated(1000000);
  platform::Poll();
  std::string got;
  for (int b; (b = ReceiveByte(1)) >= 0;) got.push_back(char(b));
  EXPECT_NEAR(double(got.size()), 120, 2);
  EXPECT_EQ(got, Frame("1a").substr(0, got.size()));
}

TEST_F(PacedCall, UnpacedTheFrameIsThereAtOnce) {
  StartPaced(false);
  Book("1000 demo\n");
  Dial("ATDT1000", "CONNECT 2400");
  const std::string frame = Frame("1a");
  uint64_t t0 = platform::NowMicros();
  std::string got = ReadUntil(1, frame.substr(frame.size() - 8), 5);
  EXPECT_EQ(got, frame);
  EXPECT_LT(platform::NowMicros() - t0, 1000u);
}

TEST_F(PacedCall, AKeyWhileAFramePaintsStopsItAndTheNextOneFollows) {
  StartPaced(true, 4);
  Book("1000 demo\n");
  Command(1, "ATV23", 1);
  Dial("ATDT1000", "CONNECT 1200/75");
  std::string got = ReadFor(1, 1.0);  // the welcome frame is a third down the line
  Send(1, "_");                       // the # key: on to the index
  const std::string index = Frame("0a");
  got += ReadUntil(1, index.substr(index.size() - 8), 60);
  const std::string welcome = Frame("1a");
  ASSERT_GT(got.size(), index.size());
  EXPECT_LT(got.size() - index.size(), welcome.size() / 2);  // the rest of it was not sent
  EXPECT_EQ(got.substr(got.size() - index.size()), index);
  EXPECT_EQ(got.substr(0, 100), welcome.substr(0, 100));
}

TEST_F(PacedCall, TheHostHangsUpAfterItsLastFrameHasReachedTheTerminal) {
  StartPaced(true, 4);
  Book("1000 demo\n");
  Command(1, "ATV22", 1);
  Dial("ATDT1000", "CONNECT 1200");
  Send(1, "*90_");
  const std::string bye = Frame("90a");
  std::string got = ReadUntil(1, "NO CARRIER\r\n", 60);
  ASSERT_NE(got.find("\r\nNO CARRIER\r\n"), std::string::npos);
  got.erase(got.find("\r\nNO CARRIER\r\n"));
  EXPECT_EQ(got.substr(got.size() - bye.size()), bye);
  EXPECT_FALSE(Dcd(1));
}

}  // namespace
}  // namespace serial_test
