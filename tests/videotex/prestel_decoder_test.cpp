#include <vector>

#include "platform/machine/clock.h"
#include "prestel_fixture.h"

namespace videotex::testing {
namespace {

using Decoder = PrestelTest;

TEST_F(Decoder, CellsAreStoredColumnMajor) {
  EXPECT_EQ(CellIndex(1, 1), 0);
  EXPECT_EQ(CellIndex(2, 1), 25);
  EXPECT_EQ(CellIndex(1, 2), 1);
  EXPECT_EQ(CellIndex(41, 1), 1000);
  Feed("AB");
  EXPECT_EQ(page.CellChars[0], 'A');
  EXPECT_EQ(page.CellChars[25], 'B');
  // Positions beyond the store are clamped into it.
  EXPECT_EQ(CellIndex(500, -3), CellIndex(kStoreColumns, 1));
}

TEST_F(Decoder, ClearPageResetsEveryTable) {
  Feed(Esc('X') + "hidden" + Esc('M') + "\r\n");
  ClearPage();
  for (int c = 1; c <= 81; ++c)
    for (int r = 1; r <= 25; ++r) {
      ASSERT_EQ(page.Char(c, r), 0x20);
      ASSERT_EQ(page.Colour(c, r), 0x20);
      if (c <= 40 && r <= 24) {
        ASSERT_EQ(page.Attr(c, r), 0x0D0F);
      }
    }
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(page.ConcealZones[r][0], 41);
    EXPECT_EQ(page.ConcealZones[r][1], 41);
    EXPECT_EQ(page.DoubleHeightMark[r], 0);
    EXPECT_EQ(page.RowDirty[r], 0);
  }
  EXPECT_EQ(page.PrestelCursor.col, 1);
  EXPECT_EQ(page.PrestelCursor.row, 1);
}

// A serial attribute changes the pen from its own cell on (colours after it), and the row
// redraw records the pen in every cell's attribute word.
struct AttrCase {
  const char* name;
  std::string stream;
  int col;
  uint16_t word;
  uint8_t colour;  // held character of the cell
};

class AttributeWords : public PrestelTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(AttributeWords, RowRedrawRecordsThePen) {
  const AttrCase& k = GetParam();
  Feed(k.stream + "\r\n");
  EXPECT_EQ(page.Attr(k.col, 1), k.word) << k.name;
  EXPECT_EQ(page.Colour(k.col, 1), k.colour) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prestel, AttributeWords,
    ::testing::Values(
        AttrCase{"plain text is white on black", "abc", 2, 0x000F, 0x20},
        AttrCase{"alpha red", Esc('A') + "x", 2, 0x0004, 0x20},
        AttrCase{"alpha red attribute cell itself", Esc('A') + "x", 1, 0x0004, 0x20},
        AttrCase{"mosaic green", Esc('R') + "5", 2, 0x0402, 0x20},
        AttrCase{"separated mosaics", Esc('R') + Esc('Z') + "5", 3, 0x0C02, 0x20},
        AttrCase{"contiguous again", Esc('R') + Esc('Z') + Esc('Y') + "5", 4, 0x0402, 0x20},
        AttrCase{"new background takes the foreground", Esc('A') + Esc(']') + "x", 3, 0x0044, 0x20},
        AttrCase{"black background", Esc('A') + Esc(']') + Esc('\\') + "x", 4, 0x0004, 0x20},
        AttrCase{"double height", Esc('M') + "x", 2, 0x020F, 0x20},
        AttrCase{"normal height", Esc('M') + Esc('L') + "x", 3, 0x000F, 0x20},
        AttrCase{"conceal", Esc('X') + "x", 2, 0x010F, 0x20},
        AttrCase{"colour ends concealment", Esc('X') + "x" + Esc('C') + "y", 4, 0x000E, 0x20},
        AttrCase{"hold shows the last mosaic", Esc('R') + "#" + Esc('^'), 3, 0x1402, '#'},
        AttrCase{"hold in column 1 holds a space", Esc('^') + Esc('R') + "#", 1, 0x100F, 0x20},
        AttrCase{"held mosaic across a colour change", Esc('R') + "#" + Esc('^') + Esc('S'), 4,
                 0x140E, '#'},
        AttrCase{"release shows the held mosaic once more",
                 Esc('R') + "#" + Esc('^') + Esc('_') + "x", 4, 0x0402, '#'},
        AttrCase{"unknown code is a plain space", Esc('@') + "x", 1, 0x000F, 0x20}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(Decoder, PrintableBytesAreOnlyStoredUntilTheRowIsLeft) {
  Feed(Esc('A') + "abc");
  // Nothing has been drawn yet: the attribute words are still those of the clear.
  EXPECT_EQ(page.Attr(2, 1), 0x0D0F);
  Feed("\n");  // leaving the row draws it
  EXPECT_EQ(page.Attr(2, 1), 0x0004);
  EXPECT_EQ(page.Attr(5, 1), 0x0004);
}

TEST_F(Decoder, AHeldMosaicNeverReachesBackIntoTheRowDrawnBefore) {
  // Row 1 is full to its last cell with mosaics; row 2 holds from its second cell, before any
  // mosaic of its own: the hold cell shows a space, whichever row was drawn before it.
  Feed(Esc('R') + std::string(39, '#') + Esc('W') + Esc('^') + "x\r\n");
  EXPECT_EQ(page.Colour(2, 2), 0x20);
  Feed(std::string("\x1e") + Esc('R') + std::string(39, '#'));  // row 1 again, drawn last
  Feed(Esc('W') + Esc('^') + "x\r\n");
  EXPECT_EQ(page.Colour(2, 2), 0x20);
}

TEST_F(Decoder, ForeignBytesAreDropped) {
  const std::string stream{'\0', char(0x80), char(0xC1), char(0xFF), 'x'};
  Feed(stream);
  EXPECT_EQ(page.Char(1, 1), 'x');
  EXPECT_EQ(page.PrestelCursor.col, 2);
}

struct CursorCase {
  const char* name;
  std::string stream;
  int col, row;
};

class CursorControls : public PrestelTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorControls, MoveWithoutScrolling) {
  const CursorCase& k = GetParam();
  Feed(k.stream);
  EXPECT_EQ(page.PrestelCursor.col, k.col) << k.name;
  EXPECT_EQ(page.PrestelCursor.row, k.row) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prestel, CursorControls,
    ::testing::Values(CursorCase{"home", "", 1, 1},
                      CursorCase{"backspace at home wraps to the bottom right", "\b", 40, 24},
                      CursorCase{"tab", "\t", 2, 1}, CursorCase{"line feed", "\n", 1, 2},
                      CursorCase{"line feed keeps the column", "ab\n", 3, 2},
                      CursorCase{"vertical tab at the top wraps to row 24", "\v", 1, 24},
                      CursorCase{"carriage return", "abc\r", 1, 1},
                      CursorCase{"record separator homes", "\n\nabc\x1e", 1, 1},
                      CursorCase{"row 24 is followed by row 1", std::string(24, '\n'), 1, 1},
                      CursorCase{"forty tabs reach the next row", std::string(40, '\t'), 1, 2},
                      CursorCase{"a full row wraps", std::string(40, 'x'), 1, 2},
                      CursorCase{"backspace from column 1 goes up", "\n\b", 40, 1},
                      CursorCase{"form feed homes", "\n\nab\f", 1, 1},
                      CursorCase{"erase keeps the column", "abcdef\b\b\x18", 5, 1},
                      CursorCase{"attribute takes a cell", Esc('A') + "x", 3, 1}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(Decoder, EraseToEndOfRowBlanksFromTheCursor) {
  Feed("abcdef\b\b\b\x18");
  EXPECT_EQ(RowText(1, 1, 7), "abc    ");
  EXPECT_EQ(page.Attr(4, 1), 0x000F);
}

TEST_F(Decoder, FormFeedClearsTheStoreAndTheFlashTable) {
  Feed("hello" + Esc('H') + "flash\r\n");
  ASSERT_EQ(page.FlashZoneCount, 1);
  Feed("\f");
  EXPECT_EQ(RowText(1, 1, 11), "           ");
  EXPECT_EQ(page.FlashZoneCount, 0);
  EXPECT_FALSE(prestel.FlashZonesPresent);
}

TEST_F(Decoder, DoubleHeightHidesTheRowBelow) {
  Feed("\nABCDEFGHI" + Esc('M') + "Big\r\nlower\r\n");
  EXPECT_EQ(page.DoubleHeightMark[3], 10);
  // Row 3 is the lower half: it is stored but not drawn from its own contents.
  EXPECT_EQ(RowText(3, 1, 5), "lower");
  EXPECT_EQ(page.Attr(1, 3), 0x0D0F);
  EXPECT_EQ(page.Attr(11, 2), 0x020F);
  EXPECT_EQ(page.Attr(9, 2), 0x000F);
}

TEST_F(Decoder, OverwritingDoubleHeightRedrawsTheRowBelowAsNormal) {
  Feed("\nABCDEFGHI" + Esc('M') + "Big\r\nlower\r\n");
  ASSERT_EQ(page.DoubleHeightMark[3], 10);
  // Back to row 2, column 10, and a plain character over the attribute.
  Feed("\x1e\n" + std::string(9, '\t') + "x\r\n");
  EXPECT_EQ(page.DoubleHeightMark[3], 0);
  EXPECT_EQ(page.Attr(1, 3), 0x000F);  // row 3 drawn from its own contents
  EXPECT_EQ(page.Attr(11, 2), 0x000F);
}

TEST_F(Decoder, DoubleHeightOnTheLastRowNeverReachesPastThePage) {
  Feed(std::string(23, '\n') + Esc('M') + "bottom\r");
  IdleRedraw();
  EXPECT_EQ(page.DoubleHeightMark[24], 0);
  EXPECT_EQ(page.DoubleHeightMark[25], 0);
  EXPECT_EQ(page.DoubleHeightMark[1], 0);
}

TEST_F(Decoder, DoubleHeightRepeatedInTheLowerRowIsDrawnOnce) {
  // Row 1 and row 2 both carry double height (the lower row repeats the upper one), row 3
  // had been marked as the lower half of row 2: it must be drawn as a normal row.
  Feed("\n" + Esc('M') + "Two\r\nthree\r\n");
  ASSERT_EQ(page.DoubleHeightMark[3], 1);
  Feed("\x1e" + Esc('M') + "One\r\n");
  EXPECT_EQ(page.DoubleHeightMark[2], 1);
  EXPECT_EQ(page.DoubleHeightMark[3], 0);
  EXPECT_EQ(page.Attr(1, 3), 0x000F);
}

TEST_F(Decoder, ConcealedTextIsRevealedEvenWhenTheCursorIsInColumnOne) {
  // The row is drawn after CR, with the cursor in column 1, the column concealment starts in.
  Feed(Esc('X') + "secret" + Esc('A') + "shown\r\n");
  EXPECT_EQ(page.ConcealZones[1][0], 1);
  EXPECT_EQ(page.ConcealZones[1][1], 8);  // the colour code that ends it
  EXPECT_TRUE(RowConcealed(1));
  EXPECT_EQ(page.Attr(3, 1), 0x010F);
  RevealPage();
  EXPECT_EQ(page.Attr(3, 1), 0x000F);  // shown while revealed
  EXPECT_FALSE(prestel.Revealing);
  EXPECT_EQ(page.PrestelCursor.row, 2);
  // The next redraw of the row conceals it again.
  Feed("\x1e");
  prestel.RowNeedsRedraw = true;
  RedrawRow(1, 40);
  EXPECT_EQ(page.Attr(3, 1), 0x010F);
}

TEST_F(Decoder, ConcealmentToTheEndOfTheRow) {
  Feed("\nname " + Esc('X') + "password\r\n");
  EXPECT_EQ(page.ConcealZones[2][0], 6);
  EXPECT_EQ(page.ConcealZones[2][1], 40);
  EXPECT_TRUE(RowConcealed(2));
  EXPECT_FALSE(RowConcealed(1));
  RevealPage();
  EXPECT_EQ(page.Attr(8, 2), 0x000F);
}

TEST_F(Decoder, FlashZonesAreRecordedPerRow) {
  Feed(Esc('H') + "flash" + Esc('I') + "x\r\n" + "ab" + Esc('H') + "to the end\r\n");
  ASSERT_EQ(page.FlashZoneCount, 2);
  EXPECT_TRUE(prestel.FlashZonesPresent);
  EXPECT_EQ(page.FlashZoneStartRow[1], 1);
  EXPECT_EQ(page.FlashZoneEndRow[1], 1);
  EXPECT_EQ(page.FlashFirstColumn[1], 2);
  EXPECT_EQ(page.FlashLastColumn[1], 6);
  EXPECT_EQ(page.FlashFirstColumn[2], 4);
  EXPECT_EQ(page.FlashLastColumn[2], 40);
}

TEST_F(Decoder, SeveralZonesInOneRowKeepTheirOwnColumns) {
  Feed(Esc('H') + "one" + Esc('I') + "still" + Esc('H') + "two\r\n");
  ASSERT_EQ(page.FlashZoneCount, 2);
  EXPECT_EQ(page.FlashZoneFirstColumn[1], 2);
  EXPECT_EQ(page.FlashZoneLastColumn[1], 4);
  EXPECT_EQ(page.FlashZoneFirstColumn[2], 12);
  EXPECT_EQ(page.FlashZoneLastColumn[2], 40);
}

TEST_F(Decoder, RedrawingARowRecordsItsZonesOnce) {
  Feed(Esc('H') + "flash\r");
  for (int i = 0; i < 60; ++i) IdleRedraw();  // the line stays quiet for a while
  EXPECT_EQ(page.FlashZoneCount, 1);
  // The flash code overwritten and the row drawn again: the zone is gone.
  Feed("x\r");
  IdleRedraw();
  EXPECT_EQ(page.FlashZoneCount, 0);
}

TEST_F(Decoder, TheFortySixthFlashZoneOverwritesTheLast) {
  std::string zones13;
  for (int i = 0; i < 13; ++i) zones13 += Esc('H') + "a" + Esc('I');
  std::string zones6;
  for (int i = 0; i < 6; ++i) zones6 += Esc('H') + "a" + Esc('I');
  Feed(zones13 + "\r\n" + zones13 + "\r\n" + zones13 + "\r\n" + zones6 + "\r\n");
  ASSERT_EQ(page.FlashZoneCount, 45);
  EXPECT_EQ(page.FlashZoneStartRow[45], 4);
  Feed(Esc('H') + "z" + Esc('I') + "\r\n");  // row 5: the 46th zone
  EXPECT_EQ(page.FlashZoneCount, 45);
  EXPECT_EQ(page.FlashZoneStartRow[45], 5);
  EXPECT_EQ(page.FlashZoneStartRow[44], 4);
}

TEST_F(Decoder, EraseOverAFlashingSpanStopsTheRowFlashing) {
  Feed("ab" + Esc('H') + "flash\r\n");
  ASSERT_EQ(page.FlashFirstColumn[1], 4);
  Feed("\x1e\x18");
  EXPECT_EQ(page.FlashFirstColumn[1], 0);
  EXPECT_EQ(page.FlashLastColumn[1], 0);
}

TEST_F(Decoder, EightyColumnsUseColumns41To80) {
  Feed("old" + Esc('6') + "K");
  EXPECT_EQ(page.ColumnCount, 80);
  EXPECT_EQ(page.pen.NarrowCells, 1);
  EXPECT_EQ(page.Char(1, 1), 0x20);  // the page was cleared and the K dropped
  EXPECT_EQ(page.PrestelCursor.col, 1);
  Feed(std::string(44, '.') + "Z" + "\r\n");
  EXPECT_EQ(page.CellChars[CellIndex(45, 1)], 'Z');
  EXPECT_EQ(page.CellChars[44 * 25], 'Z');
  EXPECT_EQ(page.Attr(45, 1), 0x000F);
  // A full row of 80 wraps to the next row.
  Feed(std::string(80, 'w'));
  EXPECT_EQ(page.PrestelCursor.col, 1);
  EXPECT_EQ(page.PrestelCursor.row, 3);
  Feed(Esc('7') + "KKx");
  EXPECT_EQ(page.ColumnCount, 40);
  EXPECT_EQ(page.pen.NarrowCells, 0);
  EXPECT_EQ(page.Char(1, 1), 'x');
}

TEST_F(Decoder, KAfterTheColumnSwitchIsOnlyDroppedRightAfterIt) {
  Feed(Esc('6') + "aK");
  EXPECT_EQ(page.Char(2, 1), 'K');
}

// ESC "%" arms the dialect switch; the selection letters and "@" complete it within five
// seconds. The attribute cell of the "%" is stored as any other.
struct SwitchCase {
  const char* name;
  std::string after_arming;
  uint8_t mode;  // TerminalMode afterwards (1 = unchanged Prestel)
  bool leaves;
};

class DialectSwitch : public PrestelTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DialectSwitch, Grammar) {
  const SwitchCase& k = GetParam();
  terminal.TerminalMode = kModeNone;
  Feed(Esc('%') + k.after_arming);
  EXPECT_EQ(terminal.LeaveTerminal, k.leaves) << k.name;
  EXPECT_EQ(terminal.ModeSwitched, k.leaves) << k.name;
  if (k.leaves) {
    EXPECT_EQ(terminal.TerminalMode, k.mode) << k.name;
  }
  // Whatever the switch took was never stored.
  EXPECT_EQ(page.PrestelCursor.col, 2) << k.name;
  EXPECT_EQ(page.Char(1, 1), 0xA5) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prestel, DialectSwitch,
    ::testing::Values(SwitchCase{"prestel", "b@", kModePrestel, true},
                      SwitchCase{"teletel", "a@", kModeTeletel, true},
                      SwitchCase{"ascii", "~~@", kModeAnsi, true},
                      SwitchCase{"second letter needs a D first", "ab@", kModeTeletel, true},
                      SwitchCase{"D reopens the choice", "xDa@", kModeTeletel, true},
                      SwitchCase{"text is swallowed while armed", "hello world", 0, false},
                      SwitchCase{"@ without a selection does nothing", "@@", 0, false}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(Decoder, DialectSwitchTimesOutAfterFiveSeconds) {
  Feed(Esc('%'));
  platform::AdvanceSimulated(6'000'000);
  Feed("b@");
  EXPECT_FALSE(terminal.LeaveTerminal);
  EXPECT_EQ(terminal.TerminalMode, kModePrestel);
  EXPECT_EQ(RowText(1, 2, 3), "b@");
}

TEST_F(Decoder, DialectSwitchWithinFiveSeconds) {
  Feed(Esc('%') + "b");
  platform::AdvanceSimulated(4'500'000);
  Feed("@");
  EXPECT_TRUE(terminal.LeaveTerminal);
}

TEST_F(Decoder, DialectSwitchTimeOutAcrossMidnight) {
  platform::SetTickCount(platform::kTicksPerDay - 10);
  Feed(Esc('%'));
  platform::AdvanceSimulated(6'000'000);  // the tick count has wrapped to a small number
  Feed("b@");
  EXPECT_FALSE(terminal.LeaveTerminal);
  EXPECT_EQ(RowText(1, 2, 3), "b@");
  platform::SetTickCount(platform::kTicksPerDay - 10);
  Feed(Esc('%') + "b");
  platform::AdvanceSimulated(2'000'000);
  Feed("@");
  EXPECT_TRUE(terminal.LeaveTerminal);
}

TEST_F(Decoder, AnAbandonedSwitchLeavesNoSelectionBehind) {
  Feed(Esc('%') + "b");  // Prestel chosen, never committed
  platform::AdvanceSimulated(6'000'000);
  Feed("\r" + Esc('%') + "a@");
  EXPECT_TRUE(terminal.LeaveTerminal);
  EXPECT_EQ(terminal.TerminalMode, kModeTeletel);
}

TEST_F(Decoder, SwitchDuringAScriptChangesTheDialectInPlace) {
  terminal.ScriptActive = true;
  Feed("abc" + Esc('%') + "a@");
  EXPECT_FALSE(terminal.LeaveTerminal);
  EXPECT_FALSE(terminal.ModeSwitched);
  EXPECT_EQ(terminal.TerminalMode, kModeTeletel);
  EXPECT_EQ(terminal.TeletelDialect, 1);
  EXPECT_FALSE(mode_switch.Armed);
}

// The identification enquiry reads its two bytes straight from the line.
std::vector<uint8_t> line_in, line_out;
bool ReceiveFromTest(uint8_t& b, double seconds) {
  if (line_in.empty()) {
    platform::AdvanceSimulated(uint64_t(seconds * 1e6));
    b = 0;
    return false;
  }
  b = line_in.front();
  line_in.erase(line_in.begin());
  return true;
}
void SendToTest(uint8_t b, double) {
  line_out.push_back(b);
}

struct EnquiryCase {
  const char* name;
  std::vector<uint8_t> line;
  bool answered;
  size_t left_on_line;
};

class Enquiry : public PrestelTest, public ::testing::WithParamInterface<EnquiryCase> {};

TEST_P(Enquiry, AnswersOnlySpaceAt) {
  const EnquiryCase& k = GetParam();
  line_in = k.line;
  line_out.clear();
  prestel.EnquiryReceive = ReceiveFromTest;
  prestel.EnquirySend = SendToTest;
  const uint32_t start = platform::TickCount();
  DecodePrestelByte(0x1F);
  const std::vector<uint8_t> answer = {0x1F, 0x20, 'a', 'b', '~', '~', '@'};
  EXPECT_EQ(line_out, k.answered ? answer : std::vector<uint8_t>{}) << k.name;
  EXPECT_EQ(line_in.size(), k.left_on_line) << k.name;
  // Nothing read by the enquiry reaches the page, and it never waits past two seconds.
  EXPECT_EQ(page.Char(1, 1), 0x20) << k.name;
  EXPECT_LE(platform::TickCount() - start, 38u) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prestel, Enquiry,
    ::testing::Values(EnquiryCase{"space at", {' ', '@'}, true, 0},
                      EnquiryCase{"other first byte is dropped", {'A', 'b'}, false, 1},
                      EnquiryCase{"other second byte is dropped", {' ', 'x', 'y'}, false, 1},
                      EnquiryCase{"nothing comes", {}, false, 0},
                      EnquiryCase{"only the space comes", {' '}, false, 0}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(Decoder, CursorIndicesStayInsideTheArrays) {
  // Whatever another module leaves in the cursor and the page width, decoding stays inside.
  page.PrestelCursor = Cursor{300, -7};
  page.ColumnCount = 200;
  Feed(Esc('H') + "x\r\n\b\v\t" + Esc('X') + "y" + Esc('A') + "\x18");
  EXPECT_GE(page.PrestelCursor.col, 1);
  EXPECT_LE(page.PrestelCursor.col, 80);
  EXPECT_GE(page.PrestelCursor.row, 1);
  EXPECT_LE(page.PrestelCursor.row, 24);
  FlashTick();
  RevealPage();
  CursorTick();
}

}  // namespace
}  // namespace videotex::testing
