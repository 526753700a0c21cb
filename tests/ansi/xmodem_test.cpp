// XMODEM against lrzsz (sx and rx, checksum mode) through real links: a socat pseudo-terminal
// pair, TCP through the built-in modem, and a relay of our own that spoils bytes; Esc cancels
// with CAN and the peer gives up. Machine time runs on the simulated clock, the peers in real
// time; every wait for a peer is bounded.
#include <functional>

#include "tests/ansi/ansi_fixture.h"
#include "tests/ansi/peers.h"

namespace ansi_test {
namespace {

using ansi::TransferResult;

const size_t kSizes[] = {0, 1, 127, 128, 129, 300, 100000};

// What rx keeps of a file kolvane sent: the last block filled up with NULs.
std::string Padded(const std::string& s, char fill) {
  std::string p = s;
  if (p.size() % 128) p.append(128 - p.size() % 128, fill);
  return p;
}

// Does something once a transfer has moved a number of blocks (an Esc, killing the peer).
class AfterBlocks : public platform::EventSource {
 public:
  AfterBlocks(uint32_t blocks, std::function<void()> action)
      : blocks_(blocks), action_(std::move(action)) {
    platform::AddEventSource(this);
  }
  ~AfterBlocks() override { platform::RemoveEventSource(this); }
  void Pump() override {
    if (action_ && ansi::transfer.blocks >= blocks_) {
      auto a = std::move(action_);
      action_ = nullptr;
      a();
    }
  }

 private:
  uint32_t blocks_;
  std::function<void()> action_;
};

class XmodemTest : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    platform::AddEventSource(&pacer_);
  }
  void TearDown() override {
    platform::RemoveEventSource(&pacer_);
    AnsiTest::TearDown();
  }
  RealTimePacer pacer_;  // removing it twice is harmless
  // Keeps the machine going until the peer has ended (bounded in real time).
  int WaitPeer(Peer& p, int seconds = 60) {
    for (int i = 0; i < seconds * 200 && p.Poll() < 0; ++i) {
      platform::NoteEmptyPoll();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return p.Poll();
  }
  void WriteSendFile(const std::string& data) { WriteHostFile("VIDEOTEX/SEND.BIN", data); }
  fs::path Out() const { return home_ / "out.bin"; }
  // lrzsz refuses paths with a folder in them ("Security Violation"): it runs in home_.
  static std::string OutName() { return "out.bin"; }
  std::string Received() const { return ReadHostFile("VIDEOTEX/RECV.BIN"); }
};

// Over a null-modem cable: socat's pseudo-terminal pair, kolvane on one end, lrzsz on the other.
class XmodemPty : public XmodemTest {
 protected:
  void SetUp() override {
    XmodemTest::SetUp();
    a_ = (home_ / "ttyA").string();
    b_ = (home_ / "ttyB").string();
    pair_ = std::make_unique<Peer>(std::vector<std::string>{"socat", "PTY,link=" + a_ + ",rawer",
                                                            "PTY,link=" + b_ + ",rawer"});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(a_) && fs::exists(b_); }));
    StartTerminal("tty:" + a_);
    ansi::XmodemLineSetUp();
  }
  void TearDown() override {
    pair_.reset();
    XmodemTest::TearDown();
  }
  // lrzsz on the far end, through a socket pair of socat's: on a pseudo-terminal, rx flushes
  // its own last ACK away before the other side has read it.
  std::unique_ptr<Peer> Lrzsz(const std::string& command) {
    return std::make_unique<Peer>(std::vector<std::string>{
        "socat", b_ + ",rawer",
        "SYSTEM:cd " + home_.string() + " && exec " + command + " 2>/dev/null"});
  }
  std::string a_, b_;
  std::unique_ptr<Peer> pair_;
};

TEST_F(XmodemPty, KolvaneSendsToRx) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    const std::string data = TestFile(n, unsigned(n));
    WriteSendFile(data);
    fs::remove(Out());
    Flush();
    auto rx = Lrzsz("rx -X -q " + OutName());
    EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
    EXPECT_EQ(WaitPeer(*rx), 0);
    // An empty file goes as one block of NULs.
    EXPECT_EQ(Slurp(Out()), n ? Padded(data, '\0') : std::string(128, '\0'));
    EXPECT_EQ(ansi::transfer.bytes, n);
    EXPECT_EQ(ansi::transfer.blocks, n ? (n + 127) / 128 : 1);
  }
}

TEST_F(XmodemPty, KolvaneReceivesFromSx) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    const std::string data = TestFile(n, unsigned(n + 7));
    std::ofstream(Out(), std::ios::binary) << data;
    Flush();
    auto sx = Lrzsz("sx -q " + OutName());
    EXPECT_EQ(ansi::XmodemReceive("RECV.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
    EXPECT_EQ(WaitPeer(*sx), 0);
    // sx fills the last block with Ctrl-Z, and the receiver keeps what the blocks held.
    EXPECT_EQ(Received(), Padded(data, '\x1a'));
  }
}

TEST_F(XmodemPty, EscCancelsASendAndRxGivesUp) {
  WriteSendFile(TestFile(100000));
  Flush();
  auto rx = Lrzsz("rx -X -q " + OutName());
  AfterBlocks esc(20, [] { platform::PushKey(testing_support::EscKey()); });
  EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Cancelled);
  EXPECT_GT(ansi::transfer.blocks, 0u);
  EXPECT_LT(ansi::transfer.blocks, 782u);
  EXPECT_NE(WaitPeer(*rx), 0);  // rx saw the CANs and gave up
}

TEST_F(XmodemPty, EscCancelsAReceiveAndSxGivesUp) {
  std::ofstream(Out(), std::ios::binary) << TestFile(100000);
  Flush();
  auto sx = Lrzsz("sx -q " + OutName());
  AfterBlocks esc(20, [] { platform::PushKey(testing_support::EscKey()); });
  EXPECT_EQ(ansi::XmodemReceive("RECV.BIN", {}), TransferResult::Cancelled);
  EXPECT_NE(WaitPeer(*sx), 0);
  // What arrived before the cancel is kept, whole blocks of the file.
  const std::string got = Received();
  EXPECT_EQ(got.size() % 128, 0u);
  EXPECT_EQ(got, TestFile(100000).substr(0, got.size()));
}

TEST_F(XmodemPty, ASenderThatVanishesEndsTheReceive) {
  // sx sends a few blocks and is killed: nine silences in a row end the receive with what
  // arrived so far, instead of asking for more forever.
  std::ofstream(Out(), std::ios::binary) << TestFile(100000);
  Flush();
  auto sx = Lrzsz("sx -q " + OutName());
  // sx is killed once some blocks are in; the silences that follow need no real time.
  AfterBlocks kill(5, [&] {
    sx->Stop();
    platform::RemoveEventSource(&pacer_);
  });
  const TransferResult r = ansi::XmodemReceive("RECV.BIN", {});
  EXPECT_EQ(r, TransferResult::Failed);
  EXPECT_EQ(ansi::transfer.failure, "nine errors in a row.");
  const std::string got = Received();
  EXPECT_GE(got.size(), 5u * 128);
  EXPECT_EQ(got, TestFile(100000).substr(0, got.size()));
}

// Through the built-in modem: the phonebook sends the call to lrzsz behind a TCP listener.
class XmodemTcp : public XmodemTest {
 protected:
  void Dial(const std::string& peer_command) {
    port_ = peer_test::FreePort();
    listener_ = std::make_unique<Peer>(std::vector<std::string>{
        "socat", "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr",
        "SYSTEM:cd " + home_.string() + " && exec " + peer_command + " 2>/dev/null"});
    peer_test::WaitListening(port_);
    WriteHostFile("VIDEOTEX/PHONEBOOK.TXT", "2099 tcp:127.0.0.1:" + std::to_string(port_) + "\n");
    StartTerminal("modem");
    DialBuiltInModem("2099");
    ansi::XmodemLineSetUp();
  }
  int WaitListener() { return WaitPeer(*listener_); }
  int port_ = 0;
  std::unique_ptr<Peer> listener_;
};

TEST_F(XmodemTcp, KolvaneSendsToRxThroughTheModem) {
  const std::string data = TestFile(100000, 3);
  WriteSendFile(data);
  Dial("rx -X -q " + OutName());
  EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
  WaitListener();
  EXPECT_EQ(Slurp(Out()), Padded(data, '\0'));
}

TEST_F(XmodemTcp, KolvaneReceivesFromSxThroughTheModem) {
  const std::string data = TestFile(300, 4);
  std::ofstream(Out(), std::ios::binary) << data;
  Dial("sx -q " + OutName());
  EXPECT_EQ(ansi::XmodemReceive("RECV.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
  WaitListener();
  EXPECT_EQ(Received(), Padded(data, '\x1a'));
}

// A link that spoils about one byte in 700 each way: blocks go again, and the file arrives
// intact, or the transfer ends in a clear failure that keeps and names what arrived.
class XmodemSpoiled : public XmodemTest {
 protected:
  std::string Relay(unsigned seed, const std::string& program) {
    return "exec:cd '" + home_.string() + "' && exec python3 '" + std::string(KOLVANE_SOURCE_DIR) +
           "/tests/ansi/peers/spoil_relay.py' " + std::to_string(seed) + " 700 -- " + program;
  }
};

TEST_F(XmodemSpoiled, SendThroughASpoilingLink) {
  for (unsigned seed : {1u}) {
    SCOPED_TRACE(seed);
    const std::string data = TestFile(10000, seed);
    fs::remove(Out());
    StartTerminal(Relay(seed, "rx -X -q '" + OutName() + "'"));
    WriteSendFile(data);
    ansi::XmodemLineSetUp();
    const TransferResult r = ansi::XmodemSend("SEND.BIN", {});
    for (int i = 0; i < 4000 && serial::CarrierDetect(1); ++i) {
      platform::NoteEmptyPoll();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const std::string got = Slurp(Out());
    if (r == TransferResult::Done) {
      EXPECT_EQ(got, Padded(data, '\0'));
      EXPECT_GT(ansi::transfer.errors, 0u);  // the spoiled blocks went again
    } else {
      EXPECT_FALSE(ansi::transfer.failure.empty());
      const size_t n = std::min(got.size(), data.size());
      EXPECT_EQ(got.substr(0, n), data.substr(0, n));
    }
    StopMachine();
  }
}

TEST_F(XmodemSpoiled, ReceiveThroughASpoilingLink) {
  for (unsigned seed : {3u}) {
    SCOPED_TRACE(seed);
    const std::string data = TestFile(10000, seed);
    std::ofstream(Out(), std::ios::binary) << data;
    StartTerminal(Relay(seed, "sx -q '" + OutName() + "'"));
    ansi::XmodemLineSetUp();
    const TransferResult r = ansi::XmodemReceive("RECV.BIN", {});
    const std::string got = Received();
    if (r == TransferResult::Done) {
      EXPECT_EQ(got, Padded(data, '\x1a'));
      EXPECT_GT(ansi::transfer.errors, 0u);
    } else {
      EXPECT_FALSE(ansi::transfer.failure.empty());
      const size_t n = std::min(got.size(), data.size());
      EXPECT_EQ(got.substr(0, n), data.substr(0, n));
    }
    StopMachine();
  }
}

}  // namespace
}  // namespace ansi_test
