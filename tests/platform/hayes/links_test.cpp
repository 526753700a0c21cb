// Calls through the built-in modem to real programs on 127.0.0.1, and the pty and exec back
// ends with other processes on their far side. These talk to real peers, so machine time runs
// on the simulated clock while the peers run in real time; every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/com/async_driver.h"
#include "tests/platform/com/serial_fixture.h"
#include "tests/peer_process.h"

namespace serial_test {
namespace {

using peer_test::FreePort;
using peer_test::Peer;
using peer_test::WaitListening;

// Reads the whole file in binary, so CR, LF and NUL come through unchanged. A file that can't be
// opened gives an empty string, which then shows up as a failed comparison in the caller.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Waits (real time, bounded) until a file has at least n bytes, keeping the machine going.
std::string WaitFile(const fs::path& p, size_t n) {
  // At most 500 rounds of 10 ms, about five seconds of real time. Running out is not reported
  // here: whatever the file holds by then is returned, and the caller's comparison fails.
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (fs::exists(p, ec) && fs::file_size(p, ec) >= n) break;
    // Without this the simulated machine would stand still while the test sleeps, and bytes still
    // on their way out to the peer might never reach the file.
    platform::Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Slurp(p);
}

// 0xFF, NUL, CR NUL and every other byte value, for checking that nothing is lost.
std::string Awkward() {
  std::string s = "ab\xFF\xFF\x00\r\x00\r\n";
  s.push_back('\0');
  // Counting down keeps the closing marker unique: within the run 'n' is followed by 'm' and 'e'
  // by 'd', so "end" first appears at the very end and a read that waits for it can't stop early.
  for (int i = 255; i >= 0; --i) s.push_back(char(i));
  return s + "end";
}

// Fixture for calls on COM1. It leaves the modem open at 2400 bit/s with echo off and writes the
// greeting file that the peers send; each test then starts its peer, books a number for it and
// dials.
class Calls : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    PowerOn();
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(SetParam(1, 1, 5), 0);
    // With echo off the tests can compare the modem's answers exactly, without the typed command
    // in front of them.
    Command(1, "ATE0");
    std::ofstream(home_ / "greeting.bin", std::ios::binary) << Awkward();
  }
  void Book(const std::string& text) {
    std::ofstream(home_ / "VIDEOTEX" / "PHONEBOOK.TXT") << text;
  }
  // Dials, expects CONNECT, checks both directions carry every byte value.
  void CallAndExchange(const std::string& number, const fs::path& received) {
    // The order matters: the peer sends its greeting first and only then reads, so the greeting is
    // taken up to "end" before the same bytes are sent back.
    Send(1, "ATDT" + number + "\r");
    std::string r = ReadUntil(1, "CONNECT 2400\r\n", 20);
    ASSERT_NE(r.find("CONNECT 2400"), std::string::npos) << r;
    EXPECT_TRUE(Dcd(1));
    std::string want = Awkward();
    std::string got = ReadUntil(1, "end", 20);
    EXPECT_EQ(got, want);
    Send(1, want);
    // The peer's copy is checked on disk, which proves that the bytes left the machine and did not
    // merely enter the port.
    EXPECT_EQ(WaitFile(received, want.size()), want);
  }
  std::string Sh(const std::string& body) { return body; }
};

TEST_F(Calls, RawTcpServiceBothWaysAndRemoteCloseDropsCarrier) {
  int port = FreePort();
  fs::path out = home_ / "received.bin";
  // The peer's head command stops after exactly this many bytes. Its shell then ends and socat
  // closes the connection, which is the remote hang-up the test waits for.
  std::string n = std::to_string(Awkward().size());
  Peer socat({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
              "SYSTEM:cat " + (home_ / "greeting.bin").string() + "; head -c " + n + " > " +
                  out.string()});
  // Dialling before the peer listens would be refused, and the modem would answer BUSY instead of
  // CONNECT.
  WaitListening(port);
  Book("6502  tcp:127.0.0.1:" + std::to_string(port) + "  # local raw service\n");
  CallAndExchange("6502", out);
  // The service has all it wanted and closes: the carrier drops, the modem says so.
  std::string r = ReadUntil(1, "NO CARRIER", 20);
  EXPECT_NE(r.find("NO CARRIER"), std::string::npos) << r;
  EXPECT_FALSE(Dcd(1));
}

TEST_F(Calls, DirectDialledAddress) {
  int port = FreePort();
  fs::path out = home_ / "received.bin";
  std::string n = std::to_string(Awkward().size());
  Peer socat({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
              "SYSTEM:cat " + (home_ / "greeting.bin").string() + "; head -c " + n + " > " +
                  out.string()});
  WaitListening(port);
  // An empty phonebook leaves no entry to match, so the address must come from the dialled digits
  // themselves: stars stand for the dots and '#' comes before the port.
  Book("");
  CallAndExchange("127*0*0*1#" + std::to_string(port), out);
}

// Telnet reserves byte 0xFF for its commands and has to double it in data, so the exchange with
// every byte value also checks that escaping in both directions.
TEST_F(Calls, TelnetServiceNegotiatesBinary) {
  int port = FreePort();
  fs::path out = home_ / "received.bin", opts = home_ / "options.txt";
  Peer peer({KOLVANE_SOURCE_DIR "/tests/platform/hayes/peers/telnet_peer.py", std::to_string(port),
             (home_ / "greeting.bin").string(), out.string(), opts.string(),
             std::to_string(Awkward().size())});
  WaitListening(port);
  Book("3615 telnet:127.0.0.1:" + std::to_string(port) + "\n");
  CallAndExchange("3615", out);
  std::string o = WaitFile(opts, 1);
  EXPECT_NE(o.find("WILL 0"), std::string::npos) << o;   // binary from us
  EXPECT_NE(o.find("DO 0"), std::string::npos) << o;     // binary from them
  EXPECT_NE(o.find("DO 1"), std::string::npos) << o;     // their echo
  EXPECT_NE(o.find("DO 3"), std::string::npos) << o;     // suppress go-ahead
  EXPECT_NE(o.find("WONT 24"), std::string::npos) << o;  // no terminal type
}

// Adds a websocketd server that runs a small script for each connection, with its output and input
// joined to the socket. The server is held in a member because it has to outlive Serve and last
// for the whole test.
class WebSocketCalls : public Calls {
 protected:
  void Serve(bool tls) {
    port_ = FreePort();
    out_ = home_ / "received.bin";
    std::string script = home_.string() + "/service.sh";
    // The script sends the greeting, stores exactly as many bytes as the caller will send, and
    // ends; that closes the WebSocket and drops the carrier.
    std::ofstream(script) << "#!/bin/sh\ncat " << (home_ / "greeting.bin").string() << "\nhead -c "
                          << Awkward().size() << " > " << out_.string() << "\n";
    fs::permissions(script, fs::perms::owner_all);
    // Binary mode passes the bytes as they are; in text mode websocketd would cut the stream into
    // messages at line ends.
    std::vector<std::string> argv = {"websocketd", "--port=" + std::to_string(port_),
                                     "--address=127.0.0.1", "--binary=true", "--loglevel=fatal"};
    if (tls) {
      std::string cert = (home_ / "cert.pem").string(), key = (home_ / "key.pem").string();
      // The certificate is self-signed, so the same file can later serve as the authority named in
      // the phonebook entry. It is made out to both localhost and 127.0.0.1.
      std::string cmd =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
          "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
          key + " -out " + cert + " 2>/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      argv.push_back("--ssl");
      argv.push_back("--sslcert=" + cert);
      argv.push_back("--sslkey=" + key);
    }
    // The script goes last, after the TLS options, because websocketd takes what follows its
    // options as the command to run.
    argv.push_back(script);
    peer_ = std::make_unique<Peer>(argv);
    WaitListening(port_);
  }
  int port_ = 0;
  fs::path out_;
  std::unique_ptr<Peer> peer_;
};

TEST_F(WebSocketCalls, PlainWebSocket) {
  Serve(false);
  Book("900 ws://127.0.0.1:" + std::to_string(port_) + "/viewdata\n");
  CallAndExchange("900", out_);
  EXPECT_NE(ReadUntil(1, "NO CARRIER", 20).find("NO CARRIER"), std::string::npos);
  EXPECT_FALSE(Dcd(1));
}

TEST_F(WebSocketCalls, SecureWebSocketVerifiesTheCertificate) {
  Serve(true);
  std::string url = "wss://localhost:" + std::to_string(port_) + "/";
  // Not trusted: the call fails.
  Book("901 " + url + "\n");
  // CONNECT must be absent as well: a modem that reported the connection first and dropped it
  // afterwards would also end in NO CARRIER.
  Send(1, "ATDT901\r");
  std::string r = ReadUntil(1, "NO CARRIER", 30);
  EXPECT_NE(r.find("NO CARRIER"), std::string::npos) << r;
  EXPECT_EQ(r.find("CONNECT"), std::string::npos) << r;
  // Trusted through the entry's certificate file: the call goes through.
  Book("901 " + url + " ca=" + (home_ / "cert.pem").string() + "\n");
  // Same server, number and URL as before; only the ca= part differs, so trust alone decides the
  // outcome. The rewritten phonebook also has to take effect without a new power-on.
  CallAndExchange("901", out_);
}

// A closed port on the loopback address refuses at once, and the modem reports that as BUSY,
// distinct from the NO ANSWER of an address that stays silent.
TEST_F(Calls, RefusedIsBusy) {
  int port = FreePort();  // nothing listens there
  Book("77 tcp:127.0.0.1:" + std::to_string(port) + "\n");
  Send(1, "ATDT77\r");
  std::string r = ReadUntil(1, "BUSY\r\n", 20);
  EXPECT_EQ(r, "\r\nBUSY\r\n");
  EXPECT_FALSE(Dcd(1));
}

TEST_F(Calls, SilentAddressIsNoAnswerAfterS7) {
  // A listener whose accept queue is full never answers a new connection: the SYN is dropped.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is still zero, so the system picks a free port; getsockname then reads it back
  // for the connection below and for the phonebook.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_EQ(listen(fd, 0), 0);
  int filler = socket(AF_INET, SOCK_STREAM, 0);
  // This connection is never accepted and so takes the only place in the queue. The short sleep
  // after it lets it settle there before the modem dials.
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Book("88 tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\n");
  Command(1, "ATS7=10");
  // Measured on the machine's clock, not in real time. S7 is 10, so the answer has to come after
  // more than 10 seconds, with up to 3 more allowed for dialling and reading.
  uint64_t t0 = platform::NowMicros();
  Send(1, "ATDT88\r");
  std::string r = ReadUntil(1, "NO ANSWER\r\n", 30);
  double took = double(platform::NowMicros() - t0) / 1e6;
  EXPECT_EQ(r, "\r\nNO ANSWER\r\n");
  EXPECT_GT(took, 10.0);
  EXPECT_LT(took, 13.0);
  close(filler);
  close(fd);
}

TEST_F(Calls, EscCancelsDiallingWhileTheNameIsLookedUp) {
  // A name that never resolves quickly still leaves the modem responsive.
  Book("12 tcp:nonexistent.invalid:23\n");
  Send(1, "ATDT12\r");
  // Lets dialling get under way, so that the ESC arrives during the call attempt and not as part
  // of the command line.
  ReadFor(1, 0.3);
  Send(1, "\x1B");
  EXPECT_EQ(ReadFor(1, 0.5), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

// Unlike Calls, this fixture does not power on by itself: each test first sets its back end in
// Options().com, where index 1 is COM2, and then calls PowerOn.
class Backends : public Machine {};

TEST_F(Backends, PtyOpenedFromAnotherProcess) {
  platform::Options().com[1] = "pty";
  PowerOn();
  std::string path = platform::PtyPath(platform::ComPortByNumber(2)->backend());
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(Open(2), 0);
  EXPECT_FALSE(Dcd(2));  // nobody on the other side yet
  fs::path out = home_ / "pty-received.bin";
  std::ofstream(home_ / "greeting.bin", std::ios::binary) << Awkward();
  std::string n = std::to_string(Awkward().size());
  {
    // Raw mode without echo stops the terminal layer from translating CR and LF, acting on control
    // characters or sending the bytes back.
    Peer socat({"socat", path + ",raw,echo=0",
                "SYSTEM:cat " + (home_ / "greeting.bin").string() + "; head -c " + n + " > " +
                    out.string()});
    std::string got = ReadUntil(2, "end", 20);
    EXPECT_EQ(got, Awkward());
    EXPECT_TRUE(Dcd(2));
    Send(2, Awkward());
    EXPECT_EQ(WaitFile(out, Awkward().size()), Awkward());
  }
  // The peer's lifetime ended with the block above. The hang-up is noticed only while the machine
  // is polled, so this polls for up to 400 rounds of 2 ms.
  for (int i = 0; i < 400 && Dcd(2); ++i) {
    platform::NoteEmptyPoll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(Dcd(2));  // the other side closed it
}

TEST_F(Backends, ExecCarrierWhileTheProgramRuns) {
  std::ofstream(home_ / "greeting.bin", std::ios::binary) << Awkward();
  fs::path out = home_ / "exec-received.bin";
  // The command ends once it has read four bytes, so the test decides when the carrier drops: it
  // holds through the greeting and falls after the Send below.
  platform::Options().com[2] =
      "exec:cat '" + (home_ / "greeting.bin").string() + "'; head -c 4 > '" + out.string() + "'";
  PowerOn();
  ASSERT_EQ(Open(3, 2048, 0x3E8), 0);
  EXPECT_TRUE(Dcd(3));
  EXPECT_EQ(ReadUntil(3, "end", 20), Awkward());
  // The explicit length keeps the NUL and what follows it; built from the literal alone, the
  // string would stop after the first byte.
  Send(3, std::string("\xFF\x00\r\n", 4));
  std::string r;
  for (int i = 0; i < 2000 && Dcd(3); ++i) {
    platform::NoteEmptyPoll();
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read after the wait for the carrier to drop: by then the command has finished and its output
  // file is complete.
  EXPECT_EQ(Slurp(out), std::string("\xFF\x00\r\n", 4));
  EXPECT_FALSE(Dcd(3));
}

TEST_F(Backends, TtyDeviceThroughANullModemPair) {
  // socat makes two linked pseudo-terminals: kolvane's COM4 on one, a program on the other.
  std::string a = (home_ / "ttyA").string(), b = (home_ / "ttyB").string();
  Peer pair({"socat", "PTY,link=" + a + ",rawer", "PTY,link=" + b + ",rawer"});
  // Both links must exist before PowerOn, since the port is set up on the device path given in the
  // options.
  for (int i = 0; i < 500 && !(fs::exists(a) && fs::exists(b)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(a));
  platform::Options().com[3] = "tty:" + a;
  PowerOn();
  ASSERT_NE(platform::ComPortByNumber(4), nullptr);
  ASSERT_EQ(Open(4, 2048, 0x2E8), 0);
  ASSERT_EQ(SetParam(4, 1, 7), 0);  // 9600 bit/s through termios
  EXPECT_TRUE(Dcd(4));              // a pseudo-terminal has no modem lines: shown as up
  std::ofstream(home_ / "greeting.bin", std::ios::binary) << Awkward();
  fs::path out = home_ / "tty-received.bin";
  std::string n = std::to_string(Awkward().size());
  // The shell opens the terminal once for reading and writing and uses it as both input and
  // output, so the line stays open between the greeting and the reading.
  Peer far({"sh", "-c",
            "{ cat '" + (home_ / "greeting.bin").string() + "'; head -c " + n + " > '" +
                out.string() + "'; } <>'" + b + "' >&0"});
  EXPECT_EQ(ReadUntil(4, "end", 20), Awkward());
  Send(4, Awkward());
  EXPECT_EQ(WaitFile(out, Awkward().size()), Awkward());
}

TEST_F(Backends, UnknownBackEndIsNoPort) {
  platform::Options().com[1] = "bogus";
  PowerOn();
  EXPECT_EQ(platform::ComPortByNumber(2), nullptr);
  // 0x2FA lies in COM2's usual register range, at 0x2F8 plus 2. With no port there it reads as all
  // ones, as an empty address does on a PC.
  EXPECT_EQ(platform::PortIn(0x2FA), 0xFF);
}

}  // namespace
}  // namespace serial_test
