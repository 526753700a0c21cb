// The ASCII/ANSI terminal against a service on a pseudo-terminal: what the escape parser and
// the sequences do to the text screen, the identification answer, keyboard lock, insert mode,
// repeat, the chat layout, the in-band switch, and capture to .ANS files.
#include <sys/stat.h>

#include <fstream>

#include "tests/ansi/ansi_fixture.h"

namespace ansi_test {
namespace {

using ansi::ansi_state;
using serial::line;

class Terminal : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    StartTerminal();
  }
  // F1 with a name typed into the field; the keys in `more` follow (the overwrite question).
  void StartCapture(const std::string& name, std::vector<uint16_t> more = {}) {
    std::vector<uint16_t> k{FKey(1)};
    for (char c : name) k.push_back(Key(uint8_t(c)));
    k.push_back(testing_support::EnterKey());
    k.insert(k.end(), more.begin(), more.end());
    Type(k);
    KeyStep();
  }
};

// Rows 5-24 hold their row number before each case, so scrolls and clears can be seen.
void FillRows() {
  for (int r = 1; r <= 24; ++r) {
    std::string t = "row" + std::to_string(r);
    for (int c = 1; c <= 80; ++c)
      platform::Write8(0xB800, uint16_t((r - 1) * 160 + (c - 1) * 2),
                       c <= int(t.size()) ? uint8_t(t[size_t(c - 1)]) : '.');
  }
}

TEST_F(Terminal, SequencesOnTheTextScreen) {
  struct Case {
    const char* name;
    int col, row;           // main cursor before
    std::string bytes;      // from the service
    int want_col, want_row;  // cursor after
    std::vector<std::pair<int, std::string>> rows;  // row: text (dots trimmed by the check)
  } cases[] = {
      {"2J clears the window, cursor home", 10, 10, "\x1b[2J", 1, 1, {{1, ""}, {24, ""}}},
      {"form feed clears the window", 10, 10, "\x0c", 1, 1, {{10, ""}}},
      {"3L on row 10 scrolls 10-24 down three", 5, 10, "\x1b[3L", 1, 10,
       {{9, "row9"}, {10, ""}, {12, ""}, {13, "row10"}, {24, "row21"}}},
      {"L without a count does nothing", 5, 10, "\x1b[L", 5, 10, {{10, "row10"}, {13, "row13"}}},
      {"2M on row 20 scrolls 20-24 up two", 3, 20, "\x1b[2M", 1, 20,
       {{19, "row19"}, {20, "row22"}, {22, "row24"}, {23, ""}, {24, ""}}},
      {"a count past the region clears it", 3, 20, "\x1b[255M", 1, 20,
       {{19, "row19"}, {20, ""}, {24, ""}}},
      {"count taken modulo 256: 256L is no count", 3, 20, "\x1b[256L", 3, 20, {{20, "row20"}}},
      {"K clears to the end of the row", 3, 5, "\x1b[K", 3, 5, {{5, "ro"}, {6, "row6"}}},
      {"1K clears up to the cursor", 3, 5, "\x1b[1K", 3, 5, {{5, "   5"}}},
      {"2K clears the row, cursor to column 1", 3, 5, "\x1b[2K", 1, 5, {{5, ""}}},
      {"J clears from the cursor down", 3, 5, "\x1b[J", 3, 5, {{4, "row4"}, {5, "ro"}, {24, ""}}},
      {"1J clears up to the cursor", 3, 5, "\x1b[1J", 3, 5, {{1, ""}, {4, ""}, {5, "   5"}, {6, "row6"}}},
      {"2P deletes two cells", 1, 7, "\x1b[2P", 1, 7, {{7, "w7"}}},
      {"P past the row end clears to the end", 3, 7, "\x1b[200P", 3, 7, {{7, "ro"}}},
      {"5@ then x shows five x", 1, 3, "\x1b[5@x", 6, 3, {{3, "xxxxx"}}},
      {"300@ is 44 (modulo 256)", 1, 3, "\x1b[300@x", 45, 3, {{3, std::string(44, 'x')}}},
      {"ESC Z is written unchanged", 1, 3, "\x1bZ", 3, 3, {{3, "\x1bZw3"}}},
      {"ESC 7 and ESC 8 save and restore", 4, 4, "\x1b" "7\x1b[20;30H\x1b" "8!", 5, 4, {{4, "row!"}}},
      {"ESC M on row 1 scrolls rows 1-24 down", 1, 1, "\x1bM", 1, 1, {{1, ""}, {2, "row1"}, {24, "row23"}}},
      {"ESC E is a new line", 5, 5, "\x1b" "E", 1, 6, {{5, "row5"}}},
      {"a cursor position off the screen stays on it", 1, 1, "\x1b[999;999H", 80, 24, {{1, "row2"}}},
      {"H then text lands there", 1, 1, "\x1b[5;10HHi", 12, 5, {{5, "row5.....Hi"}}},
      {"chained sequences: colour, position, clear", 1, 1, "\x1b[1;33m\x1b[2;2H\x1b[K*", 3, 2, {{2, "r*"}}},
      {"sequence longer than 50 bytes is written as it came", 1, 2,
       "\x1b[" + std::string(60, '1') + "z", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillRows();
    SetMainCursor(c.col, c.row);
    Show(c.bytes);
    if (c.want_col) {
      EXPECT_EQ(CursorAt(), std::make_pair(c.want_col, c.want_row));
    }
    for (const auto& [row, text] : c.rows) {
      std::string got = Row(row);
      while (!got.empty() && got.back() == '.') got.pop_back();
      std::string want = text;
      EXPECT_EQ(got, want) << "row " << row;
    }
    EXPECT_EQ(Row(25), "");  // the status row is never written by the service
    Show("\x1b[0m");
  }
}

TEST_F(Terminal, ColoursGoToTheConsoleDriver) {
  SetMainCursor(1, 1);
  Show("\x1b[0;37;40mA\x1b[1;33;44mB\x1b[0mC");
  EXPECT_EQ(Row(1), "ABC");
  EXPECT_EQ(Attr(1, 1), 0x07);
  EXPECT_EQ(Attr(2, 1), 0x1E);
  EXPECT_EQ(Attr(3, 1), 0x07);
}

TEST_F(Terminal, KeyReassignmentIsDropped) {
  // Chained with ";" onto a colour, a "p" sequence would otherwise reach the console driver.
  SetMainCursor(1, 1);
  Show("\x1b[1m;0;68;13pA\x1b[65;66pB");
  EXPECT_EQ(Row(1), "AB");
  EXPECT_EQ(Attr(1, 1), 0x07);  // the bold of the dropped text never took effect
}

TEST_F(Terminal, InsertModeShiftsTheRow) {
  PutRow(1, "WXYZ");
  SetMainCursor(2, 1);
  Show("\x1b[4hAB");
  EXPECT_EQ(Row(1), "WABXYZ");
  Show("\x1b[4lC");
  EXPECT_EQ(Row(1), "WABCYZ");
}

TEST_F(Terminal, LongTextStaysInRowsOneTo24) {
  SetMainCursor(1, 1);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += std::string(200, 'w');  // wraps at column 80
  text += "\x1b[30@";            // a repeat count pending...
  text += "r";                   // ...on row 24 scrolls as it goes
  Show(text);
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Row(24), std::string(40, 'w') + std::string(30, 'r'));
  EXPECT_EQ(CursorAt().second, 24);
}

TEST_F(Terminal, EscapeWindowOfTwoSeconds) {
  // ESC [ and then nothing for longer than two seconds: the sequence is dropped, what comes
  // later is text.
  SetMainCursor(1, 1);
  PutRow(1, "");
  Host("\x1b[");
  ansi::AnsiReceive();  // ESC: the parser waits out its window
  Show("2J!");
  EXPECT_EQ(Row(1), "2J!");
}

TEST_F(Terminal, IdentificationAnswer) {
  Sent();
  Show("\x1f @");
  EXPECT_EQ(Sent(), std::string("\x1f\x20\x61\x62\x7e\x7e\x40"));
  // Something else after US is shown, and nothing is sent.
  SetMainCursor(1, 2);
  Show("\x1f x");
  EXPECT_EQ(Row(2), "\x1f x");
  EXPECT_EQ(Sent(), "");
}

TEST_F(Terminal, KeyboardLockStopsTypingButNotFunctionKeys) {
  ansi_state.LocalEcho = true;
  Show("\x1b[2h");
  EXPECT_TRUE(ansi_state.KeyboardLock);
  SetMainCursor(1, 1);
  PutRow(1, "");
  Sent();
  for (uint16_t k : {Key('a'), testing_support::EnterKey(), Key(12)}) {
    platform::PushKey(k);
    ansi::AnsiKeyboard();
  }
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Row(1), "");
  platform::PushKey(FKey(2));  // F2: local echo off
  ansi::AnsiKeyboard();
  EXPECT_FALSE(ansi_state.LocalEcho);
  Show("\x1b[2l");
  EXPECT_FALSE(ansi_state.KeyboardLock);
  platform::PushKey(Key('b'));
  platform::PushKey(testing_support::EnterKey());
  ansi::AnsiKeyboard();
  ansi::AnsiKeyboard();
  EXPECT_EQ(Sent(), "b\r");
}

TEST_F(Terminal, AddLineFeedAndEcho) {
  ansi_state.LocalEcho = true;
  ansi_state.AddLineFeed = true;
  SetMainCursor(1, 1);
  PutRow(1, "");
  Sent();
  platform::PushKey(Key('h'));
  platform::PushKey(testing_support::EnterKey());
  platform::PushKey(Key('i'));
  for (int i = 0; i < 3; ++i) ansi::AnsiKeyboard();
  EXPECT_EQ(Sent(), "h\r\ni");
  EXPECT_EQ(Row(1), "h");
  EXPECT_EQ(Row(2), "i");
}

TEST_F(Terminal, ChatLayoutKeepsBothSidesInTheirRows) {
  platform::PushKey(FKey(4));
  ansi::AnsiKeyboard();
  ASSERT_TRUE(ansi_state.ChatLayout);
  EXPECT_TRUE(ansi_state.LocalEcho);
  EXPECT_TRUE(ansi_state.AddLineFeed);
  EXPECT_EQ(Row(12), std::string(80, '-'));
  std::string service;
  for (int i = 0; i < 30; ++i) service += "service " + std::to_string(i) + "\r\n";
  service += "\x1b[1;1Hat the top?";  // a position outside the remote window is kept in it
  Show(service);
  std::vector<uint16_t> typed;
  for (int i = 0; i < 20; ++i) {
    for (char ch : "me " + std::to_string(i)) typed.push_back(Key(uint8_t(ch)));
    typed.push_back(testing_support::EnterKey());
  }
  Type(typed, 0.05);
  for (size_t i = 0; i < typed.size(); ++i) KeyStep();
  for (int r = 1; r <= 11; ++r) EXPECT_EQ(Row(r).rfind("me ", 0) == 0 || Row(r).empty(), true) << r;
  EXPECT_EQ(Row(10), "me 19");
  EXPECT_EQ(Row(12), std::string(80, '-'));
  EXPECT_EQ(Row(13), "at the top?");  // over "service 19"
  for (int r = 14; r <= 23; ++r) EXPECT_EQ(Row(r).rfind("service ", 0), 0u) << r;
  EXPECT_EQ(Row(23), "service 29");
  EXPECT_EQ(Row(25), "");
  platform::PushKey(FKey(4));
  ansi::AnsiKeyboard();
  EXPECT_FALSE(ansi_state.ChatLayout);
  EXPECT_EQ(Row(12), "");
}

TEST_F(Terminal, InBandSwitchKeepsTheDialectTheHostChose) {
  struct Case {
    std::string bytes;
    uint8_t mode;
    bool switched;
  } cases[] = {
      {"\x1b%\"b@", videotex::kModePrestel, true},
      {"\x1b%\"a@", videotex::kModeTeletel, true},  // stays Télétel
  };
  for (const Case& c : cases) {
    videotex::terminal.TerminalMode = videotex::kModeAnsi;
    Host("hello" + c.bytes);
    ansi::AnsiTerminal();
    EXPECT_EQ(videotex::terminal.TerminalMode, c.mode);
    EXPECT_EQ(videotex::terminal.ModeSwitched, c.switched);
  }
  // Ctrl-F2 asks for the Prestel terminal.
  videotex::terminal.TerminalMode = videotex::kModeAnsi;
  platform::PushKey(CtrlFKey(2));
  ansi::AnsiTerminal();
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModePrestel);
  EXPECT_TRUE(videotex::terminal.ModeSwitched);
  // F7 leaves without a switch.
  videotex::terminal.TerminalMode = videotex::kModeAnsi;
  platform::PushKey(FKey(7));
  ansi::AnsiTerminal();
  EXPECT_EQ(videotex::terminal.TerminalMode, videotex::kModeAnsi);
  EXPECT_FALSE(videotex::terminal.ModeSwitched);
}


TEST_F(Terminal, CaptureWritesPageMarksAndFilteredEcho) {
  StartCapture("session");
  ASSERT_TRUE(line.CaptureActive);
  EXPECT_EQ(ansi_state.CaptureName, "SESSION");
  Show("hello\x0c\x1b[2J\x1b[1;1H\x1b[J-\x1a");
  ansi_state.LocalEcho = true;
  platform::PushKey(Key('k'));
  platform::PushKey(FKey(5));    // a function key: not written
  platform::PushKey(Key(0x1a));  // Ctrl-Z: not written
  platform::PushKey(Key(12));    // Ctrl-L: NUL then form feed
  for (int i = 0; i < 4; ++i) ansi::AnsiKeyboard();
  platform::PushKey(FKey(1));  // capture off
  ansi::AnsiKeyboard();
  EXPECT_FALSE(line.CaptureActive);
  // The marks follow the byte the parser read after the sequence (the next ESC, or the
  // character after it); a form feed gets its NUL before it; Ctrl-Z is not kept.
  const std::string want = std::string("hello\0\x0c\x1b[2J\x1b\0\0[1;1H\x1b[J-\0", 24) +
                           std::string("k\0\x0c", 3);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/SESSION.ANS"), want);
}

TEST_F(Terminal, CaptureAsksBeforeReplacingAFile) {
  WriteHostFile("VIDEOTEX/KEEP.ANS", "precious");
  // Esc at the question: the name is asked again, and Esc there gives up.
  StartCapture("keep", {testing_support::EscKey(), testing_support::EscKey()});
  EXPECT_FALSE(line.CaptureActive);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/KEEP.ANS"), "precious");
  // N likewise.
  StartCapture("keep", {Key('N'), testing_support::EscKey()});
  EXPECT_FALSE(line.CaptureActive);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/KEEP.ANS"), "precious");
  // Y replaces it.
  StartCapture("keep", {Key('y')});
  EXPECT_TRUE(line.CaptureActive);
  platform::PushKey(FKey(1));
  ansi::AnsiKeyboard();
  EXPECT_EQ(ReadHostFile("VIDEOTEX/KEEP.ANS"), "");
}

TEST_F(Terminal, CaptureWriteErrorStopsTheCaptureNotTheCall) {
  fs::create_symlink("/dev/full", home_ / "VIDEOTEX" / "FULL.ANS");
  StartCapture("full", {testing_support::EnterKey()});  // Enter: replace
  ASSERT_TRUE(line.CaptureActive);
  SetMainCursor(1, 1);
  PutRow(1, "");
  Show("text goes on");
  EXPECT_FALSE(line.CaptureActive);
  EXPECT_NE(Row(25).find("FULL.ANS cannot be written"), std::string::npos) << Row(25);
  EXPECT_EQ(Row(1), "text goes on");
  EXPECT_TRUE(serial::CarrierDetect(1));
}

TEST_F(Terminal, ReplayOfACaptureStopsAtPageMarksAndAtCtrlZ) {
  // A capture with a page mark, then an art file's end-of-file mark and its SAUCE record.
  WriteHostFile("VIDEOTEX/PAGES.ANS",
                std::string("first page\0\x0csecond page\x1aSAUCE00 not shown", 40));
  line.ReplayFile = platform::dos::Open("C:\\VIDEOTEX\\PAGES.ANS", platform::dos::Mode::Read);
  ASSERT_GE(line.ReplayFile, 0);
  line.ReplayOn = true;
  keys_.At(Seconds() + 5, testing_support::EnterKey());   // past the page mark
  keys_.At(Seconds() + 10, testing_support::EnterKey());  // at the end of the file
  ansi::AnsiTerminal();
  platform::dos::Close(line.ReplayFile);
  EXPECT_FALSE(line.ReplayOn);
  EXPECT_EQ(Row(1), "second page");
  EXPECT_FALSE(videotex::terminal.ModeSwitched);
}

}  // namespace
}  // namespace ansi_test
