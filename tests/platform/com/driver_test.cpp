// The serial driver on int 66h, the UARTs the probe sees, the BIOS COM table and int 14h.
#include "platform/machine/memory.h"
#include "tests/platform/com/serial_fixture.h"

namespace serial_test {
namespace {

class Driver : public Machine {};

TEST_F(Driver, VectorIsEmptyUntilInstalled) {
  platform::PowerOn();
  EXPECT_EQ(platform::GetAsyncVector(), nullptr);
  auto c = Call(3, 1);
  platform::Int66(c);
  EXPECT_NE(c.result, 0);
  platform::SetAsyncVector(platform::AsyncDriverEntry);
  EXPECT_EQ(Open(1), 0);
}

TEST_F(Driver, ResultCodes) {
  platform::Options().com[1] = "none";
  PowerOn();
  struct Case {
    const char* what;
    uint8_t op, port, result;
  };
  const Case cases[] = {
      {"op 7 does not exist", 7, 1, 4},
      {"op 8 does not exist", 8, 1, 4},
      {"op 10 and up", 10, 1, 4},
      {"op 200", 200, 1, 4},
      {"port 0", 1, 0, 2},
      {"port 5", 2, 5, 2},
      {"close before open", 1, 1, 3},
      {"send before open", 2, 1, 3},
      {"control before open", 6, 1, 3},
      {"set before open", 4, 1, 3},
  };
  for (const auto& k : cases) {
    auto c = Call(k.op, k.port);
    c.mode = 1;
    platform::Int66(c);
    EXPECT_EQ(c.result, k.result) << k.what;
  }
  // Query: 3 when closed, 0 when open.
  auto q = Call(3, 1);
  platform::Int66(q);
  EXPECT_EQ(q.result, 3);
  ASSERT_EQ(Open(1), 0);
  platform::Int66(q);
  EXPECT_EQ(q.result, 0);
  EXPECT_EQ(Open(1), 9);  // already open
  // No UART on COM2: its BIOS table entry is 0.
  EXPECT_EQ(platform::Read16(0x40, 2), 0);
  EXPECT_EQ(Open(2), 6);
  // An explicit base where no UART answers.
  EXPECT_EQ(Open(3, 1024, 0x3E8), 6);
  // Receive on an empty queue.
  EXPECT_EQ(ReceiveByte(1), -1);
  auto r = Call(3, 1);
  r.mode = 1;
  r.byte = 0x55;
  platform::Int66(r);
  EXPECT_EQ(r.result, 10);
  EXPECT_EQ(r.byte, 0);
  // Parameters and their ranges.
  struct P {
    uint8_t param, ok_max;
  };
  for (P p : {P{1, 8}, P{2, 4}, P{3, 3}, P{4, 1}, P{15, 3}}) {
    EXPECT_EQ(SetParam(1, p.param, p.ok_max), 0) << int(p.param);
    EXPECT_EQ(SetParam(1, p.param, uint8_t(p.ok_max + 1)), 4) << int(p.param);
  }
  for (uint8_t p = 5; p <= 9; ++p) EXPECT_EQ(SetParam(1, p, 200), 0);
  EXPECT_EQ(SetParam(1, 10, 0), 4);
  EXPECT_EQ(SetParam(1, 0, 0), 4);
  // Control sub-functions.
  auto s = Call(6, 1);
  s.sub = 4;
  platform::Int66(s);
  EXPECT_EQ(s.result, 0);
  EXPECT_NE(s.status_addr, 0u);
  s.sub = 9;
  platform::Int66(s);
  EXPECT_EQ(s.result, 4);
  EXPECT_EQ(Close(1), 0);
  EXPECT_EQ(Close(1), 3);
}

TEST_F(Driver, TransmitQueueFullGives7) {
  PowerOn();
  ASSERT_EQ(Open(1, 8), 0);
  SetParam(1, 9, 1);
  // The modem takes bytes as fast as they come when unpaced; drop CTS by pacing instead:
  // a paced modem at 110 bit/s takes one byte every 91 ms of machine time.
  Close(1);
  platform::StopSerial();
  platform::Options().pace_line = true;
  PowerOn();
  ASSERT_EQ(Open(1, 8), 0);
  ASSERT_EQ(SetParam(1, 1, 0), 0);
  int queued = 0;
  while (SendByte(1, 'A') == 0 && queued < 100) ++queued;
  EXPECT_EQ(queued, 9);  // one on its way at once, eight in the queue
  EXPECT_EQ(SendByte(1, 'A'), 7);
  auto c = Call(6, 1);
  c.sub = 3;  // discard the transmit queue
  platform::Int66(c);
  EXPECT_EQ(SendByte(1, 'A'), 0);
}

TEST_F(Driver, UartRegistersAsTheProbeSeesThem) {
  platform::Options().com[1] = "none";
  PowerOn();
  EXPECT_EQ(platform::PortIn(0x3FA), 0x01);  // no interrupt pending, bits 3-7 clear
  EXPECT_EQ(platform::PortIn(0x2FA), 0xFF);  // nothing on the bus
  platform::PortOut(0x3FB, 0x83);            // divisor latch
  uint8_t d = platform::PortIn(0x3F8);
  platform::PortOut(0x3F8, uint8_t(d + 1));
  EXPECT_EQ(platform::PortIn(0x3F8), uint8_t(d + 1));
  platform::PortOut(0x3F8, 48);  // 2400 bit/s
  platform::PortOut(0x3F9, 0);
  platform::PortOut(0x3FB, 0x03);
  EXPECT_EQ(platform::PortIn(0x3FB), 0x03);
  // The power-on COM table lists the present UART only.
  EXPECT_EQ(platform::Read16(0x40, 0), 0x3F8);
  EXPECT_EQ(platform::Read16(0x40, 2), 0);
  // Modem control and status: the modem is powered (DSR, CTS), no carrier.
  platform::PortOut(0x3FC, 0x0B);
  EXPECT_TRUE(platform::SerialLines(1).dtr);
  uint8_t msr = platform::PortIn(0x3FE);
  EXPECT_EQ(msr & 0xF0, 0x30);
  // Loopback mirrors the outputs on the inputs, with their delta bits.
  platform::PortOut(0x3FC, 0x10 | 0x08 | 0x01);  // OUT2 -> DCD, DTR -> DSR
  msr = platform::PortIn(0x3FE);
  EXPECT_EQ(msr & 0xF0, 0xA0);
  EXPECT_EQ(msr & 0x0F, 0x09);  // delta DCD, delta CTS
  EXPECT_EQ(platform::PortIn(0x3FE) & 0x0F, 0);
  EXPECT_EQ(platform::PortIn(0x3FD) & 0x60, 0x60);
}

TEST_F(Driver, Int14StatusShowsCarrier) {
  PowerOn();
  ASSERT_EQ(Open(1), 0);
  platform::Regs r;
  r.ax = 0x0300;
  r.dx = 0;
  platform::Intr(0x14, r);
  EXPECT_EQ(r.al() & 0x80, 0);     // no carrier
  EXPECT_EQ(r.al() & 0x30, 0x30);  // CTS, DSR
  EXPECT_EQ(r.ah() & 0x60, 0x60);
  Command(1, "AT&C0");
  r.ax = 0x0300;
  platform::Intr(0x14, r);
  EXPECT_EQ(r.al() & 0x88, 0x88);  // carrier, and its delta
  r.ax = 0x0300;
  r.dx = 1;
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ah(), 0x80);  // no COM2
}

// The driver against a real program on COM2 that echoes what it gets.
class DriverWithEcho : public Machine {
 protected:
  // Gives the echoing program real time to answer, keeping the machine going.
  void Settle() {
    for (int i = 0; i < 100; ++i) {
      platform::Poll();
      usleep(2000);
    }
  }
  void SetUp() override {
    Machine::SetUp();
    platform::Options().com[1] = "exec:exec cat";
    PowerOn();
    ASSERT_EQ(Open(2, 16), 0);
  }
};

TEST_F(DriverWithEcho, AllByteValuesRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(char(i));
  std::string got;
  for (char ch : all) {
    Send(2, std::string(1, ch));
    got += ReadUntil(2, std::string(1, ch), 5);
  }
  EXPECT_EQ(got, all);
}

TEST_F(DriverWithEcho, StripAndForceBit7) {
  SetParam(2, 8, 1);  // force on send
  Send(2, "A");
  EXPECT_EQ(ReadUntil(2, "\xC1", 5), "\xC1");
  SetParam(2, 8, 0);
  SetParam(2, 7, 1);  // strip both ways
  Send(2, "\xC2");
  EXPECT_EQ(ReadUntil(2, "B", 5), "B");
}

TEST_F(DriverWithEcho, XonXoffOnOutput) {
  SetParam(2, 5, 1);
  Send(2, "\x13");  // echoed back: the remote says XOFF
  Settle();
  ReadFor(2, 0.5);
  Send(2, "hold");
  EXPECT_EQ(ReadFor(2, 0.5), "");  // queued, not sent
  Send(2, std::string());
  SetParam(2, 5, 0);  // switching it off forgets the XOFF
  EXPECT_EQ(ReadUntil(2, "hold", 5), "hold");
  // XON and XOFF are not queued while the option is on.
  SetParam(2, 5, 1);
  Send(2,
       "a\x11"
       "b");
  EXPECT_EQ(ReadUntil(2, "b", 5), "ab");
}

TEST_F(DriverWithEcho, XonXoffOnInputAtHalfFull) {
  SetParam(2, 6, 1);
  // Eight bytes fill half of the 16-byte receive queue: the driver sends XOFF (which cat
  // echoes back as data).
  Send(2, "12345678");
  Settle();
  // Reading everything sends XON.
  std::string got = ReadUntil(2, "\x11", 5);
  EXPECT_EQ(got, "12345678\x13\x11");
}

TEST_F(DriverWithEcho, CtsHandshakeHoldsOutput) {
  // cat's line has CTS up while it runs; the handshake is on after open and bytes flow.
  Send(2, "x");
  EXPECT_EQ(ReadUntil(2, "x", 5), "x");
  EXPECT_TRUE(platform::SerialLines(2).cts);
  EXPECT_TRUE(Dcd(2));
}

}  // namespace
}  // namespace serial_test
