// Télétel cells in the page store and on the screen: the write invariants, the redraws, the
// flash and cursor ticks, clearing to the end of a row, the page tables and the pen stack.
#include "display/teletel_cells.h"

#include "../videotex/teletel_fixture.h"
#include "../videotex/teletel_pages.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "display/pen_stack.h"
#include "platform/dos/dos.h"
#include "videotex/videotex_terminal.h"

namespace display::testing {
namespace {

using videotex::page;
using videotex::testing::TeletelTest;
namespace bytes = videotex::testing::teletel_bytes;

class TeletelCells : public TeletelTest {
 protected:
  static videotex::Pen& Pen() { return page.pen; }
  // A pen with every attribute bit set, white on blue.
  static void BusyPen() {
    Pen() = videotex::Pen{};
    Pen().Foreground = videotex::PaletteColour(7);
    Pen().Background = videotex::PaletteColour(4);
    Pen().Separated = Pen().Mosaic = Pen().Flashing = Pen().Concealed = 1;
    Pen().Underline = Pen().Inverse = 1;
  }
};

TEST_F(TeletelCells, StoreCellTakesThePenAndKeepsTheDelimiterMarks) {
  BusyPen();
  page.Attr(5, 5) = tattr::kDelimiter | tattr::kConcealStart | tattr::kDoubleHeight;
  StoreCell('x', 5, 5);
  EXPECT_EQ(page.Char(5, 5), 'x');
  EXPECT_EQ(page.Attr(5, 5), tattr::kDelimiter | tattr::kConcealStart | 0x01E5);
  EXPECT_EQ(page.Colour(5, 5), (videotex::PaletteColour(4) << 4) | videotex::PaletteColour(7));
  // Nothing is written while the store is suspended.
  teletel_cells.StoreSuspended = true;
  StoreCell('y', 5, 5);
  teletel_cells.StoreSuspended = false;
  EXPECT_EQ(page.Char(5, 5), 'x');
}

TEST_F(TeletelCells, DoubleHeightAndWidthFillTheirCells) {
  Pen() = videotex::Pen{};
  Pen().DoubleHeight = 1;
  StoreCell('H', 3, 5);
  EXPECT_EQ(page.Char(3, 4), 0);
  EXPECT_EQ(page.Attr(3, 4), page.Attr(3, 5));
  EXPECT_EQ(page.Colour(3, 4), page.Colour(3, 5));
  // Overwriting the upper half empties the lower half.
  Pen().DoubleHeight = 0;
  StoreCell('n', 3, 4);
  EXPECT_EQ(page.Char(3, 5), 0);
  EXPECT_EQ(page.Attr(3, 5), tattr::kEmpty);
  EXPECT_EQ(page.Colour(3, 5), tattr::kEmptyColour);
  // Double width in column 40: the twin in column 41, which the store has room for.
  Pen().DoubleWidth = 1;
  StoreCell('W', 40, 7);
  EXPECT_EQ(page.Char(41, 7), 'W');
  EXPECT_EQ(page.Attr(41, 7), page.Attr(40, 7));
  // Double size: four cells.
  Pen().DoubleHeight = 1;
  StoreCell('S', 10, 10);
  EXPECT_EQ(page.Char(11, 10), 'S');
  EXPECT_EQ(page.Char(10, 9), 0);
  EXPECT_EQ(page.Char(11, 9), 0);
  EXPECT_EQ(page.Attr(11, 9), page.Attr(10, 10));
  EXPECT_TRUE(IsWidthTwin(11, 10));
  EXPECT_FALSE(IsWidthTwin(10, 10));
  // In row 1 there is no row above: the character is stored at normal height.
  StoreCell('T', 20, 1);
  EXPECT_FALSE(CellHas(20, 1, tattr::kDoubleHeight));
}

// The page drawn again from the store after the screen was cleared looks as the decoder drew
// it, on every adapter: double height in row 24 included, and the right halves of double-width
// characters not drawn twice.
TEST_F(TeletelCells, RedrawShowsThePageAsDecoded) {
  for (platform::Adapter a : {platform::Adapter::Ega, platform::Adapter::Cga,
                              platform::Adapter::Cga16, platform::Adapter::Herc}) {
    videotex::StopRenderMachine();
    Start(a);
    for (const auto& p : videotex::testing::OwnTeletelPages()) {
      if (std::string(p.name) == "own-scroll") continue;  // rows moved by scrolling
      videotex::StartTeletelPage();
      Feed(p.bytes);
      const auto decoded = Screen();
      ClearScreen();
      TeletelRedraw(1, 1, 40, 24);
      RedrawServiceRow();
      EXPECT_EQ(Screen().pixels, decoded.pixels) << p.name << " on adapter " << int(a);
    }
  }
}

TEST_F(TeletelCells, RedrawLeavesUpperHalvesToTheirLowerHalves) {
  Feed(At(6, 3) + bytes::Esc('M') + "High" + At(10, 5) + bytes::Esc('O') + "Big");
  const auto before = Screen();
  // Redrawing only the rows that hold the upper halves (character 0) draws nothing there.
  TeletelRedraw(1, 5, 40, 5);
  TeletelRedraw(1, 9, 40, 9);
  EXPECT_EQ(Screen().pixels, before.pixels);
  // A rectangle that starts on the right half of a double-width character draws it whole.
  TeletelRedraw(6, 10, 40, 10);
  EXPECT_EQ(Screen().pixels, before.pixels);
  // The redraw leaves the pen and the cursor as they were.
  const videotex::Pen pen = Pen();
  const videotex::Cursor cursor = page.DrawCursor;
  TeletelRedraw(1, 1, 40, 24);
  RedrawStoredCell(5, 10);
  EXPECT_EQ(page.DrawCursor.col, cursor.col);
  EXPECT_EQ(page.DrawCursor.row, cursor.row);
  EXPECT_EQ(Pen().DoubleHeight, pen.DoubleHeight);
  EXPECT_EQ(Pen().DoubleWidth, pen.DoubleWidth);
  EXPECT_EQ(Pen().Foreground, pen.Foreground);
}

TEST_F(TeletelCells, FlashTickHidesFlashingCellsByPhase) {
  Feed(At(3, 1) + bytes::Esc('H') + "normal" + At(5, 1) + bytes::Esc(']') + bytes::Esc('H') +
       "inverse" + At(7, 1) + bytes::Esc('X') + bytes::Esc('H') + " concealed");
  const auto shown = Screen();
  EXPECT_TRUE(teletel_cells.FlashZonesPresent);
  auto blank = [](const platform::Framebuffer& fb, int col, int row) {
    // All pixels of the cell in one colour.
    const uint32_t first = fb.pixels[size_t((row - 1) * 14 * fb.width + (col - 1) * 16)];
    for (int y = (row - 1) * 14; y < row * 14; ++y)
      for (int x = (col - 1) * 16; x < col * 16; ++x)
        if (fb.pixels[size_t(y * fb.width + x)] != first) return false;
    return true;
  };
  TeletelFlashTick();  // phase 1: normal text gone, inverse text shown
  auto fb = Screen();
  EXPECT_TRUE(blank(fb, 1, 3));
  EXPECT_FALSE(blank(fb, 1, 5));
  EXPECT_TRUE(blank(fb, 3, 7));  // concealed stays hidden
  TeletelFlashTick();            // phase 0: normal text shown, inverse text gone
  fb = Screen();
  EXPECT_FALSE(blank(fb, 1, 3));
  EXPECT_TRUE(blank(fb, 1, 5));
  EXPECT_TRUE(blank(fb, 3, 7));
  // Revealed, the concealed flashing text flashes like any other.
  videotex::teletel.Unmasked = true;
  TeletelFlashTick();
  EXPECT_TRUE(blank(Screen(), 3, 7));
  TeletelFlashTick();
  EXPECT_FALSE(blank(Screen(), 3, 7));
  videotex::teletel.Unmasked = false;
  // Text written over a flashing cell stops it flashing.
  Feed(At(3, 1) + "N");
  TeletelFlashTick();
  EXPECT_FALSE(blank(Screen(), 1, 3));
  EXPECT_TRUE(blank(Screen(), 2, 3));
  (void)shown;
}

TEST_F(TeletelCells, FlashZoneTableHolds45Zones) {
  ClearFlashZones();
  for (int i = 0; i < 46; ++i) NoteFlashingCell(1 + (i % 20) * 2, 1 + i / 20 * 3, 1);
  EXPECT_EQ(page.FlashZoneCount, 45);
  // The 46th overwrote the 45th.
  EXPECT_EQ(page.FlashZoneStartRow[45], 7);
  EXPECT_EQ(page.FlashZoneFirstColumn[45], 11);
  // Neighbouring cells join one zone; a redraw does not record a zone again.
  ClearFlashZones();
  NoteFlashingCell(5, 2, 1);
  NoteFlashingCell(6, 2, 2);
  NoteFlashingCell(4, 2, 1);
  EXPECT_EQ(page.FlashZoneCount, 1);
  EXPECT_EQ(page.FlashZoneFirstColumn[1], 4);
  EXPECT_EQ(page.FlashZoneLastColumn[1], 8);
  Feed(At(9, 1) + bytes::Esc('H') + "blink");
  const uint16_t zones = page.FlashZoneCount;
  TeletelRedraw(1, 1, 40, 24);
  EXPECT_EQ(page.FlashZoneCount, zones);
}

TEST_F(TeletelCells, CursorTickDrawsTheBlockAndPutsTheCellBack) {
  Feed(At(2, 1) + bytes::Esc('W') + bytes::Esc('A') + " red on white" + At(2, 3) + bytes::Esc('Z') +
       "\x11");
  const auto off = Screen();
  const videotex::Pen pen = Pen();
  TeletelCursorTick();
  const auto on = Screen();
  EXPECT_NE(on.pixels, off.pixels);
  // On a cell whose background is the cursor colour the block takes the cell's foreground:
  // the whole cell in one colour, and not white.
  const uint32_t block = on.pixels[size_t(14 * on.width + 2 * 16)] & 0xFFFFFF;
  for (int y = 14; y < 28; ++y)
    for (int x = 32; x < 48; ++x) ASSERT_EQ(on.pixels[size_t(y * on.width + x)] & 0xFFFFFF, block);
  EXPECT_NE(block, 0xFFFFFFu);
  TeletelCursorTick();
  EXPECT_EQ(Screen().pixels, off.pixels);
  // The ticks leave the decoder's pen as it was: the next text is still underlined.
  EXPECT_EQ(Pen().Underline, pen.Underline);
  EXPECT_EQ(Pen().Background, pen.Background);
  // On an empty cell the block goes again on the next tick.
  Feed(At(20, 20) + "\x11");
  const auto empty_off = Screen();
  TeletelCursorTick();
  TeletelCursorTick();
  EXPECT_EQ(Screen().pixels, empty_off.pixels);
}

TEST_F(TeletelCells, ClearToRowEndBlanksAndReleasesConcealSlots) {
  Feed(At(4, 1) + "keep" + bytes::Esc('X') + " hidden" + bytes::Esc('T'));
  EXPECT_TRUE(RowHasConcealment(4));
  const videotex::Pen pen = Pen();
  page.DrawCursor = videotex::Cursor{5, 4};
  ClearToRowEnd();
  EXPECT_EQ(Row(4, 1, 6), "keep  ");
  EXPECT_FALSE(RowHasConcealment(4));
  EXPECT_FALSE(IsDelimiter(6, 4));
  EXPECT_EQ(page.DrawCursor.col, 5);
  EXPECT_EQ(Pen().Mosaic, pen.Mosaic);
  // In mosaic mode the blanks are delimiters.
  Feed(At(6, 1) + "\x0e" + "\x5f" + At(6, 1) + "\x0e" + "\x18");
  EXPECT_TRUE(IsDelimiterBit(1, 6));
  EXPECT_EQ(page.Char(1, 6), ' ');
}

TEST_F(TeletelCells, ResetPageTablesByDialect) {
  Feed("text" + bytes::Esc('H') + "flash");
  ResetPageTables();
  EXPECT_EQ(page.Char(1, 1), 0);
  EXPECT_EQ(page.Attr(1, 1), tattr::kEmpty);
  EXPECT_EQ(page.FlashZoneCount, 0);
  EXPECT_EQ(page.FlashFirstColumn[1], 1);
  // On a Prestel page only the flash table is emptied.
  Feed(At(1, 1) + "abc");
  videotex::terminal.TeletelDialect = 0;
  ResetPageTables();
  videotex::terminal.TeletelDialect = 1;
  EXPECT_EQ(page.Char(1, 1), 'a');
}

TEST_F(TeletelCells, PenStackHoldsTwoSlots) {
  ResetPenStack();
  Pen().Foreground = 1;
  PushPen();
  Pen().Foreground = 2;
  PushPen();
  Pen().Foreground = 3;
  PushPen();  // a third push overwrites the oldest slot
  PopPen();
  EXPECT_EQ(Pen().Foreground, 3);
  PopPen();
  EXPECT_EQ(Pen().Foreground, 2);
  PopPen();
  EXPECT_EQ(Pen().Foreground, 3);
}

// The text interlude draws the page again from the store when the screen cannot be kept in
// memory: the Télétel page comes back as it was on every adapter.
TEST_F(TeletelCells, HelpInterludeRedrawsTheTeletelPage) {
  for (platform::Adapter a : {platform::Adapter::Ega, platform::Adapter::Cga,
                              platform::Adapter::Cga16, platform::Adapter::Herc}) {
    videotex::StopRenderMachine();
    Start(a);
    const auto saved = interlude;
    interlude.ShowHelpPage = [](int page_number) { EXPECT_EQ(page_number, 5); };
    Feed(videotex::testing::OwnTeletelPages()[2].bytes);  // double size and the service row
    Feed(At(12, 1) + bytes::Esc('H') + "still flashing");
    const auto before = Screen();
    platform::dos::SetMaxAvail(1024);
    videotex::ShowHelpOverPage();
    EXPECT_EQ(Screen().pixels, before.pixels) << int(a);
    EXPECT_TRUE(page.pen.Flashing);
    TeletelFlashTick();
    EXPECT_NE(Screen().pixels, before.pixels) << "the flash zones were recorded again";
    interlude = saved;
  }
}

}  // namespace
}  // namespace display::testing
