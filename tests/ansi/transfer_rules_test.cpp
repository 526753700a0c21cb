// The rules of the XMODEM sender and receiver against a peer played by the test on the far side
// of a pseudo-terminal, on machine time: a receiver that refuses blocks, one that cancels, a
// block that arrives in two pieces with an EOT byte in its data, repeated blocks, a sender
// that cancels; the time estimate and ASCII transfers.
#include <functional>

#include "tests/ansi/ansi_fixture.h"

namespace ansi_test {
namespace {

using ansi::TransferResult;

// The far side as an event source: what the terminal sent is handed to `on_bytes`, which may
// answer; answers can also be timed with At.
class ScriptedPeer : public platform::EventSource {
 public:
  explicit ScriptedPeer(int fd) : fd_(fd) { platform::AddEventSource(this); }
  ~ScriptedPeer() override { platform::RemoveEventSource(this); }
  std::function<void(ScriptedPeer&, const std::string&)> on_bytes;
  void Write(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
      if (n > 0) done += size_t(n);
    }
  }
  void At(double seconds, std::string bytes) {
    timed_.push_back({uint64_t(seconds * 1e6), std::move(bytes)});
  }
  uint64_t NextDeadline() const override {
    uint64_t next = UINT64_MAX;
    for (const auto& t : timed_) next = std::min(next, t.first);
    return next;
  }
  bool Live() const override { return true; }
  void Pump() override {
    char buf[4096];
    ssize_t n;
    std::string got;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    if (!got.empty()) {
      all += got;
      if (on_bytes) on_bytes(*this, got);
    }
    for (size_t i = 0; i < timed_.size();) {
      if (platform::NowMicros() >= timed_[i].first) {
        Write(timed_[i].second);
        timed_.erase(timed_.begin() + long(i));
      } else {
        ++i;
      }
    }
  }
  std::string all;  // everything the terminal sent

 private:
  int fd_;
  std::vector<std::pair<uint64_t, std::string>> timed_;
};

std::string Block(uint8_t n, const std::string& data) {
  std::string d = data;
  d.resize(128, '\0');
  uint8_t sum = 0;
  for (char c : d) sum = uint8_t(sum + uint8_t(c));
  return std::string(1, '\x01') + char(n) + char(255 - n) + d + char(sum);
}

class TransferRules : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    StartTerminal();
    ansi::XmodemLineSetUp();
  }
};

TEST_F(TransferRules, AReceiverThatRefusesEveryBlockIsGivenUpOnAfterTenTriesAndAMinute) {
  WriteHostFile("VIDEOTEX/SEND.BIN", std::string(300, 'a'));
  ScriptedPeer peer(far_);
  int attempts = 0;
  size_t seen = 0;
  peer.on_bytes = [&](ScriptedPeer& p, const std::string&) {
    // A NAK as soon as each whole block is in: a fast receiver.
    while (p.all.size() >= seen + 132) {
      seen += 132;
      ++attempts;
      p.Write("\x15");
    }
  };
  peer.Write("\x15");  // the receiver starts
  const double t0 = Seconds();
  EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Failed);
  EXPECT_GE(attempts, 10);
  EXPECT_GE(Seconds() - t0, 60.0);  // ten tries were not enough: a minute passed too
  EXPECT_EQ(peer.all.substr(peer.all.size() - 2), "\x18\x18");  // and then two CANs
  EXPECT_EQ(ansi::transfer.blocks, 0u);
}

TEST_F(TransferRules, ABlockTakenOnItsTenthAttemptCountsAsSent) {
  WriteHostFile("VIDEOTEX/SEND.BIN", std::string(200, 'b'));
  ScriptedPeer peer(far_);
  int attempts = 0;
  size_t seen = 0;
  peer.on_bytes = [&](ScriptedPeer& p, const std::string&) {
    while (p.all.size() >= seen + 132) {
      seen += 132;
      ++attempts;
      p.Write(attempts < 10 ? "\x15" : "\x06");
    }
    if (!p.all.empty() && p.all.back() == '\x04') p.Write("\x06");
  };
  peer.Write("\x15");
  EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
  EXPECT_EQ(ansi::transfer.blocks, 2u);
  EXPECT_EQ(peer.all.substr(9 * 132, 132), Block(1, std::string(128, 'b')));
  EXPECT_EQ(peer.all.substr(10 * 132, 132), Block(2, std::string(72, 'b')));
  EXPECT_EQ(peer.all.back(), '\x04');
}

TEST_F(TransferRules, TwoCansFromTheReceiverEndTheSend) {
  WriteHostFile("VIDEOTEX/SEND.BIN", std::string(1000, 'c'));
  ScriptedPeer peer(far_);
  size_t seen = 0;
  peer.on_bytes = [&](ScriptedPeer& p, const std::string&) {
    while (p.all.size() >= seen + 132) {
      seen += 132;
      p.Write(seen == 2 * 132 ? "\x18\x18" : "\x06");
    }
  };
  peer.Write("\x15");
  EXPECT_EQ(ansi::XmodemSend("SEND.BIN", {}), TransferResult::Failed);
  EXPECT_EQ(ansi::transfer.failure, "the other side cancelled.");
  EXPECT_EQ(ansi::transfer.blocks, 1u);
}

TEST_F(TransferRules, ReceiveEdgeCases) {
  const std::string a(128, 'A'), b = std::string(60, 'B') + '\x04' + std::string(67, 'B');
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> from_sender;  // machine time from the start
    TransferResult result;
    std::string file;
  } cases[] = {
      {"repeated block is acknowledged, not written twice",
       {{0.1, Block(1, a)}, {2, Block(1, a)}, {4, Block(2, b)}, {6, "\x04"}},
       TransferResult::Done,
       a + b},
      // The second block arrives in two pieces with a pause between: the first piece is an
      // error, and its second piece (holding a data byte 04h) must not be taken for the end.
      {"the rest of a broken block is drained before the NAK",
       {{0.1, Block(1, a)},
        {0.5, Block(2, b).substr(0, 40)},
        {0.9, Block(2, b).substr(40)},
        {4.0, Block(2, b)},
        {4.5, "\x04"}},
       TransferResult::Done,
       a + b},
      {"two CANs before a block cancel without an error",
       {{0.1, Block(1, a)}, {0.5, "\x18\x18"}},
       TransferResult::Cancelled,
       a},
      {"a block out of sequence is an error, nine errors end it",
       {{0.1, Block(1, a)},
        {0.5, Block(3, a)},
        {3, Block(3, a)},
        {6, Block(3, a)},
        {9, Block(3, a)},
        {12, Block(3, a)},
        {15, Block(3, a)},
        {18, Block(3, a)},
        {21, Block(3, a)},
        {24, Block(3, a)}},
       TransferResult::Failed,
       a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flush();
    ScriptedPeer peer(far_);
    const double t0 = Seconds();
    for (const auto& [t, bytes] : c.from_sender) peer.At(t0 + t, bytes);
    EXPECT_EQ(ansi::XmodemReceive("RECV.BIN", {}), c.result) << ansi::transfer.failure;
    EXPECT_EQ(ReadHostFile("VIDEOTEX/RECV.BIN"), c.file);
    for (int i = 0; i < 200; ++i) platform::NoteEmptyPoll();
  }
}

TEST_F(TransferRules, FileEstimateAtTheLineSpeed) {
  struct Case {
    uint16_t speed;
    size_t size;
    const char* time;
  } cases[] = {{1200, 12000, "1.50"},
               {2400, 12000, "0.55"},
               {1200, 0, "0.00"},
               {1275, 128, "0.01"},
               {300, 100000, "61.18"}};
  for (const Case& c : cases) {
    serial::line.ActiveLine.speed = c.speed;
    WriteHostFile("VIDEOTEX/EST.BIN", std::string(c.size, 'x'));
    const ansi::FileEstimateResult r = ansi::FileEstimate("EST.BIN");
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.size_text, std::to_string(c.size));
    EXPECT_EQ(r.time_text, c.time) << c.speed << " " << c.size;
  }
  EXPECT_FALSE(ansi::FileEstimate("NONE.BIN").exists);
}

TEST_F(TransferRules, AsciiBothWays) {
  WriteHostFile("VIDEOTEX/TEXT.TXT",
                "line one\nline two\r\nend\x1a"
                "after");
  ScriptedPeer peer(far_);
  EXPECT_EQ(ansi::AsciiSend("TEXT.TXT", {}), TransferResult::Done);
  for (int i = 0; i < 50; ++i) platform::NoteEmptyPoll();
  EXPECT_EQ(peer.all, "line one\r\nline two\r\nend\x1a");
  // Receive: ends at Ctrl-Z (kept in the file), or 30 seconds after the last byte.
  const double t0 = Seconds();
  peer.At(t0 + 0.1, "hello\r\n\x1a");
  EXPECT_EQ(ansi::AsciiReceive("IN.TXT", {}), TransferResult::Done);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/IN.TXT"), "hello\r\n\x1a");
  peer.At(Seconds() + 0.1, "quiet");
  const double t1 = Seconds();
  EXPECT_EQ(ansi::AsciiReceive("IN2.TXT", {}), TransferResult::Done);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/IN2.TXT"), "quiet");
  EXPECT_GE(Seconds() - t1, 30.0);
  EXPECT_LT(Seconds() - t1, 40.0);
}

}  // namespace
}  // namespace ansi_test
