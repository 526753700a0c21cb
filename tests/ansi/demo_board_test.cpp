// The demo host's ANSI side (number 2000) through the built-in modem and the ASCII/ANSI
// terminal: its menu and art in colour, KOLVANE.TXT downloaded by XMODEM, an upload, the chat
// echo, and the in-band switch to the Prestel side.
#include "tests/ansi/ansi_fixture.h"

namespace ansi_test {
namespace {

using ansi::TransferResult;

class DemoBoard : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    WriteHostFile("VIDEOTEX/PHONEBOOK.TXT", "2000 demo:ansi\n");
    StartTerminal("modem");
    DialBuiltInModem("2000");
    platform::crt::ClrScr();
    SetMainCursor(1, 1);
    ReceiveAll();
  }
  void Key(char c) {
    serial::LineSend(uint8_t(c), 1);
    ReceiveAll();
  }
  bool OnScreen(const std::string& text) {
    for (int r = 1; r <= 24; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DemoBoard, MenuArtTransfersChatAndSwitch) {
  EXPECT_NE(Row(3).find("kolvane demo board"), std::string::npos) << Row(3);
  EXPECT_EQ(Attr(6, 3), 0x1E);  // yellow on blue
  EXPECT_EQ(Char(1, 2), 0xDA);  // the frame's corner in code page 437

  Key('1');
  EXPECT_TRUE(OnScreen("a terminal for viewdata"));
  Key(' ');
  EXPECT_TRUE(OnScreen("Your choice:"));

  // Download: the board sends KOLVANE.TXT, the terminal receives it.
  Key('2');
  EXPECT_TRUE(OnScreen("Start your XMODEM receive now"));
  ansi::XmodemLineSetUp();
  EXPECT_EQ(ansi::XmodemReceive("KOLVANE.TXT", {}), TransferResult::Done) << ansi::transfer.failure;
  const std::string got = ReadHostFile("VIDEOTEX/KOLVANE.TXT");
  EXPECT_EQ(got.rfind("KOLVANE.TXT - a file from the kolvane demo board\r\n", 0), 0u) << got;
  EXPECT_EQ(got.size() % 128, 0u);
  ReceiveAll();
  EXPECT_TRUE(OnScreen("Download complete: KOLVANE.TXT."));

  // Upload: the board takes a file and says how much came.
  Key(' ');
  Key('3');
  WriteHostFile("VIDEOTEX/UP.BIN", std::string(300, 'u'));
  EXPECT_EQ(ansi::XmodemSend("UP.BIN", {}), TransferResult::Done) << ansi::transfer.failure;
  ReceiveAll();
  EXPECT_TRUE(OnScreen("Upload complete: 384 bytes in 3 blocks"));

  // Chat: each line comes back.
  Key(' ');
  Key('4');
  for (char c : std::string("hello board\r")) Key(c);
  EXPECT_TRUE(OnScreen("board: hello board"));
  Key('.');
  Key('\r');
  EXPECT_TRUE(OnScreen("Your choice:"));

  // The switch to the Prestel side: ESC % D b @ leaves the ASCII/ANSI terminal for Prestel.
  serial::LineSend('5', 1);
  ansi::AnsiTerminal();
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModePrestel);
  EXPECT_TRUE(videotex::terminal.ModeSwitched);
}

}  // namespace
}  // namespace ansi_test
