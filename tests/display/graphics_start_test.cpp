/*
 * Checks how graphics mode is entered, drawn in, left for text and entered again on the simulated
 * video cards. A test picks a card with Restart, starts graphics with InitDisplay, and then reads
 * video memory and controller registers directly instead of asking the renderer. The interlude
 * tests put their own functions in the global hooks and limit the free DOS memory, which decides
 * whether the picture is kept or drawn again. Card and hooks are shared by all tests, so TearDown
 * puts them back.
 */
#include "display/graphics_start.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "display/status_row.h"
#include "display_fixture.h"
#include "platform/machine/clock.h"
#include "platform/video/graph.h"
#include "platform/machine/keyscript.h"
#include "platform/video/video.h"
#include "toolkit/keys.h"

namespace display::testing {
namespace {

using videotex::page;

class GraphicsStartTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    saved_interlude_ = interlude;
    RegisterDrivers();
  }
  // Powers the machine on again with another video card.
  void Restart(platform::Adapter a) {
    // The card is chosen between power-down and power-on. The directory change and the driver
    // registration that followed the first power-on are then repeated for the new machine.
    platform::PowerDown(0);
    platform::Options().adapter = a;
    platform::PowerOn();
    platform::dos::ChDir("\\VIDEOTEX");
    RegisterDrivers();
  }
  void TearDown() override {
    // The base SetUp does not set the adapter, so a card left here would carry over into the next
    // test.
    platform::Options().adapter = platform::Adapter::Vga;
    interlude = saved_interlude_;
    DisplayTest::TearDown();
  }
  InterludeActions saved_interlude_{};
  // Selects the register through the index port, which stays on that index afterwards.
  static uint8_t GcRegister(uint8_t index) {
    platform::PortOut(0x3CE, index);
    return platform::PortIn(0x3CF);
  }
  // The four planes' bytes at A000h:off, read with read mode 0.
  static std::array<uint8_t, 4> Planes(uint16_t off) {
    std::array<uint8_t, 4> p{};
    // Register 5 holds the read and write modes. In read mode 1 a read returns a colour
    // comparison, not plane data, so the mode is switched to 0 and put back at the end; otherwise
    // later drawing would lose write mode 2.
    platform::PortOut(0x3CE, 5);
    const uint8_t mode = platform::PortIn(0x3CF);
    platform::PortOut(0x3CF, 0);
    for (uint8_t i = 0; i < 4; ++i) {
      // Register 4 chooses the plane that read mode 0 returns.
      platform::PortOut(0x3CE, 4);
      platform::PortOut(0x3CF, i);
      p[i] = platform::Read8(0xA000, off);
    }
    platform::PortOut(0x3CE, 5);
    platform::PortOut(0x3CF, mode);
    return p;
  }
  static std::vector<uint8_t> PlaneDump() {
    std::vector<uint8_t> all;
    // 28000 bytes are 350 lines of 80. Every seventh offset gives 4000 samples of four planes, and
    // since 7 and 80 share no factor the samples fall in all byte columns.
    for (uint16_t off = 0; off < 28000; off += 7)
      for (uint8_t b : Planes(off)) all.push_back(b);
    return all;
  }
};

TEST_F(GraphicsStartTest, InitDisplayPerAdapter) {
  // Adapter 0 leaves the choice to the card found; the other numbers ask for one display type, so
  // a VGA given 6 runs as CGA.
  struct Case {
    platform::Adapter machine;
    uint8_t adapter;
    int16_t driver;
    bool two_planes;
    const uint8_t* palette;
    int max_x, max_y, row_height;
  } cases[] = {
      {platform::Adapter::Vga, 0, kDriverEga, false, kEgaPalette, 639, 349, 14},
      {platform::Adapter::Vga, 5, kDriverEga, false, kEgaPalette, 639, 349, 14},
      {platform::Adapter::Ega, 3, kDriverEga, false, kEgaPalette, 639, 349, 14},
      {platform::Adapter::Vga, 6, kDriverCga, false, kCgaPalette, 639, 199, 8},
      {platform::Adapter::Mcga, 0, kDriverCga, false, kCgaPalette, 639, 199, 8},
      {platform::Adapter::Cga, 2, kDriverCga, false, kCgaPalette, 639, 199, 8},
      {platform::Adapter::Cga16, 1, kDriverCga, true, kTwoPlanePalette, 639, 199, 8},
      {platform::Adapter::Herc, 4, kDriverHercules, false, kEgaPalette, 719, 349, 14},
      {platform::Adapter::Herc, 0, kDriverHercules, false, kEgaPalette, 719, 349, 14},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would print as a character.
    SCOPED_TRACE(int(c.adapter));
    Restart(c.machine);
    InitDisplay(c.adapter);
    EXPECT_EQ(graphics.GraphicsDriver, c.driver);
    EXPECT_EQ(graphics.TwoPlaneMode, c.two_planes);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(page.Palette[i], c.palette[i]) << i;
    EXPECT_EQ(graphics.MaxX, c.max_x);
    EXPECT_EQ(graphics.MaxY, c.max_y);
    EXPECT_EQ(graphics.TextRowHeight, c.row_height);
    EXPECT_EQ(page.DrawCursor.col, 1);
    EXPECT_TRUE(platform::Video().graphics);
    if (c.driver == kDriverEga) {
      EXPECT_EQ(GcRegister(5), 0x0A);  // write mode 2, read mode 1
      // Register 3 at zero writes data unrotated and unmixed. Register 7 at zero leaves all planes
      // out of the colour comparison, so a read in mode 1 gives FFh.
      EXPECT_EQ(GcRegister(3), 0x00);
      EXPECT_EQ(GcRegister(7), 0x00);
      const uint8_t* pal = platform::Video().palette;
      // EGA colours have two bits for each of red, green and blue: 24h (100100b) sets both red
      // bits, 36h (110110b) both red and both green.
      EXPECT_EQ(pal[1], 0x01);
      EXPECT_EQ(pal[3], 0x3B);
      EXPECT_EQ(pal[4], 0x24);
      EXPECT_EQ(pal[5], 0x2D);
      EXPECT_EQ(pal[14], 0x36);
      EXPECT_EQ(pal[15], 0x3F);
    }
  }
}

TEST_F(GraphicsStartTest, GraphicsThatCannotStartEndTheProgram) {
  Restart(platform::Adapter::Herc);
  try {
    InitDisplay(3);  // EGA asked for on a Hercules card
    ADD_FAILURE() << "expected the program to end";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  int cols = 0, rows = 0;
  std::string screen;
  // The cells are joined without line breaks, so the message is found wherever it stands on the
  // screen.
  for (const auto& cell : platform::TextCells(&cols, &rows)) screen += char(cell.ch);
  EXPECT_NE(screen.find("Graphics error: "), std::string::npos);
}

TEST_F(GraphicsStartTest, EgaGlyphBytesInThePlanes) {
  InitDisplay(5);
  FontBuffer[0x41 * 28] = 0xF0;  // first row of 'A': F0h, 0Fh
  FontBuffer[0x41 * 28 + 1] = 0x0F;
  SetCellForeground(14);  // 1110b
  SetCellBackground(1);   // 0001b
  // A normal cell is two bytes wide, so column 2 of row 1 starts at offset 2.
  PutCell(0x41, 2, 1, false, false, false);
  // Plane 0 holds the background's bit (0001b), planes 1-3 the foreground's (1110b).
  EXPECT_EQ(Planes(2), (std::array<uint8_t, 4>{0x0F, 0xF0, 0xF0, 0xF0}));
  EXPECT_EQ(Planes(3), (std::array<uint8_t, 4>{0xF0, 0x0F, 0x0F, 0x0F}));
  // Double width: four bytes, each glyph byte doubled.
  page.pen.DoubleWidth = 1;
  PutCell(0x41, 5, 3, false, false, false);
  // A text row takes 14 lines of 80 bytes, 1120 in all; row 3 lies two rows down, and column 5
  // starts at byte 8.
  const uint16_t off = 2 * 1120 + 8;
  EXPECT_EQ(Planes(off)[1], 0xFF);
  EXPECT_EQ(Planes(off + 1)[1], 0x00);
  EXPECT_EQ(Planes(off + 2)[1], 0x00);
  EXPECT_EQ(Planes(off + 3)[1], 0xFF);
  // Narrow: one byte, the second bit of each pair.
  SetNarrowCells();
  // The row F00Fh has the pairs 11 11 00 00 00 00 11 11, which narrow to 11000011b, C3h. Column 10
  // is now byte 9.
  PutCell(0x41, 10, 1, false, false, false);
  EXPECT_EQ(Planes(9)[1], 0xC3);
  // The BIOS scroll moves the pixels and write mode 2 comes back.
  ScrollPage(true);
  EXPECT_EQ(Planes(1120 + 8)[1], 0xFF);  // what was row 3 is now row 2
  EXPECT_EQ(GcRegister(5), 0x0A);
  ClearScreen();
  EXPECT_EQ(Planes(1120 + 8)[1], 0x00);
  EXPECT_EQ(GcRegister(5), 0x0A);
}

TEST_F(GraphicsStartTest, StartupPictureWaitsForAKeyOrTenSeconds) {
  core::support.MessageTable[42] = "Press a key";
  core::config.DisplayAdapter = 5;
  platform::LoadKeyScriptText("wait 12\nEsc\n");  // Esc comes 12 s from now
  uint32_t start = platform::TickCount();
  ShowStartupPicture();
  EXPECT_FALSE(graphics.StartupKeyPressed);
  // The clock ticks about 18.2 times a second: ten seconds are 182 ticks and 200 ms nearly 4 more.
  EXPECT_GE(platform::TickCount() - start, 182u);  // ten seconds, then 200 ms
  EXPECT_LE(platform::TickCount() - start, 190u);
  EXPECT_FALSE(platform::Video().graphics);

  start = platform::TickCount();
  // About 1.8 seconds remain before Esc, some 33 ticks; with the closing 200 ms this stays under
  // 45.
  ShowStartupPicture();  // the key ends the wait at once
  EXPECT_TRUE(graphics.StartupKeyPressed);
  EXPECT_TRUE(graphics.StartupEscPressed);
  EXPECT_LE(platform::TickCount() - start, 45u);
}

TEST_F(GraphicsStartTest, EgaInterludeKeepsThePageWithSixteenKilobytes) {
  InitDisplay(5);
  // Colours and letters change from column to column, so a lost or swapped plane shows up in the
  // comparison.
  for (int c = 1; c <= 40; ++c) {
    SetCellForeground(page.Palette[c % 8]);
    SetCellBackground(page.Palette[(c / 8) % 8]);
    for (int r = 1; r <= 24; r += 3) PutCell(uint8_t('A' + c % 26), c, r, false, false, false);
  }
  const std::vector<uint8_t> before = PlaneDump();
  uint8_t palette[17], dac[256][3];
  std::memcpy(palette, platform::Video().palette, sizeof palette);
  std::memcpy(dac, platform::Video().dac, sizeof dac);
  // The hooks are lambdas without captures and can reach only static variables. These keep their
  // values between runs, hence the resets.
  static int shown_page;
  static bool text_mode_seen;
  shown_page = 0;
  text_mode_seen = false;
  interlude.ShowHelpPage = [](int n) {
    shown_page = n;
    text_mode_seen = !platform::Video().graphics;
    // On an EGA the text screen uses the same memory as the planes, so this overwrites part of the
    // picture.
    platform::Fill(0xB800, 0, 0x41, 4000);  // the help page writes its text screen
  };
  static bool redrawn;
  redrawn = false;
  interlude.RedrawPage = [] { redrawn = true; };
  // Exactly 16384 free bytes are still enough; the second half of the test tries the other side of
  // the limit.
  platform::dos::SetMaxAvail(16384);
  ShowTextInterlude(4);
  EXPECT_EQ(shown_page, 4);
  EXPECT_TRUE(text_mode_seen);
  EXPECT_FALSE(redrawn);
  EXPECT_TRUE(platform::Video().graphics);
  EXPECT_EQ(PlaneDump(), before);
  EXPECT_EQ(GcRegister(5), 0x0A);
  EXPECT_EQ(std::memcmp(palette, platform::Video().palette, sizeof palette), 0);
  EXPECT_EQ(std::memcmp(dac, platform::Video().dac, sizeof dac), 0);

  // One byte less: the page is drawn again from the store instead.
  platform::dos::SetMaxAvail(16383);
  // No reset is needed, since redrawn was just checked to be false.
  ShowTextInterlude(5);
  EXPECT_EQ(shown_page, 5);
  EXPECT_TRUE(redrawn);
  EXPECT_EQ(GcRegister(5), 0x0A);
}

TEST_F(GraphicsStartTest, CgaAndHerculesInterludeKeepTheScreenImage) {
  struct Case {
    platform::Adapter machine;
    uint8_t adapter;
    uint16_t seg;
    uint32_t bytes;
  } cases[] = {{platform::Adapter::Cga, 2, 0xB800, 16384},
               {platform::Adapter::Cga16, 1, 0xB800, 32768},
               {platform::Adapter::Herc, 4, 0xB000, 32768}};
  static bool redrawn;
  interlude.RedrawPage = [] { redrawn = true; };
  interlude.ShowHelpPage = [](int) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.adapter));
    Restart(c.machine);
    InitDisplay(c.adapter);
    for (int col = 1; col <= 40; ++col) {
      SetCellForeground(page.Palette[col % 8]);
      SetCellBackground(page.Palette[(col / 5) % 8]);
      for (int r = 1; r <= 24; r += 2)
        PutCell(uint8_t('a' + col % 26), col, r, false, false, false);
    }
    std::vector<uint8_t> before(c.bytes), after(c.bytes);
    platform::CopyOut(c.seg, 0, before.data(), c.bytes);
    // The low-memory half of the previous case left this true.
    redrawn = false;
    // The limit is 32768 bytes for all three cards, even for plain CGA, whose image is half that
    // size.
    platform::dos::SetMaxAvail(32768);
    ShowTextInterlude(4);
    EXPECT_FALSE(redrawn);
    EXPECT_TRUE(platform::Video().graphics);
    platform::CopyOut(c.seg, 0, after.data(), c.bytes);
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
    EXPECT_TRUE(before == after);
    if (c.adapter == 1) {
      EXPECT_EQ(graphics.TwoPlaneMode, true);
    }

    // The hook only sets a flag and draws nothing, so the image is not compared here.
    platform::dos::SetMaxAvail(32767);
    ShowTextInterlude(4);
    EXPECT_TRUE(redrawn);
    EXPECT_TRUE(platform::Video().graphics);
  }
}

}  // namespace
}  // namespace display::testing
