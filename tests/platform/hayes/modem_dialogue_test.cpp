// The built-in modem's command state on the simulated clock.
#include <fstream>

#include "platform/hayes/demo_service.h"
#include "platform/hayes/hayes_modem.h"
#include "tests/platform/com/serial_fixture.h"

namespace serial_test {
namespace {

class ModemDialogue : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    PowerOn();
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(SetParam(1, 1, 5), 0);  // 2400 bit/s
  }
  void WritePhonebook(const std::string& text) {
    std::ofstream(home_ / "VIDEOTEX" / "PHONEBOOK.TXT") << text;
  }
};

TEST_F(ModemDialogue, EchoVerboseNumericAndQuiet) {
  EXPECT_EQ(Command(1, "AT"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATE0"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATV0"), "0\r");
  EXPECT_EQ(Command(1, "ATFOO"), "4\r");
  EXPECT_EQ(Command(1, "ATQ1V1"), "");
  EXPECT_EQ(Command(1, "AT"), "");
  EXPECT_EQ(Command(1, "ATQ0"), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATZ"), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "at"), "at\r\r\nOK\r\n");  // ATZ brought the echo back
}

TEST_F(ModemDialogue, IdentificationAndSpeedCommands) {
  Command(1, "ATE0");
  EXPECT_EQ(Command(1, "ATI3"), "\r\n2400\r\n\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATI0"), "\r\n2400\r\n\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATI2"), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATI9"), "\r\nERROR\r\n");
  // Every speed and link command of the modem types the program knows is accepted.
  for (const char* c : {"ATV21", "ATV22", "ATV22B", "ATV23", "ATB0", "ATB1", "ATB4", "ATB8",
                        "AT&E1", "AT&E0", "AT&C1", "AT&D2", "ATX4", "ATL2M1"})
    EXPECT_EQ(Command(1, c), "\r\nOK\r\n") << c;
  EXPECT_EQ(Command(1, "ATV24"), "\r\nERROR\r\n");
}

TEST_F(ModemDialogue, IdentificationAnswerIsAMachineSetting) {
  platform::Options().modem_ati3 = "FEMA 1200";
  Command(1, "ATE0");
  EXPECT_EQ(Command(1, "ATI3"), "\r\nFEMA 1200\r\n\r\nOK\r\n");
}

TEST_F(ModemDialogue, SRegisters) {
  Command(1, "ATE0");
  EXPECT_EQ(Command(1, "ATS7?"), "\r\n050\r\n\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATS7=30S0=1"), "\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATS7?S0?"), "\r\n030\r\n\r\n001\r\n\r\nOK\r\n");
  EXPECT_EQ(Command(1, "ATS12=256"), "\r\nERROR\r\n");
  EXPECT_EQ(Command(1, "ATS99=1"), "\r\nERROR\r\n");
  EXPECT_EQ(Command(1, "ATZE0"), "\r\nOK\r\n");  // Z ends the line: E0 is not read
  EXPECT_EQ(Command(1, "ATS7?"), "ATS7?\r\r\n050\r\n\r\nOK\r\n");
}

TEST_F(ModemDialogue, LongCommandLineIsAnError) {
  Command(1, "ATE0");
  EXPECT_EQ(Command(1, "AT" + std::string(60, 'E')), "\r\nERROR\r\n");
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

TEST_F(ModemDialogue, CommandsWorkAtEverySpeed) {
  for (uint8_t idx : {2, 4, 5, 7}) {  // 300, 1200, 2400, 9600
    ASSERT_EQ(SetParam(1, 1, idx), 0);
    EXPECT_EQ(Command(1, "AT", 1.0), "AT\r\r\nOK\r\n") << int(idx);
  }
}

TEST_F(ModemDialogue, PacedCommandsTakeLineTime) {
  Close(1);
  platform::StopSerial();
  platform::Options().pace_line = true;
  PowerOn();
  ASSERT_EQ(Open(1), 0);
  ASSERT_EQ(SetParam(1, 1, 2), 0);  // 300 bit/s: 30 characters a second
  uint64_t t0 = platform::NowMicros();
  std::string r = ReadUntil(1, "OK\r\n", 5);
  EXPECT_EQ(r, "");
  Send(1, "AT\r");
  r = ReadUntil(1, "OK\r\n", 5);
  EXPECT_EQ(r, "AT\r\r\nOK\r\n");
  double took = double(platform::NowMicros() - t0) / 1e6;
  // Nine characters back at 300 bit/s (the echo overlaps the sending), after 5 s of waiting.
  EXPECT_GT(took, 5.0 + 9 / 30.0);
  EXPECT_LT(took, 5.0 + 14 / 30.0);
}

TEST_F(ModemDialogue, DemoCallEscapeOnlineAndHangUp) {
  WritePhonebook("123  demo:echo  # the demo host's loop-back\n");
  Command(1, "ATE0");
  Send(1, "ATD P1,23\r");
  std::string r = ReadUntil(1, "CONNECT 2400\r\n", 20);
  EXPECT_NE(r.find("\r\nCONNECT 2400\r\n"), std::string::npos) << r;
  EXPECT_TRUE(Dcd(1));
  Send(1, "hello");
  EXPECT_EQ(ReadFor(1, 0.5), "hello");
  // +++ without the guard time before it is data.
  Send(1, "+++");
  EXPECT_EQ(ReadFor(1, 2), "+++");
  // With a second of silence on both sides it is the escape.
  ReadFor(1, 1.2);
  Send(1, "+++");
  EXPECT_EQ(ReadFor(1, 0.5), "+++");  // the demo echoes them; the modem says nothing yet
  EXPECT_EQ(ReadFor(1, 1.0), "\r\nOK\r\n");
  EXPECT_TRUE(Dcd(1));  // still on line, in command state
  EXPECT_EQ(Command(1, "ATO"), "\r\nCONNECT 2400\r\n");
  Send(1, "x");
  EXPECT_EQ(ReadFor(1, 0.5), "x");
  ReadFor(1, 1.2);
  Send(1, "+++");
  ReadFor(1, 1.5);
  EXPECT_EQ(Command(1, "ATH"), "\r\nOK\r\n");
  EXPECT_FALSE(Dcd(1));
  EXPECT_EQ(Command(1, "ATO"), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemDialogue, UnknownNumberAndKeyDuringDialling) {
  WritePhonebook("");
  Command(1, "ATE0");
  Send(1, "ATDT999\r");
  std::string r = ReadUntil(1, "NO CARRIER", 60);
  EXPECT_NE(r.find("NO CARRIER"), std::string::npos);
  // A character during dialling abandons the call.
  WritePhonebook("123 demo\n");
  Send(1, "ATDP123\r");
  ReadFor(1, 0.5);
  Send(1, "\r");
  EXPECT_EQ(ReadFor(1, 0.5), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(Dcd(1));
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

TEST_F(ModemDialogue, DtrDropHangsUpWithAndD2) {
  WritePhonebook("123 demo\n");
  Command(1, "ATE0&D2");
  Send(1, "ATDT123\r");
  ASSERT_NE(ReadUntil(1, "CONNECT", 20).find("CONNECT"), std::string::npos);
  EXPECT_TRUE(Dcd(1));
  Close(1);  // DTR, RTS and OUT2 drop
  EXPECT_FALSE(platform::SerialLines(1).dtr);
  platform::Poll();
  EXPECT_FALSE(Dcd(1));
  ASSERT_EQ(Open(1), 0);
  EXPECT_EQ(Command(1, "AT"), "\r\nOK\r\n");
}

TEST_F(ModemDialogue, DtrDropIsIgnoredWithAndD0AndKeepDtrAfterClose) {
  WritePhonebook("123 demo\n");
  Command(1, "ATE0&D0");
  Send(1, "ATDT123\r");
  ASSERT_NE(ReadUntil(1, "CONNECT", 20).find("CONNECT"), std::string::npos);
  Close(1);
  platform::Poll();
  EXPECT_TRUE(Dcd(1));
  ASSERT_EQ(Open(1), 0);
  Command(1, "AT&D2");  // on line: data to the demo host, not a command
  ASSERT_EQ(SetParam(1, 15, 1), 0);
  Close(1);
  EXPECT_TRUE(platform::SerialLines(1).dtr);
  EXPECT_FALSE(platform::SerialLines(1).rts);
  platform::Poll();
  EXPECT_TRUE(Dcd(1));
}

TEST_F(ModemDialogue, DcdAlwaysOnWithAndC0) {
  EXPECT_FALSE(Dcd(1));
  Command(1, "AT&C0");
  platform::Poll();
  EXPECT_TRUE(Dcd(1));
  Command(1, "AT&C1");
  platform::Poll();
  EXPECT_FALSE(Dcd(1));
}

}  // namespace
}  // namespace serial_test
