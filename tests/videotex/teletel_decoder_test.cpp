// The Télétel decoder byte by byte: what it stores, where the cursor goes, what it answers.
#include <algorithm>

#include "display/pen_stack.h"
#include "platform/machine/memory.h"
#include "teletel_fixture.h"
#include "videotex/prestel_decoder.h"

namespace videotex::testing {
namespace {

namespace tattr = display::tattr;

using TeletelDecoder = TeletelTest;

TEST_F(TeletelDecoder, TextIsStoredWithThePenAndTheCursorMovesOn) {
  Feed(Esc('A') + "Ab" + Esc('D') + "c");
  EXPECT_EQ(Row(1, 1, 4), "Abc.");
  EXPECT_EQ(Fg(1, 1), kRed);
  EXPECT_EQ(Fg(3, 1), kBlue);
  EXPECT_EQ(Bg(1, 1), kBlack);
  EXPECT_EQ(At().col, 4);
  EXPECT_EQ(At().row, 1);
  // 7/15 is a space; a byte with its parity bit set stands for the byte without it.
  Feed(std::string("\x7f") + char(0xC1));
  EXPECT_EQ(Row(1, 1, 6), "Abc A.");
}

TEST_F(TeletelDecoder, ZoneBackgroundWaitsForASpace) {
  // The background colour changes nothing until a space delimits the zone.
  Feed(Esc('Q') + "ab" + " cd" + Esc('T') + " ef");
  EXPECT_EQ(Row(1, 1, 9), "ab cd ef.");
  EXPECT_EQ(Bg(1, 1), kBlack);
  EXPECT_EQ(Bg(2, 1), kBlack);
  for (int c = 3; c <= 5; ++c) EXPECT_EQ(Bg(c, 1), kRed) << c;
  for (int c = 6; c <= 8; ++c) EXPECT_EQ(Bg(c, 1), kBlue) << c;
  EXPECT_TRUE(Has(3, 1, tattr::kSpaceDelimiter | tattr::kDelimiter));
  EXPECT_FALSE(Has(4, 1, tattr::kDelimiter));
  // The zone ends with the row.
  Feed(At(2, 1) + Esc('R') + " x\r\ny");
  EXPECT_EQ(Bg(2, 2), kGreen);
  EXPECT_EQ(Bg(1, 3), kBlack);
}

TEST_F(TeletelDecoder, ADelimiterWrittenBeforeTextRecoloursItsZone) {
  Feed("abc def");
  Feed("\r" + Esc('U') + " ");  // a magenta zone over column 1
  EXPECT_EQ(Row(1, 1, 7), " bc def");
  EXPECT_EQ(Bg(2, 1), kMagenta);
  EXPECT_EQ(Bg(3, 1), kMagenta);
  EXPECT_EQ(Bg(4, 1), kMagenta);  // the space at column 4 is no delimiter: the zone goes on ...
  EXPECT_EQ(Bg(7, 1), kMagenta);
  EXPECT_EQ(Bg(8, 1), kBlack);
  // ... until a delimiter: overwriting the delimiter gives the cells back to the zone left.
  Feed(At(1, 4) + Esc('Q') + " ");
  EXPECT_EQ(Bg(5, 1), kRed);
  Feed(At(1, 1) + "Z");
  EXPECT_EQ(Bg(2, 1), kBlack);
}

TEST_F(TeletelDecoder, MosaicBackgroundAppliesAtOnceAndCarriesIntoText) {
  Feed("\x0e" + Esc('Q') + "\x7f" + "\x5f" + "\x0f" + "ok");
  EXPECT_EQ(Bg(1, 1), kRed);
  EXPECT_TRUE(Has(1, 1, tattr::kMosaic | tattr::kDelimiter));
  EXPECT_EQ(page.Char(2, 1), 0x7F);  // 5/15 is the full block
  // Text after a mosaic takes the mosaic's background.
  EXPECT_EQ(Row(1, 3, 4), "ok");
  EXPECT_EQ(Bg(3, 1), kRed);
  EXPECT_FALSE(Has(3, 1, tattr::kMosaic));
  // Separated mosaics by ESC Z in mosaic mode, 4/0..5/14 stored as 6/0..7/14.
  Feed("\x0e" + Esc('Z') + "A");
  EXPECT_EQ(page.Char(5, 1), 0x61);
  EXPECT_TRUE(Has(5, 1, tattr::kSeparated));
}

struct G2Case {
  const char* name;
  std::string bytes;
  uint8_t code;
};

TEST_F(TeletelDecoder, SupplementarySetAndAccents) {
  const G2Case cases[] = {
      {"e acute",
       "\x19"
       "Be",
       4},
      {"a acute stays a",
       "\x19"
       "Ba",
       'a'},
      {"a grave",
       "\x19"
       "Aa",
       1},
      {"u grave",
       "\x19"
       "Au",
       12},
      {"i circumflex",
       "\x19"
       "Ci",
       8},
      {"o diaeresis", "\x19Ho", 10},
      {"c cedilla", "\x19Kc", 15},
      {"pound", "\x19#", 23},
      {"dollar", "\x19$", 36},
      {"hash", "\x19&", 35},
      {"section", "\x19'", 21},
      {"arrow left", "\x19,", 27},
      {"arrow up", "\x19-", 94},
      {"arrow right", "\x19.", 26},
      {"arrow down", "\x19/", 25},
      {"degree",
       "\x19"
       "0",
       19},
      {"plus-minus",
       "\x19"
       "1",
       20},
      {"division",
       "\x19"
       "8",
       22},
      {"OE", "\x19j", 17},
      {"oe", "\x19z", 16},
      {"sharp s", "\x19{", 18},
      {"other: space", "\x19Z", 0x20},
      {"SYN as SS2",
       "\x16"
       "Ba"
       "\x16"
       "Be",
       4},
  };
  for (const auto& c : cases) {
    StartTeletelPage();
    Feed(c.bytes);
    const int col = At().col - 1;
    EXPECT_EQ(page.Char(col, 1), c.code) << c.name;
  }
  // A control after SS2 is a control.
  StartTeletelPage();
  Feed(
      "x\x19\r"
      "y");
  EXPECT_EQ(Row(1, 1, 2), "y.");
}

TEST_F(TeletelDecoder, RepetitionRepeatsTheLastCharacter) {
  Feed("X\x12\x43");
  EXPECT_EQ(Row(1, 1, 5), "XXXX.");
  Feed("\x12\x40");  // a count of none repeats once
  EXPECT_EQ(Row(1, 1, 6), "XXXXX.");
  // In mosaic mode the mosaic is repeated, with the pen as it stands after the last escape
  // sequence.
  Feed("\r\n\x0e" + Esc('B') + "\x5f" + Esc('D') + "\x12\x42");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(page.Char(c, 2), 0x7F) << c;
  EXPECT_EQ(Fg(1, 2), kGreen);
  EXPECT_EQ(Fg(3, 2), kBlue);
  // 63 repetitions from column 30 wrap onto the next row.
  Feed(At(5, 30) + "r\x12\x7f");
  EXPECT_EQ(Row(5, 30, 40), std::string(11, 'r'));
  EXPECT_EQ(Row(6), std::string(40, 'r'));
  EXPECT_EQ(Row(7, 1, 14), std::string(13, 'r') + ".");
}

struct UsCase {
  const char* name;
  std::string bytes;
  int col, row;  // row 25: the service row
};

TEST_F(TeletelDecoder, UsPositioning) {
  const UsCase cases[] = {
      {"coded 1,1",
       "\x1f"
       "AA",
       1, 1},
      {"coded 24,40", "\x1fXh", 40, 24},
      {"coded column 0 is 1",
       "\x1f"
       "E@",
       1, 5},
      {"decimal 0 5",
       "\x1f"
       "05",
       1, 5},
      {"decimal 2 4",
       "\x1f"
       "24",
       1, 24},
      {"service row column 6", "\x1f@E", 6, 25},
      {"decimal 0 0: the service row",
       "\x1f"
       "00",
       1, 25},
      // Positions off the page are ignored: the cursor stays where it was.
      {"decimal 9 9",
       "\x1f"
       "99",
       3, 2},
      {"decimal 2 5",
       "\x1f"
       "25",
       3, 2},
      {"coded row 63",
       "\x1f\x7f"
       "A",
       3, 2},
      {"coded row 25",
       "\x1fY"
       "A",
       3, 2},
      {"coded column 63",
       "\x1f"
       "A\x7f",
       3, 2},
      {"coded column 41",
       "\x1f"
       "Ai",
       3, 2},
      {"service row column 41", "\x1f@h", 3, 2},
      {"no parameter byte",
       "\x1f"
       "A!",
       3, 2},
  };
  for (const auto& c : cases) {
    StartTeletelPage();
    Feed(
        "\x1f"
        "BC");
    Feed(c.bytes);
    EXPECT_EQ(At().col, c.col) << c.name;
    EXPECT_EQ(At().row, c.row) << c.name;
    EXPECT_EQ(teletel.InRowZero, c.row == 25) << c.name;
  }
}

TEST_F(TeletelDecoder, UsResetsTheAttributesAndAControlEndsIt) {
  Feed(Esc('A') + Esc(']') + Esc('Q') + "\x0e" + At(3, 1) + "x");
  EXPECT_EQ(Fg(1, 3), kWhite);
  EXPECT_EQ(Bg(1, 3), kBlack);
  EXPECT_FALSE(Has(1, 3, tattr::kInverse | tattr::kMosaic));
  // A control in the middle of the parameters ends the sequence and is acted on.
  Feed(
      "\x1f"
      "D\r"
      "y");
  EXPECT_EQ(At().row, 3);
  EXPECT_EQ(page.Char(1, 3), 'y');
}

TEST_F(TeletelDecoder, ServiceRowIsWrittenInRow25AndLeftWithLineFeed) {
  Feed(At(4, 10) + Esc('B') + "page");
  Feed("\x1f@A" + Esc('C') + "Hello\x18\n");
  // Stored in row 25 from column 2, the rest of the row cleared by CAN.
  EXPECT_EQ(Row(25, 1, 8), " Hello  ");
  EXPECT_EQ(Fg(2, 25), kYellow);
  EXPECT_EQ(Row(25, 8, 40), std::string(33, ' '));
  // The line feed went back to where the page was written, with its pen.
  EXPECT_FALSE(teletel.InRowZero);
  EXPECT_EQ(At().col, 14);
  EXPECT_EQ(At().row, 4);
  Feed("!");
  EXPECT_EQ(Fg(14, 4), kGreen);
  // Row 25 of the screen shows it: the pixels there are not all black.
  const auto fb = Screen();
  bool lit = false;
  for (int y = 24 * 14; y < 25 * 14 && !lit; ++y)
    for (int x = 16; x < 7 * 16; ++x) lit = lit || (fb.pixels[size_t(y * fb.width + x)] & 0xFFFFFF);
  EXPECT_TRUE(lit);
}

TEST_F(TeletelDecoder, DoubleHeightNeedsARowAbove) {
  // Refused when it arrives in row 1 or in the service row.
  Feed(Esc('M') + "a" + "\x1f@A" + Esc('M') + "b\n");
  EXPECT_FALSE(Has(1, 1, tattr::kDoubleHeight));
  EXPECT_EQ(page.Char(2, 25), 'b');
  // In row 5 the character fills row 4 too.
  Feed(At(5, 3) + Esc('M') + "T");
  EXPECT_EQ(page.Char(3, 5), 'T');
  EXPECT_EQ(page.Char(3, 4), 0);
  EXPECT_EQ(page.Attr(3, 4), page.Attr(3, 5));
  EXPECT_TRUE(Has(3, 5, tattr::kDoubleHeight));
  // Double height set in row 3 and carried into row 1 by cursor moves: the character there
  // is stored and drawn at normal height; nothing is written above the page.
  const std::string service_row = Row(25);
  Feed(At(3, 7) + Esc('M') + "\x0b\x0b" + "W");
  EXPECT_EQ(page.Char(7, 1), 'W');
  EXPECT_FALSE(Has(7, 1, tattr::kDoubleHeight));
  EXPECT_EQ(Row(25), service_row);
  EXPECT_EQ(Row(24, 7, 7), ".");
}

TEST_F(TeletelDecoder, DoubleWidthAndSize) {
  Feed(Esc('N') + "AB");
  EXPECT_EQ(Row(1, 1, 5), "AABB.");
  EXPECT_EQ(At().col, 5);
  // Refused in the last column; a double-width character reaching it is normal width.
  Feed(At(3, 40) + Esc('N') + "x" + At(4, 39) + Esc('N') + "yz");
  EXPECT_FALSE(Has(40, 3, tattr::kDoubleWidth));
  EXPECT_EQ(Row(4, 39, 40), "yy");
  EXPECT_EQ(Row(5, 1, 2), "zz");
  // Double size in row 10: four cells.
  Feed(At(10, 5) + Esc('O') + "Q");
  EXPECT_EQ(Row(10, 5, 6), "QQ");
  EXPECT_EQ(Row(9, 5, 6), "..");
  EXPECT_TRUE(Has(6, 9, tattr::kDoubleHeight | tattr::kDoubleWidth));
  Feed(Esc('L') + "n");
  EXPECT_FALSE(Has(7, 10, tattr::kDoubleWidth));
}

struct SwitchCase {
  const char* name;
  std::string bytes;
  uint8_t mode;
};

TEST_F(TeletelDecoder, DialectSwitchLeavesTheTerminal) {
  const SwitchCase cases[] = {
      {"to ASCII/ANSI", Esc('%') + "~~@", kModeAnsi},
      {"to Prestel", Esc('%') + "b@", kModePrestel},
      {"to Télétel", Esc('%') + "a@", kModeTeletel},
      {"D opens the choice again", Esc('%') + "aDb@", kModePrestel},
  };
  for (const auto& c : cases) {
    StartTeletelPage();
    terminal.LeaveTerminal = terminal.ModeSwitched = false;
    Feed(c.bytes);
    EXPECT_TRUE(terminal.LeaveTerminal) << c.name;
    EXPECT_TRUE(terminal.ModeSwitched) << c.name;
    EXPECT_EQ(terminal.TerminalMode, c.mode) << c.name;
    EXPECT_EQ(terminal.TeletelDialect, 0) << c.name;
  }
}

TEST_F(TeletelDecoder, DialectSwitchHasNoTimeLimitButEndsAtAByteItCannotUse) {
  Feed(Esc('%') + "~");
  platform::AdvanceSimulated(60'000'000);  // a minute
  Feed("~@");
  EXPECT_TRUE(terminal.LeaveTerminal);
  EXPECT_EQ(terminal.TerminalMode, kModeAnsi);

  // A switch that is never completed no longer swallows the page: the first byte the
  // grammar cannot use is decoded as usual, a form feed or a reset included.
  StartTeletelPage();
  terminal.LeaveTerminal = false;
  Feed(Esc('%') + "Hello");
  EXPECT_FALSE(terminal.LeaveTerminal);
  EXPECT_FALSE(mode_switch.Armed);
  EXPECT_EQ(Row(1, 1, 5), "Hello");
  Feed(Esc('%') + "a\x0c" + "X");
  EXPECT_EQ(Row(1, 1, 2), "X.");
  Feed(Esc('%') + Esc('c') + "Y");
  EXPECT_EQ(Row(1, 1, 2), "Y.");
}

TEST_F(TeletelDecoder, IdentificationEnquiryIsAnswered) {
  Feed("\x1f @");
  EXPECT_EQ(std::string(SentBytes().begin(), SentBytes().end()), "\x1f ab~~@");
  SentBytes().clear();
  Feed(
      "\x1f A"
      "z");  // not an enquiry: nothing sent, and the sequence is over
  EXPECT_TRUE(SentBytes().empty());
  EXPECT_EQ(page.Char(1, 1), 'z');
}

TEST_F(TeletelDecoder, ProtocolSequences) {
  // The keyboard case: letters go out in lower case, Caps Lock off, and back to upper case.
  auto caps_lock = [] { return (platform::Read8(0x40, platform::bda::kShiftState) & 0x40) != 0; };
  Feed(Esc(':') + "iE");
  EXPECT_FALSE(terminal.UppercaseKeys);
  EXPECT_FALSE(caps_lock());
  Feed(Esc(':') + "jE");
  EXPECT_TRUE(terminal.UppercaseKeys);
  EXPECT_TRUE(caps_lock());
  // PRO1 takes one byte, PRO3 three, other PRO2 sequences two: none is shown.
  Feed(Esc('9') + "p" + Esc(';') + "abc" + Esc(':') + "xy" + "!");
  EXPECT_EQ(Row(1, 1, 2), "!.");
  // Scroll mode: a line feed in row 24 moves the page up.
  Feed(At(2, 1) + "second" + At(24, 1) + "last" + Esc(':') + "iC" + "\n");
  EXPECT_TRUE(teletel.ScrollMode);
  EXPECT_EQ(Row(1, 1, 6), "second");
  EXPECT_EQ(Row(23, 1, 4), "last");
  EXPECT_EQ(At().row, 24);
  Feed(Esc(':') + "jC" + "\n");
  EXPECT_EQ(At().row, 1);  // page mode: the cursor wraps
}

TEST_F(TeletelDecoder, PageResets) {
  for (const std::string& reset : {std::string("\x0c"), Esc('c'), Esc('[') + "c"}) {
    StartTeletelPage();
    Feed(At(5, 5) + Esc('A') + "abc" + Esc(':') + "iC" + Esc('M'));
    Feed(reset + "z");
    EXPECT_EQ(page.Char(5, 5), 0);
    EXPECT_EQ(page.Char(1, 1), 'z');
    EXPECT_EQ(Fg(1, 1), kWhite);
    EXPECT_FALSE(teletel.ScrollMode);
  }
}

TEST_F(TeletelDecoder, CsiMovesAndErases) {
  Feed(At(10, 10) + Esc('[') + "3A");
  EXPECT_EQ(At().row, 7);
  Feed(Esc('[') + "30A");  // not above row 1
  EXPECT_EQ(At().row, 1);
  Feed(Esc('[') + "B" + Esc('[') + "5C" + Esc('[') + "2D");
  EXPECT_EQ(At().row, 2);
  EXPECT_EQ(At().col, 13);
  Feed(Esc('[') + "99C");
  EXPECT_EQ(At().col, 40);
  // Row and column as sent.
  Feed(Esc('[') + "5;12H");
  EXPECT_EQ(At().row, 5);
  EXPECT_EQ(At().col, 12);
  Feed(Esc('[') + "H");
  EXPECT_EQ(At().row, 1);
  EXPECT_EQ(At().col, 1);
  Feed(Esc('[') + "30;50H");  // kept on the page
  EXPECT_EQ(At().row, 24);
  EXPECT_EQ(At().col, 40);

  StartTeletelPage();
  Feed(std::string(40, 'k') + At(1, 20) + Esc('[') + "K");
  EXPECT_EQ(Row(1, 18, 21), "kk  ");
  Feed(Esc('[') + "1K");
  EXPECT_EQ(Row(1, 1, 3), "   ");
  Feed(At(2, 1) + "row2" + Esc('[') + "2K");
  EXPECT_EQ(Row(2, 1, 4), "    ");
}

TEST_F(TeletelDecoder, CsiCountsStayInTheRow) {
  Feed(std::string(40, 'a') + At(1, 35) + "XYZ" + At(1, 35) + Esc('[') + "99@");
  EXPECT_EQ(Row(1, 34, 40), "a      ");
  Feed(At(1, 1) + Esc('[') + "2@");
  EXPECT_EQ(Row(1, 1, 4), "  aa");
  Feed(At(2, 1) + "0123456789" + At(2, 3) + Esc('[') + "3P");
  EXPECT_EQ(Row(2, 1, 8), "0156789.");
  Feed(Esc('[') + "200P");
  EXPECT_EQ(Row(2, 1, 4), "01  ");
  // Rows: inserted at the cursor row, never more than the rows below it.
  Feed(At(3, 1) + "three" + At(3, 1) + Esc('[') + "2L");
  EXPECT_EQ(Row(5, 1, 5), "three");
  Feed(Esc('[') + "99M");
  EXPECT_EQ(Row(5, 1, 5), "     ");
}

TEST_F(TeletelDecoder, CsiEndsAfter255BytesOrTwoSilentSeconds) {
  Feed(Esc('[') + std::string(300, '1') + "A");
  EXPECT_FALSE(teletel.CsiPending);
  EXPECT_EQ(page.Char(1, 1), '1');  // the bytes after the 255th are shown again
  StartTeletelPage();
  Feed(Esc('[') + "2");
  platform::AdvanceSimulated(3'000'000);
  Feed("B");  // after three silent seconds this is a character, not the final byte
  EXPECT_EQ(page.Char(1, 1), 'B');
  EXPECT_EQ(At().row, 1);
  // A control ends the sequence and is acted on.
  Feed(Esc('[') + "3\r" + "C");
  EXPECT_EQ(page.Char(1, 1), 'C');
}

TEST_F(TeletelDecoder, ConcealmentMaskingAndReveal) {
  Feed(At(3, 1) + "ans: " + Esc('X') + " secret" + Esc('_') + " shown");
  EXPECT_TRUE(Has(7, 3, tattr::kConcealed));
  EXPECT_FALSE(Has(14, 3, tattr::kConcealed));
  EXPECT_TRUE(Has(6, 3, tattr::kConcealStart));
  EXPECT_TRUE(display::RowHasConcealment(3));
  const auto hidden = Screen();
  RevealZones();
  const auto revealed = Screen();
  EXPECT_NE(revealed.pixels, hidden.pixels);
  // The next redraw conceals again.
  display::TeletelRedraw(1, 1, 40, 24);
  EXPECT_EQ(Screen().pixels, hidden.pixels);
  // The service unmasks the screen, and masks it again.
  Feed(Esc('#') + " " + "_");
  EXPECT_TRUE(teletel.Unmasked);
  EXPECT_EQ(Screen().pixels, revealed.pixels);
  Feed(Esc('#') + " " + "X");
  EXPECT_FALSE(teletel.Unmasked);
  EXPECT_EQ(Screen().pixels, hidden.pixels);
  // F6 while unmasked by the service leaves it unmasked.
  Feed(Esc('#') + " " + "_");
  RevealZones();
  EXPECT_TRUE(teletel.Unmasked);
  // Overwriting the delimiter that started the zone frees its slot.
  Feed(At(3, 6) + "Q");
  EXPECT_FALSE(display::RowHasConcealment(3));
}

TEST_F(TeletelDecoder, RedefinableCharactersAreSkipped) {
  // Loading redefinable characters (US 2/3 ...) shows nothing; characters of a set designated
  // as redefinable show as blanks.
  Feed("\x1f#   BI\x1f#!0@@@@@@@@@@@@@@0" + At(1, 1) + "A" + Esc('(') + " B" + "xyz" + Esc('(') +
       "@" + "B");
  EXPECT_EQ(Row(1, 1, 6), "A   B.");
  EXPECT_EQ(Row(2, 1, 3), "...");
}

TEST_F(TeletelDecoder, CursorOnOffAndBlink) {
  Feed("\x11");
  EXPECT_EQ(teletel.CursorVisible, 1);
  const auto before = Screen();
  display::TeletelCursorTick();
  EXPECT_NE(Screen().pixels, before.pixels);
  // The next byte removes the block before it is acted on.
  Feed("\x14");
  EXPECT_EQ(teletel.CursorVisible, 0);
  EXPECT_EQ(Screen().pixels, before.pixels);
}

TEST_F(TeletelDecoder, CursorBlockDoesNotBlinkInTheServiceRow) {
  Feed("\x11\x1f@A");
  const auto before = Screen();
  display::TeletelCursorTick();
  display::TeletelCursorTick();
  display::TeletelCursorTick();
  EXPECT_EQ(Screen().pixels, before.pixels);
}

TEST_F(TeletelDecoder, AFormFeedEndsWhateverSequenceCameBefore) {
  // Each prefix that opens a sequence, then a control or a byte that means something in one of
  // them, then a form feed: the page is reset and decodes normally afterwards.
  const std::string prefixes[] = {"",
                                  "\x1b",
                                  "\x1f",
                                  "\x1f@",
                                  "\x1f"
                                  "A",
                                  "\x12",
                                  "\x19",
                                  "\x19"
                                  "B",
                                  "\x1b[",
                                  "\x1b[9",
                                  "\x1b:",
                                  "\x1b:i",
                                  "\x1b"
                                  "9",
                                  "\x1b;",
                                  "\x1b#",
                                  "\x1b# ",
                                  "\x1b(",
                                  "\x1b%",
                                  "\x0e",
                                  "\x0e\x1b",
                                  "\x1bO",
                                  "\x13",
                                  "\x1f#"};
  StopRenderMachine();
  Start(platform::Adapter::Cga);  // the quickest screen to clear
  std::string bytes;
  for (int b = 0; b < 0x20; ++b) bytes += char(b);
  bytes += " !#%(09:;@AHMOX[_acijp~\x7f";
  for (const auto& prefix : prefixes)
    for (char b : bytes) {
      Feed(At(24, 39) + prefix + std::string(1, b) + "\x0c" + "ok");
      ASSERT_EQ(Row(1, 1, 3), "ok.") << "prefix of " << prefix.size() << " bytes, byte " << int(b);
    }
}

}  // namespace
}  // namespace videotex::testing
