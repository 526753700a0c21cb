#include "modem/dialling.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "modem/profiles.h"
#include "platform/com/serial.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "tests/peer_process.h"
#include "tests/serial/line_fixture.h"
#include "tests/serial/peer.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace {

using testing_support::MachineTest;

TEST(DialCommand, IsBuiltFromModePrefixAndNumber) {
  modem::SetFixedTexts();
  struct Case {
    const char* number;
    char mode;
    const char* prefix;
    const char* command;
  } cases[] = {
      {"12-345", 'P', "0", "ATD P0,P12-P345"},
      {"12,34", 'T', "", "ATD T12,T34"},
      {"3615", 'T', "", "ATD T3615"},
      {"3615", 'P', "9,", "ATD P9,P,P3615"},
      {"1-2-3", 'T', "0-", "ATD T0-T,T1-T2-T3"},
      {"", 'T', "0", "ATO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(modem::BuildDialCommand(c.number, c.mode, c.prefix), c.command) << c.number;
}

TEST(DialCommand, SpeedCodes) {
  const char codes[] = "01234567892";
  const uint16_t speeds[] = {0, 300, 1200, 1275, 2400, 4800, 9600, 19200, 0, 0, 1200};
  for (size_t i = 0; i + 1 < sizeof codes; ++i)
    EXPECT_EQ(modem::SpeedOfCode(codes[i]), speeds[i]) << codes[i];
}

class DialTest : public MachineTest {
 protected:
  void StartWith(std::vector<std::string> com, const char* modem_name = nullptr) {
    bool peer = false;
    for (const auto& c : com) peer = peer || testing_support::IsLoggingPeer(c);
    Start(std::move(com));
    if (peer) testing_support::WaitForPeer(home_.string());
    modem::SetFixedTexts();
    for (int n : {65, 68, 120}) core::support.MessageTable[size_t(n)] = "msg" + std::to_string(n);
    WriteHostFile("VIDEOTEX/PHONEBOOK.TXT", "100 demo\n");
    if (modem_name) {
      core::config.ModemName = modem_name;
      serial::line.CurrentPort = 1;
      ASSERT_EQ(modem::OpenAtSpeed(1, 1200), 0);
      modem::FillModemCommands();
    } else {
      modem::SelectModem();
      ASSERT_EQ(serial::line.CurrentPort, 1);
    }
    serial::line.ModemLine = core::LineSettings{1200, 8, 0, 1};
    videotex::terminal.TerminalMode = videotex::kModeNone;
  }
  static bool Carrier() { return serial::CarrierDetect(serial::line.CurrentPort); }
  // Runs the machine until `done` holds, for up to ten seconds of real time. A program on the
  // line runs in real time while the machine's clock is simulated: on a busy host a fixed delay
  // of that clock can pass before the program has even started.
  template <typename F>
  static bool RunUntil(F&& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      platform::Delay(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

TEST_F(DialTest, ACallToTheDemoServiceComesUpAndDtrHangsItUp) {
  StartWith({"modem"});
  modem::DialEntry({"100", "", "28102"});
  ASSERT_TRUE(Carrier());
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModePrestel);
  EXPECT_EQ(videotex::terminal.TeletelDialect, 0);
  EXPECT_EQ(modem::call.Attempts, 1);
  EXPECT_TRUE(modem::call.NewCallPrepared);
  EXPECT_FALSE(serial::line.ActiveXonXoff);  // Videotex runs without XON/XOFF
  EXPECT_EQ(serial::line.ActiveLine.speed, 1200);

  serial::ResetPort();  // the hang-up
  EXPECT_FALSE(Carrier());
  EXPECT_TRUE(platform::SerialLines(1).dtr);  // raised again for the next call
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModeNone);
}

// Reads row 23 of the text screen at a moment of machine time, then presses Esc: what an
// information page shows while it waits for its key.
class RowReader : public platform::EventSource {
 public:
  explicit RowReader(double at) : at_(uint64_t(at * 1e6)) {}
  uint64_t NextDeadline() const override { return done_ ? UINT64_MAX : at_; }
  void Pump() override {
    if (done_ || platform::NowMicros() < at_) return;
    done_ = true;
    for (int c = 1; c <= 80; ++c) {
      uint8_t ch = platform::Read8(0xB800, uint16_t(22 * 160 + (c - 1) * 2));
      row += ch ? char(ch) : ' ';
    }
    platform::PushKey(testing_support::EscKey());
  }
  std::string row;

 private:
  uint64_t at_;
  bool done_ = false;
};

TEST_F(DialTest, AServiceThatHangsUpLeavesTheProgramOffLine) {
  StartWith({"modem"});
  int port = peer_test::FreePort();
  const std::string page("PAGE\377\000", 6);
  WriteHostFile("page.bin", page);
  std::string send = "OPEN:" + HostFile("page.bin");
  const peer_test::Peer socat(
      {"socat", "-u", send, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"});
  peer_test::WaitListening(port);
  modem::DialEntry({"127*0*0*1#" + std::to_string(port), "", "47122"});
  // The service sends its page and hangs up at once: the page arrives whole, then the carrier
  // is gone.
  std::string got;
  for (int i = 0; i < 200 && got.size() < page.size(); ++i) {
    uint8_t b = 0;
    serial::LineReceive(b, 0.1);
    if (!serial::line.EscPressed && !toolkit::keys.TimedOut) got += char(b);
  }
  EXPECT_EQ(got, page);
  EXPECT_FALSE(Carrier());
  core::support.MessageTable[42] = "";
  RowReader reader(Seconds() + 2);
  platform::AddEventSource(&reader);
  screens::ShowInfoPage(1);
  platform::RemoveEventSource(&reader);
  EXPECT_NE(reader.row.find("Off-line"), std::string::npos) << reader.row;
}

TEST_F(DialTest, ABusyLineIsRedialledUpToTheAttempts) {
  StartWith({"modem"});
  core::config.DialAttempts = 3;
  std::string number = "127*0*0*1#" + std::to_string(peer_test::FreePort());  // refused
  double start = Seconds();
  modem::DialEntry({number, "", "47123"});
  EXPECT_FALSE(Carrier());
  EXPECT_EQ(modem::call.Attempts, 3);
  EXPECT_FALSE(serial::line.EscPressed);
  // Two waits of 15 seconds between the three attempts; each attempt ends on BUSY, not by
  // running out of time (which alone takes 90 seconds).
  EXPECT_GE(Seconds() - start, 30.0);
  EXPECT_LT(Seconds() - start, 3 * 40.0 + 30.0);
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModeTeletel);
  EXPECT_EQ(videotex::terminal.TeletelDialect, 1);
}

TEST_F(DialTest, EscBetweenAttemptsEndsTheRedial) {
  StartWith({"modem"});
  core::config.DialAttempts = 5;
  std::string number = "127*0*0*1#" + std::to_string(peer_test::FreePort());  // refused
  // The first attempt is answered BUSY within a few seconds; Esc comes during the wait.
  keys_.At(Seconds() + 12, testing_support::EscKey());
  modem::DialEntry({number, "", "47122"});
  EXPECT_EQ(modem::call.Attempts, 1);
  EXPECT_TRUE(serial::line.EscPressed);
}

TEST_F(DialTest, EscDuringTheConnectionWaitEndsTheCall) {
  StartWith({"modem"});
  // Commas make the modem pause two seconds each before it dials.
  double start = Seconds();
  keys_.At(start + 8, testing_support::EscKey());
  modem::DialEntry({"1,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,2", "", "47122"});
  EXPECT_TRUE(serial::line.EscPressed);
  EXPECT_FALSE(Carrier());
  EXPECT_LT(Seconds() - start, 15.0);
  EXPECT_EQ(toolkit::keys.LastKey, 0);
}

TEST_F(DialTest, AConnectMessageEndsTheWaitBeforeTheCarrier) {
  // A program that says CONNECT and goes away: the carrier it held is gone by the time the
  // message is read. It speaks only after a byte from us, once the port is open (opening it
  // empties the receive queue).
  StartWith({"exec:head -c1 >/dev/null; printf '\\r\\nCONNECT 1200\\r\\n'"}, "TORVA");
  serial::LineSend('\r', 1);
  ASSERT_TRUE(RunUntil([] { return !Carrier(); })) << "the program on the line did not end";
  double start = Seconds();
  modem::WaitForConnection();
  EXPECT_LT(Seconds() - start, 3.0);
  EXPECT_FALSE(serial::line.EscPressed);
}

TEST_F(DialTest, AnyAnswerWithNoCountsAsNoCarrier) {
  StartWith({"exec:head -c1 >/dev/null; printf '\\r\\nNO DIALTONE\\r\\n'; sleep 30"}, "TORVA");
  serial::LineSend('\r', 1);
  ASSERT_TRUE(RunUntil(serial::LineDataWaiting)) << "the program on the line said nothing";
  double start = Seconds();
  modem::WaitForConnection();
  EXPECT_LT(Seconds() - start, 8.0);  // not the 90 seconds of a wait without an answer
}

TEST_F(DialTest, AnEntryWithoutANumberGoesBackOnlineOnce) {
  StartWith({"modem"});
  core::config.DialAttempts = 3;
  modem::DialEntry({"", "", "47122"});
  EXPECT_EQ(modem::call.DialCommand, "ATO");
  EXPECT_EQ(modem::call.Attempts, 1);
  EXPECT_FALSE(Carrier());
}

TEST_F(DialTest, AScriptNameIsArmedForTheTerminal) {
  StartWith({"modem"});
  modem::DialEntry({"100", "LOGON", "21102"});
  EXPECT_TRUE(videotex::terminal.ScriptActive);
  EXPECT_EQ(modem::call.ScriptName, "LOGON.SCR");
  serial::ResetPort();
  modem::DialEntry({"100", "", "21101"});
  EXPECT_FALSE(videotex::terminal.ScriptActive);
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModeAnsi);
  EXPECT_TRUE(serial::line.ActiveXonXoff);  // ASCII/ANSI runs with XON/XOFF
}

struct SpeedCase {
  const char* type;
  char code;
  uint16_t speed;             // the call speed the line gets
  const char* speed_command;  // what the modem is told, "" for nothing at all
};
class SpeedTest : public DialTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, TheLineAndTheModemGetTheSpeedTheModemCanDo) {
  const SpeedCase& c = GetParam();
  StartWith({testing_support::WritePeer(home_.string(), "")}, c.type);
  core::config.UserModemStrings = {"U300", "U1200", "U2400", "U1275", "AT"};
  modem::FillModemCommands();
  std::string entry = std::string(1, c.code) + "8102";
  modem::PrepareCall({"123", "", entry}, "ATD P123");
  EXPECT_EQ(serial::line.ModemLine.speed, c.speed);
  auto log = testing_support::ReadPeerLog(home_.string());
  if (*c.speed_command == 0) {
    EXPECT_TRUE(log.empty());
    return;
  }
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "AT");
  EXPECT_EQ(log[1], c.speed_command);
  EXPECT_EQ(log.back(), "ATD P123");
}

INSTANTIATE_TEST_SUITE_P(
    Types, SpeedTest,
    ::testing::Values(SpeedCase{"GASPELIN", '4', 300, "ATV21"},
                      SpeedCase{"GASPELIN", '2', 300, "ATV21"},
                      SpeedCase{"BELKO", '4', 1200, "ATV22"},
                      SpeedCase{"NOVIKAR", '4', 2400, "ATV22B"},
                      SpeedCase{"FEMA", '3', 1200, "ATV22"}, SpeedCase{"BELKO", '3', 1275, "ATV23"},
                      SpeedCase{"TORVA", '4', 2400, "U2400"}, SpeedCase{"TORVA", '1', 300, "U300"},
                      SpeedCase{"TORVA", '5', 4800, ""}, SpeedCase{"TORVA", '9', 0, ""}));

}  // namespace
