// A test card drawn through PutCell on every adapter, compared with checked-in pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/status_row.h"
#include "display_fixture.h"
#include "platform/frontend/frontend.h"
#include "platform/video/video.h"

namespace display::testing {
namespace {

using videotex::page;

// Each parameter pairs an adapter with the setting byte that the test hands to InitDisplay. The
// drawing helpers are static because they work on the shared page and its pen, not on members of
// the fixture.
class TestCard : public DisplayTest,
                 public ::testing::WithParamInterface<std::pair<platform::Adapter, uint8_t>> {
 protected:
  // The mask keeps the index in 0 to 7, so 8 would wrap to entry 0.
  static uint8_t Colour(int videotex_colour) { return page.Palette[videotex_colour & 7]; }

  // Moves on one column per byte and does not wrap, so the caller must pick a start column that
  // leaves room for the string. The colours set here stay in force for later PutCell calls.
  static void Text(int col, int row, const std::string& s, int fg, int bg) {
    SetCellForeground(Colour(fg));
    SetCellBackground(Colour(bg));
    for (size_t i = 0; i < s.size(); ++i)
      PutCell(uint8_t(s[i]), col + int(i), row, false, false, false);
  }

  // Pen attributes and cell sizes persist between calls, so each block puts back what it changed
  // before the next one draws.
  static void Draw() {
    page.ColumnCount = 40;
    SetNormalSize();
    Text(1, 1, " kolvane test card                      ", 7, 4);
    // Every colour pair: a row per background, a cell group per foreground.
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) Text(1 + fg * 5, 2 + bg, "Ag4 ", fg, bg);
    // The whole alphanumeric set, positions 0 to 127.
    SetCellForeground(Colour(7));
    SetCellBackground(Colour(0));
    // Forty positions to a row: 39 lands in column 40 of row 10, 40 in column 1 of row 11, and 127
    // in column 8 of row 13.
    for (int pos = 0; pos < 128; ++pos)
      PutCell(uint8_t(pos), 1 + pos % 40, 10 + pos / 40, false, false, false);
    // Mosaics, contiguous then separated, in green on blue and yellow on black.
    for (int sep = 0; sep < 2; ++sep) {
      page.pen.Separated = uint8_t(sep);
      SetCellForeground(Colour(sep ? 3 : 2));
      SetCellBackground(Colour(sep ? 0 : 4));
      for (int i = 0; i < 64; ++i) {
        // Codes 32 to 63, then 96 to 127: i = 31 gives 63 and i = 32 gives 96, so 64 to 95 are
        // left out.
        const uint8_t code = uint8_t(i < 32 ? 32 + i : 96 + i - 32);
        PutCell(code, 1 + i % 32, 14 + sep * 2 + i / 32, true, false, false);
      }
    }
    page.pen.Separated = 0;
    // Double height (rows 18 and 19), double width, underline and inverse.
    SetDoubleHeight();
    Text(1, 18, "Double height", 6, 0);
    SetNormalSize();
    page.pen.DoubleWidth = 1;
    SetCellForeground(Colour(5));
    SetCellBackground(Colour(7));
    const std::string wide = "Wide";
    // Text() steps one column per character; double-width cells need two, so the letters start in
    // columns 16, 18, 20 and 22.
    for (size_t i = 0; i < wide.size(); ++i)
      PutCell(uint8_t(wide[i]), 16 + 2 * int(i), 18, false, false, false);
    SetNormalSize();
    page.pen.Underline = 1;
    Text(26, 18, "Under", 7, 1);
    page.pen.Underline = 0;
    page.pen.Inverse = 1;
    Text(32, 18, "Inverse", 3, 0);
    page.pen.Inverse = 0;
    // 80 columns in narrow cells.
    SetNarrowCells();
    Text(1, 20, "80 columns: The quick brown fox jumps over the lazy dog. 0123456789 (#$%&*+-/)", 7,
         0);
    Text(1, 21,
         "Prestel: \x23 \x5B \x5C \x5D \x5E \x5F \x60 \x7B \x7C \x7D \x7E \x7F  "
         "accents: \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F",
         3, 0);
    // Code 128 goes to column 1 and 207 to column 80. The foreground runs through 1 to 7 and skips
    // 0, the background left by the last Text().
    for (int pos = 128; pos < 208; ++pos) {
      SetCellForeground(Colour(pos % 7 + 1));
      PutCell(uint8_t(pos), pos - 127, 22, false, false, false);
    }
    SetNormalSize();
    Text(1, 23, "Mixed: lk\x7F\x23 Tu\x5C\x7B\x7D ok", 2, 0);
    ShowStatusMessage(" Status row: narrow cells, message on green", Colour(2));
  }
};

TEST_P(TestCard, MatchesTheGoldenPicture) {
  const auto [adapter, setting] = GetParam();
  platform::PowerDown(0);
  platform::Options().adapter = adapter;
  platform::PowerOn();
  platform::dos::ChDir("\\VIDEOTEX");
  RegisterDrivers();
  InitDisplay(setting);
  Draw();
  platform::Framebuffer fb;
  platform::RenderScreen(fb);
  // The options outlive this test, so the adapter is put back before the first ASSERT, which would
  // return early on failure.
  platform::Options().adapter = platform::Adapter::Vga;
  ASSERT_GT(fb.width, 0);

  // Indexed by the adapter's enum value, so the order must follow the enum, including names the
  // suite below does not use.
  const char* names[] = {"vga", "ega", "cga", "cga16", "mcga", "herc"};
  const std::string name = std::string("test_card_") + names[int(adapter)] + ".png";
  kolvane_test::ExpectGoldenPicture(GoldenPath(name), fb);
}

INSTANTIATE_TEST_SUITE_P(Adapters, TestCard,
                         ::testing::Values(std::pair{platform::Adapter::Ega, uint8_t(3)},
                                           std::pair{platform::Adapter::Cga, uint8_t(2)},
                                           std::pair{platform::Adapter::Cga16, uint8_t(1)},
                                           std::pair{platform::Adapter::Herc, uint8_t(4)}));

}  // namespace
}  // namespace display::testing
