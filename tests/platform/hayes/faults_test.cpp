// The built-in modem against services that misbehave, real programs on 127.0.0.1
// (peers/fault_peer.py, websocketd with bad certificates): a reset in the middle of a call, a
// peer that half-closes, one that accepts and never sends, ten megabytes as fast as the socket
// takes them, a slow drip, a name that does not resolve, a TLS handshake that never ends and a
// certificate for another name. The modem ends each call in its own words (NO CARRIER, NO
// ANSWER), stays ready for the next command, and no pass of the machine waits long: the
// longest real time one receive call took is checked in every test.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/com/async_driver.h"
#include "tests/platform/com/serial_fixture.h"
#include "tests/peer_process.h"

namespace serial_test {
namespace {

using Clock = std::chrono::steady_clock;
using peer_test::FreePort;
using peer_test::Peer;
using peer_test::WaitListening;

// The page the fault peer sends before it misbehaves.
const std::string kPage =
    "\x0c\x1b\x43\x1b\x4d"
    "FAULT TEST\r\n\r\nA page from a service that misbehaves.\r\n";

// The longest real time one pass of the machine may take: a blocked loop shows as seconds.
constexpr double kLongestPassMs = 1000;

class LinkFaults : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    PowerOn();
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(SetParam(1, 1, 5), 0);
    Command(1, "ATE0");
  }

  void Book(const std::string& text) {
    std::ofstream(home_ / "VIDEOTEX" / "PHONEBOOK.TXT") << text;
  }

  // Starts the fault peer in a mode and books number 7000 for it.
  void Serve(const std::string& mode) {
    port_ = FreePort();
    report_ = home_ / "report.txt";
    peer_ = std::make_unique<Peer>(
        std::vector<std::string>{KOLVANE_SOURCE_DIR "/tests/platform/hayes/peers/fault_peer.py",
                                 std::to_string(port_), mode, report_.string()});
    WaitListening(port_);
    Book("7000 tcp:127.0.0.1:" + std::to_string(port_) + "\n");
  }

  // Reads COM1 as the program does until `want` has come or the machine time is over (or,
  // counting, `cap` bytes have come), and keeps the longest real time one receive call took.
  std::string Read(const std::string& want, double seconds, size_t* count = nullptr,
                   size_t cap = SIZE_MAX) {
    std::string out;
    const uint64_t until = platform::NowMicros() + uint64_t(seconds * 1e6);
    while (platform::NowMicros() < until && (want.empty() || out.find(want) == std::string::npos) &&
           (!count || *count < cap)) {
      const auto t0 = Clock::now();
      const int b = ReceiveByte(1);
      longest_ms_ = std::max(longest_ms_,
                             std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (b < 0) continue;
      if (count) {
        ++*count;
        if (out.size() < 4096) out.push_back(char(b));
      } else {
        out.push_back(char(b));
      }
    }
    return out;
  }

  // The peer's report of the call once it has written it (bounded real time, the machine
  // kept going meanwhile).
  std::map<std::string, long> Report() {
    std::map<std::string, long> r;
    for (int i = 0; i < 1000 && !fs::exists(report_); ++i) {
      platform::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(report_);
    std::string key;
    long value;
    while (in >> key >> value) r[key] = value;
    return r;
  }

  void Dial() {
    Send(1, "ATDT7000\r");
    const std::string r = Read("CONNECT 2400\r\n", 20);
    ASSERT_NE(r.find("CONNECT 2400"), std::string::npos) << r;
    ASSERT_TRUE(Dcd(1));
  }

  // Hangs up as the program does: the port is closed (DTR drops) and opened again.
  void DropDtr() {
    Close(1);
    Read("", 0.6);
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(SetParam(1, 1, 5), 0);
  }

  void TearDown() override {
    EXPECT_LT(longest_ms_, kLongestPassMs) << "one pass of the machine took that long";
    peer_.reset();
    Machine::TearDown();
  }

  int port_ = 0;
  fs::path report_;
  std::unique_ptr<Peer> peer_;
  double longest_ms_ = 0;
};

TEST_F(LinkFaults, AResetInTheMiddleOfACallEndsItWithNoCarrier) {
  Serve("reset");
  Dial();
  const std::string r = Read("NO CARRIER\r\n", 60);
  // The page the service sent before the reset is delivered whole, then the modem's word.
  EXPECT_EQ(r, kPage + "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(Dcd(1));
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

TEST_F(LinkFaults, APeerThatHalfClosesEndsTheCallAndIsLetGo) {
  Serve("halfclose");
  Dial();
  EXPECT_EQ(Read("NO CARRIER\r\n", 60), kPage + "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(Dcd(1));
  // Our side of the socket is closed, not left half-open with the peer still reading.
  EXPECT_EQ(Report()["caller_closed"], 1);
}

TEST_F(LinkFaults, APeerThatNeverSendsKeepsTheLineUntilTheCallerHangsUp) {
  Serve("silent");
  Dial();
  EXPECT_EQ(Read("", 30), "");
  EXPECT_TRUE(Dcd(1));  // a quiet service is no lost carrier
  Send(1, "*0_");       // keys still go out
  Read("", 2);
  // The escape, its guard time and ATH: the modem answers in command state.
  Read("", 1.2);
  Send(1, "+++");
  EXPECT_EQ(Read("OK\r\n", 3), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATH"), "\r\nOK\r\n");
  EXPECT_FALSE(Dcd(1));
  auto report = Report();
  EXPECT_EQ(report["received"], 6);  // "*0_" and "+++": a modem passes the escape on
  EXPECT_EQ(report["caller_closed"], 1);
}

TEST_F(LinkFaults, TenMegabytesAsFastAsTheSocketTakesThemLeaveTheMachineResponsive) {
  Serve("flood");
  Dial();
  // Unpaced, the bytes flow as fast as the machine takes them: a megabyte of them is enough.
  size_t got = 0;
  const std::string head = Read("", 20, &got, 1u << 20);
  EXPECT_EQ(got, 1u << 20);
  EXPECT_EQ(head.substr(0, 8),
            "\x1b\x41"
            "FLOOD ");
  EXPECT_TRUE(Dcd(1));
  // Hanging up in the middle of the flood works at once.
  DropDtr();
  EXPECT_FALSE(Dcd(1));
  const auto report = Report();
  EXPECT_EQ(report.at("caller_closed"), 1);
  // Machine time runs on: the flood no longer reaches the port.
  size_t after = 0;
  Read("", 2, &after);
  EXPECT_LT(after, 64u);  // at most the modem's own word
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

TEST_F(LinkFaults, APacedCallTakesTheFloodOnlyAsFastAsTheLineCarriesIt) {
  platform::Options().pace_line = true;
  // Pacing is read when the modem is made: power the machine on again with it.
  platform::PowerDown(0);
  PowerOn();
  ASSERT_EQ(Open(1), 0);
  ASSERT_EQ(SetParam(1, 1, 5), 0);
  Command(1, "ATE0");
  Serve("flood");
  Dial();
  size_t got = 0;
  Read("", 10, &got);
  // 2400 bit/s, ten bits a byte: 240 bytes a second of machine time, give or take.
  EXPECT_GT(got, 2000u);
  EXPECT_LT(got, 2600u);
  DropDtr();
  const auto report = Report();
  // The service's backlog stayed with the service: it could send only what the socket
  // buffers and the modem's window hold, far from the ten megabytes.
  EXPECT_LT(report.at("sent"), 8L * 1024 * 1024);
  EXPECT_EQ(report.at("caller_closed"), 1);
}

TEST_F(LinkFaults, ASlowDripArrivesWholeAndInOrder) {
  Serve("drip");
  Dial();
  // 20 ms of real time between bytes; machine time passes much faster meanwhile.
  std::string r;
  for (int i = 0; i < 50 && r.find("misbehaves.\r\n") == std::string::npos; ++i)
    r += Read("misbehaves.\r\n", 5);
  EXPECT_EQ(r, kPage);
  EXPECT_TRUE(Dcd(1));
  DropDtr();
}

TEST_F(LinkFaults, ANameThatDoesNotResolveEndsTheCall) {
  Book(
      "7001 tcp:no-such-host.invalid:23\n7002 telnet:no-such-host.invalid:23\n"
      "7003 ws://no-such-host.invalid/\n");
  Command(1, "ATS7=20");
  for (const char* number : {"7001", "7002", "7003"}) {
    SCOPED_TRACE(number);
    Send(1, std::string("ATDT") + number + "\r");
    const std::string r = Read("\r\n", 40);
    const std::string rest = Read(r.find("NO") != std::string::npos ? "" : "\r\n", 0.2);
    const std::string answer = r + rest;
    // A resolver that answers says so at once (NO CARRIER); one that never answers is given
    // up after S7 seconds (NO ANSWER). Either way the call ends and no CONNECT comes.
    EXPECT_TRUE(answer == "\r\nNO CARRIER\r\n" || answer == "\r\nNO ANSWER\r\n") << answer;
    EXPECT_FALSE(Dcd(1));
    EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
  }
}

TEST_F(LinkFaults, ATlsHandshakeThatNeverEndsIsGivenUp) {
  // The silent peer takes the connection and never answers the TLS hello.
  Serve("silent");
  Book("7004 wss://127.0.0.1:" + std::to_string(port_) + "/\n");
  Command(1, "ATS7=10");
  Send(1, "ATDT7004\r");
  const std::string r = Read("\r\n", 30);
  EXPECT_EQ(r + Read("", 0.2), "\r\nNO ANSWER\r\n");
  EXPECT_FALSE(Dcd(1));
  EXPECT_EQ(Report()["caller_closed"], 1);  // the half-made connection is closed
}

TEST_F(LinkFaults, ACertificateForAnotherNameIsRefused) {
  // A certificate that is trusted (the entry names it) but made out to "localhost" only:
  // dialled as 127.0.0.1, the name does not match and the call must not go through.
  const int port = FreePort();
  const std::string cert = (home_ / "cert.pem").string(), key = (home_ / "key.pem").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost -keyout " +
      key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string script = (home_ / "service.sh").string();
  std::ofstream(script) << "#!/bin/sh\necho secret\ncat >/dev/null\n";
  fs::permissions(script, fs::perms::owner_all);
  Peer wss({"websocketd", "--port=" + std::to_string(port), "--address=127.0.0.1", "--binary=true",
            "--loglevel=fatal", "--ssl", "--sslcert=" + cert, "--sslkey=" + key, script});
  WaitListening(port);
  Book("7005 wss://127.0.0.1:" + std::to_string(port) + "/ ca=" + cert + "\n");
  Send(1, "ATDT7005\r");
  const std::string r = Read("NO CARRIER\r\n", 30);
  EXPECT_EQ(r, "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(Dcd(1));
  // The same certificate dialled by its own name goes through: the refusal was the name.
  Book("7005 wss://localhost:" + std::to_string(port) + "/ ca=" + cert + "\n");
  Send(1, "ATDT7005\r");
  EXPECT_NE(Read("secret", 30).find("CONNECT"), std::string::npos);
  DropDtr();
}

}  // namespace
}  // namespace serial_test
