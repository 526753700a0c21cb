// The console library and the ANSI driver of standard output.
#include "tests/platform/fixture.h"
#include "platform/video/console_internal.h"
#include "platform/video/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"

namespace {

using testing_support::MachineTest;
namespace crt = platform::crt;

// These tests call the console library, the keyboard buffer and the ANSI output driver, and check
// the outcome in the machine's own memory. Characters and attributes are read from the 80-column
// text page at B800h, the cursor and video mode from the BIOS data area at segment 40h. The
// helpers count columns and rows from 0 while the console calls count from 1, so window corner
// (11, 6) is Cell(10, 5).
uint16_t Cell(int col, int row) {
  return platform::Read16(0xB800, uint16_t((row * 80 + col) * 2));
}
std::string Row(int row, int from, int len) {
  std::string s;
  for (int c = from; c < from + len; ++c) s += char(Cell(c, row) & 0xFF);
  return s;
}
int CursorCol() {
  return platform::Read16(0x40, platform::bda::kCursorPos) & 0xFF;
}
int CursorRow() {
  return platform::Read16(0x40, platform::bda::kCursorPos) >> 8;
}

class Console : public MachineTest {};

TEST_F(Console, WindowWritesWrapsAndScrollsInsideIt) {
  crt::Window(11, 6, 15, 8);  // 5 columns, 3 rows
  crt::SetTextAttr(0x1E);
  crt::ClrScr();
  EXPECT_EQ(Cell(10, 5), 0x1E20);
  EXPECT_EQ(Cell(15, 5), 0x0720);   // outside
  crt::Write("abcdefgh\r\nij\b*");  // wraps after e, CR LF, backspace overwrites j
  EXPECT_EQ(Row(5, 10, 5), "abcde");
  EXPECT_EQ(Row(6, 10, 5), "fgh  ");
  EXPECT_EQ(Row(7, 10, 5), "i*   ");
  EXPECT_EQ(crt::WhereX(), 3);
  EXPECT_EQ(crt::WhereY(), 3);
  crt::WriteLn();  // at the bottom: the window scrolls, the rest of the screen does not
  EXPECT_EQ(Row(5, 10, 5), "fgh  ");
  EXPECT_EQ(Row(7, 10, 5), "     ");
  EXPECT_EQ(Cell(10, 7), 0x1E20);
  EXPECT_EQ(crt::WhereY(), 3);
  crt::GotoXY(2, 1);
  crt::ClrEol();
  EXPECT_EQ(Row(5, 10, 5), "f    ");
  crt::GotoXY(9, 1);  // outside the window: ignored
  EXPECT_EQ(crt::WhereX(), 2);
}

TEST_F(Console, AttributesFollowTheConsoleRules) {
  crt::SetTextAttr(0x07);
  crt::TextColor(14);
  crt::TextBackground(1);
  EXPECT_EQ(crt::TextAttr(), 0x1E);
  // Adding 128 asks for blinking, bit 7: background 10h, colour 4 and 80h make 94h.
  crt::TextColor(4 + 128);
  EXPECT_EQ(crt::TextAttr(), 0x94);
  crt::LowVideo();
  // High intensity is bit 3, so 94h becomes 9Ch.
  crt::HighVideo();
  EXPECT_EQ(crt::TextAttr(), 0x9C);
  crt::NormVideo();
  EXPECT_EQ(crt::TextAttr(), 0x07);
  EXPECT_EQ(crt::LastMode(), crt::kCO80);
  crt::TextMode(crt::kMono);
  EXPECT_EQ(crt::LastMode(), crt::kMono);
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode), 7);
}

TEST_F(Console, ExtendedKeysReadAsZeroThenScanCode) {
  // A key is one word with the scan code above the character. 3B00h has no character and takes two
  // reads; 1E61h gives 'a' in one.
  platform::PushKey(0x3B00);
  platform::PushKey(0x1E61);
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 0x3B);
  EXPECT_EQ(crt::ReadKey(), 'a');
  EXPECT_FALSE(crt::KeyPressed());
}

TEST_F(Console, SoundGoesToTheSpeaker) {
  crt::Sound(400);
  EXPECT_EQ(platform::internal::SpeakerFrequency(), 400u);
  crt::NoSound();
  EXPECT_EQ(platform::internal::SpeakerFrequency(), 0u);
}

TEST_F(Console, AnsiDriverMovesErasesAndColours) {
  using platform::dos::WriteStdout;
  // The moves build on each other, each starting where the last one ended. A missing number counts
  // as 1, and moves past an edge stop there: 20 left from column 12 gives 0.
  struct Case {
    const char* out;
    int col, row;
  } moves[] = {
      {"\x1b[5;10H", 9, 4},    {"\x1b[2A", 9, 2},
      {"\x1b[B", 9, 3},        {"\x1b[3C", 12, 3},
      {"\x1b[20D", 0, 3},      {"\x1b[f", 0, 0},
      {"\x1b[99;99f", 79, 24}, {"\x1b[s\x1b[H\x1b[u", 79, 24},
  };
  for (const auto& m : moves) {
    WriteStdout(m.out);
    // The + 1 skips the escape byte, so the failure message does not send a control sequence to
    // the terminal.
    EXPECT_EQ(CursorCol(), m.col) << m.out + 1;
    EXPECT_EQ(CursorRow(), m.row) << m.out + 1;
  }
  WriteStdout("\x1b[2J");
  EXPECT_EQ(CursorCol(), 0);
  // ANSI and attribute colours are numbered differently: 33 is 6, plus 8 for bold, and 44 is
  // background 1, giving 1Eh. Red, 31, is 4, and with blinking 84h.
  WriteStdout("\x1b[1;33;44mHi\x1b[0m!\x1b[7mR\x1b[0;5;31mB");
  EXPECT_EQ(Cell(0, 0), 0x1E00 | 'H');
  EXPECT_EQ(Cell(1, 0), 0x1E00 | 'i');
  EXPECT_EQ(Cell(2, 0), 0x0700 | '!');
  EXPECT_EQ(Cell(3, 0), 0x7000 | 'R');
  EXPECT_EQ(Cell(4, 0), 0x8400 | 'B');
  WriteStdout("\x1b[0m\x1b[1;3H\x1b[K");  // erase to the end of the line
  EXPECT_EQ(Row(0, 0, 5), "Hi   ");
  WriteStdout("\x1b[2;1Hxyz\x1b[2;2H\x1b[1K");  // erase from the start of the line
  EXPECT_EQ(Row(1, 0, 3), "  z");
  // A sequence split over two writes, and text on the last row scrolls the screen.
  WriteStdout("\x1b[25;1HA\x1b[");
  // The driver must remember the open sequence between calls; otherwise "0m" would appear between
  // A and B.
  WriteStdout("0mB\r\nC");
  EXPECT_EQ(Row(23, 0, 2), "AB");
  EXPECT_EQ(Row(24, 0, 1), "C");
}

TEST_F(Console, AnsiDeviceStatusReportAnswersThroughTheKeyboard) {
  // The report comes back as key presses, with row and column counted from 1.
  platform::dos::WriteStdout("\x1b[12;34H\x1b[6n");
  std::string answer;
  while (platform::KeyBufferCount() > 0) answer += char(platform::TakeKey() & 0xFF);
  EXPECT_EQ(answer, "\x1b[12;34R");
}

TEST_F(Console, ClosedStandardOutputWritesNothing) {
  platform::dos::CloseStdout();
  platform::dos::WriteStdout("x");
  EXPECT_EQ(Cell(0, 0), 0x0720);
}

}  // namespace
