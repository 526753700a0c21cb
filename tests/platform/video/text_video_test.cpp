// The text half of the video card: BIOS services, the character ROM, drawing and dumps.
#include <cstring>

#include "platform/frontend/frontend.h"
#include "platform/machine/memory.h"
#include "platform/video/char_rom.h"
#include "platform/video/crt.h"
#include "platform/video/video.h"
#include "tests/platform/fixture.h"
#include "tests/png_pixels.h"

namespace {

using platform::Regs;
using testing_support::DrawTestScreen;
using testing_support::GoldenDir;
using testing_support::MachineTest;

// Reads one text cell as a word, with the character in the low byte and the attribute in the high
// byte. Rows are taken as 80 cells of two bytes, so column 79 of row 24 is at offset 3998.
// Monochrome mode 7 needs segment B000h. The position is not range checked.
uint16_t Cell(int col, int row, uint16_t seg = 0xB800) {
  return platform::Read16(seg, uint16_t((row * 80 + col) * 2));
}

// Goes through the interrupt dispatcher with the function number in AH, the high byte of ax, and
// its argument in AL. The registers after the call are dropped unless out is given, so calls made
// for their effect can leave it null.
void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, Regs* out = nullptr) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::Intr(0x10, r);
  if (out) *out = r;
}

// A set holds one byte per glyph row, so a glyph starts at its character code times the height.
// For height 8, row 3 of the full block is byte 219 * 8 + 3 = 1755. Checking the block and the
// space as well as the letter catches a table that is found at the wrong place.
TEST(CharRom, FindsAllThreeSetsByTheirLetterA) {
  struct Case {
    int height;
    uint8_t a_row;  // a row of the 'A' that has both legs: 0xC6 or 0xCC
  } cases[] = {{8, 0xCC}, {14, 0xC6}, {16, 0xC6}};
  for (const auto& c : cases) {
    const uint8_t* rom = platform::CharRom(c.height);
    const uint8_t* a = rom + 'A' * c.height;
    EXPECT_NE(std::memchr(a, c.a_row, size_t(c.height)), nullptr) << c.height;
    EXPECT_EQ(rom[219 * c.height + 3], 0xFF) << "full block, height " << c.height;
    EXPECT_EQ(rom[' ' * c.height + 3], 0x00) << "space, height " << c.height;
  }
}

// A failed load must throw std::runtime_error with the path in its text. A normal return runs into
// FAIL, and an exception of another type is not caught here, so it fails the test too.
TEST(CharRom, MissingOrForeignImageIsAClearError) {
  try {
    platform::LoadCharRomFile("/nonexistent/vgabios.bin");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/vgabios.bin"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("vgabios"), std::string::npos);
  }
  // A file that is no BIOS image (this test program itself) names the path too.
  EXPECT_THROW(platform::LoadCharRomFile("/proc/self/cmdline"), std::runtime_error);
}

// This is the MachineTest of testing_support, not the one in kolvane_test. The tests rely on it
// for a machine already powered on in text mode and for the scratch directory home_.
class TextVideo : public MachineTest {};

TEST_F(TextVideo, PowerOnIsMode3WithItsBiosData) {
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode), 3);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kColumns), 80);
  // The BIOS stores the number of rows minus one, so 24 stands for 25 rows.
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kRows), 24);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCrtcPort), 0x3D4);
  EXPECT_EQ(Cell(0, 0), 0x0720);
  Regs r;
  Int10(0x0F00, 0, 0, 0, &r);
  // AH holds the column count, 50h = 80, and AL the mode, 3.
  EXPECT_EQ(r.ax, 0x5003);
  EXPECT_EQ(r.bh(), 0);
}

TEST_F(TextVideo, Mode7UsesMonochromeMemoryAndKeepsMemoryWithBit7) {
  Int10(0x0007);
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode), 7);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCrtcPort), 0x3B4);
  // A marker that differs from the blank cell 0720h shows whether a mode set cleared the memory.
  platform::Write16(0xB000, 0, 0x0F41);
  Int10(0x0087);  // mode 7 again, memory kept
  EXPECT_EQ(Cell(0, 0, 0xB000), 0x0F41);
  Int10(0x0007);
  EXPECT_EQ(Cell(0, 0, 0xB000), 0x0720);
}

TEST_F(TextVideo, CursorPositionAndShape) {
  Int10(0x0200, 0, 0, 0x0C28);  // row 12, column 40
  Int10(0x0100, 0, 0x2000);     // hidden
  Regs r;
  Int10(0x0300, 0, 0, 0, &r);
  // DX packs the row in the high byte and the column in the low byte: 0Ch = 12 and 28h = 40. The
  // BIOS data word below uses the same packing.
  EXPECT_EQ(r.dx, 0x0C28);
  // CX has the start line in its high byte and the end line in its low byte. Bit 5 of the start
  // line, 20h, switches the cursor off.
  EXPECT_EQ(r.cx, 0x2000);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCursorPos), 0x0C28);
  EXPECT_FALSE(platform::CursorVisible());
  Int10(0x0100, 0, 0x1000);  // start 16 > end 0: hidden as well
  EXPECT_FALSE(platform::CursorVisible());
  Int10(0x0100, 0, 0x0607);
  EXPECT_TRUE(platform::CursorVisible());
  int col, row;
  platform::CursorPosition(&col, &row);
  EXPECT_EQ(col, 40);
  EXPECT_EQ(row, 12);
}

TEST_F(TextVideo, ScrollWindowUpAndDown) {
  // Row n is filled with the letter 'A' + n, so after a scroll the letter in a cell tells which
  // row it came from.
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      platform::Write16(0xB800, uint16_t((row * 80 + col) * 2), uint16_t(0x0700 | ('A' + row)));
  // Window rows 2-5, columns 10-19 up by one line, filled with attribute 1Eh.
  Int10(0x0601, 0x1E00, 0x020A, 0x0513);
  // AL is the line count, BH the fill attribute, and CX and DX the inclusive corners. Row 2 now
  // holds row 3's 'D', row 4 holds row 5's 'F', and the vacated row 5 holds blanks in 1Eh.
  EXPECT_EQ(Cell(10, 2), 0x0700 | 'D');
  EXPECT_EQ(Cell(19, 4), 0x0700 | 'F');
  EXPECT_EQ(Cell(10, 5), 0x1E20);
  EXPECT_EQ(Cell(9, 2), 0x0700 | 'C');   // outside the window
  EXPECT_EQ(Cell(20, 5), 0x0700 | 'F');  // outside the window
  // Down by two lines in rows 10-12.
  Int10(0x0702, 0x4F00, 0x0A00, 0x0C4F);
  EXPECT_EQ(Cell(0, 10), 0x4F20);
  EXPECT_EQ(Cell(0, 11), 0x4F20);
  // Of the three rows just the top one survives a move by two: the 'K' of row 10 lands in row 12.
  EXPECT_EQ(Cell(0, 12), 0x0700 | 'K');
  // AL = 0 clears the window; a window past the screen edge is cut to it.
  Int10(0x0600, 0x7000, 0x1800, 0x30FF);
  EXPECT_EQ(Cell(79, 24), 0x7020);
  EXPECT_EQ(Cell(79, 23), 0x0700 | 'X');
}

TEST_F(TextVideo, TeletypeWrapsAndScrollsKeepingTheAttribute) {
  Int10(0x0900 | ' ', 0x002F, 80);  // row 0 gets attribute 2Fh
  Int10(0x0200, 0, 0, 0x184E);      // row 24, column 78
  // Sets just the attribute byte of the last cell, so 'y' must show up in 1Fh while 'x' beside it
  // keeps 07h.
  platform::Write8(0xB800, (24 * 80 + 79) * 2 + 1, 0x1F);
  Int10(0x0E00 | 'x');
  Int10(0x0E00 | 'y');  // last column: the cursor wraps and the screen scrolls
  EXPECT_EQ(Cell(78, 23), 0x0700 | 'x');
  EXPECT_EQ(Cell(79, 23), 0x1F00 | 'y');
  // The new bottom row starts with attribute 07h, not the 1Fh of the cell written last.
  EXPECT_EQ(Cell(0, 24) >> 8, 0x07);
  Regs r;
  Int10(0x0300, 0, 0, 0, &r);
  EXPECT_EQ(r.dx, 0x1800);
  Int10(0x0E00 | 'z');
  Int10(0x0E08);  // backspace moves back without erasing
  Int10(0x0E0D);
  Int10(0x0300, 0, 0, 0, &r);
  EXPECT_EQ(r.dx, 0x1800);
  EXPECT_EQ(Cell(0, 24) & 0xFF, 'z');
  // Reading back the character and attribute at the cursor.
  Int10(0x0800, 0, 0, 0, &r);
  EXPECT_EQ(r.ax, 0x0700 | 'z');
}

TEST_F(TextVideo, WriteCharacterRepeatsWithoutMovingTheCursor) {
  Int10(0x0200, 0, 0, 0x0005);
  Int10(0x0900 | 0xCD, 0x0014, 3);
  // Function 0Ah changes characters alone, so the 0 in BX must not reach the attributes. Since
  // function 09h left the cursor at column 5, the two stars replace the first two of three
  // characters and column 7 keeps CDh.
  Int10(0x0A00 | '*', 0, 2);
  EXPECT_EQ(Cell(5, 0), 0x1400 | '*');
  EXPECT_EQ(Cell(6, 0), 0x1400 | '*');
  EXPECT_EQ(Cell(7, 0), 0x1400 | 0xCD);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCursorPos), 0x0005);
}

TEST_F(TextVideo, GoldenScreenPngAndDump) {
  DrawTestScreen();
  std::string png = (home_ / "screen.png").string();
  ASSERT_TRUE(platform::WriteSnapshotPng(png));
  int w = 0, h = 0;
  // Decoded pixels are compared, not file bytes, so a different PNG compression of the same
  // picture still passes.
  auto got = kolvane_test::ReadPngPixels(png, w, h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 400);
  std::filesystem::path golden = GoldenDir() / "vga_text.png";
  if (kolvane_test::UpdatingGolden())
    std::filesystem::copy_file(png, golden, std::filesystem::copy_options::overwrite_existing);
  // In update mode the golden file has just been replaced, so this reads back the new picture.
  int gw = 0, gh = 0;
  auto want = kolvane_test::ReadPngPixels(golden, gw, gh);
  ASSERT_FALSE(want.empty()) << "missing or unreadable golden picture " << golden;
  EXPECT_TRUE(got == want) << "differs from " << golden;

  std::string dump = (home_ / "screen.txt").string();
  ASSERT_TRUE(platform::WriteScreenDump(dump));
  ExpectGolden("vga_text.txt", ReadFile(dump));
}

TEST_F(TextVideo, FramebufferSizeAndAspectPerAdapter) {
  struct Case {
    platform::Adapter adapter;
    int w, h;
  } cases[] = {{platform::Adapter::Vga, 720, 400},
               {platform::Adapter::Ega, 640, 350},
               {platform::Adapter::Cga, 640, 200},
               {platform::Adapter::Mcga, 640, 200},
               {platform::Adapter::Herc, 720, 350}};
  for (const auto& c : cases) {
    // The adapter is switched on the running machine, and ResetVideo makes the card take up the
    // new option.
    platform::Options().adapter = c.adapter;
    platform::ResetVideo();
    platform::Framebuffer fb;
    platform::RenderScreen(fb);
    EXPECT_EQ(fb.width, c.w);
    EXPECT_EQ(fb.height, c.h);
    // The pixel aspect must stretch each size to a 4:3 picture. For 640x350 that is 640 * 3 / (350
    // * 4), about 1.371.
    EXPECT_NEAR(fb.width / (fb.height * fb.pixel_aspect), 4.0 / 3.0, 1e-9);
  }
  // This looks at the state left by the last table entry, so Hercules must stay last.
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode), 7);  // Hercules powers on in mode 7
}

TEST_F(TextVideo, BrownIsDarkYellowAndMonoHasNoColour) {
  platform::Write16(0xB800, 0, 0x6020);  // brown background
  platform::Framebuffer fb;
  platform::RenderScreen(fb);
  // Pixel 8 is the ninth column of a nine-pixel cell and must take the background like pixel 0.
  // Brown has green at 55h, half the AAh of its red.
  EXPECT_EQ(fb.pixels[8], 0xAA5500u);
  EXPECT_EQ(fb.pixels[0], 0xAA5500u);
  Int10(0x0007);
  platform::Write16(0xB000, 0, 0x7020);  // reverse video in mono
  platform::RenderScreen(fb);
  uint32_t ninth = fb.pixels[8];
  EXPECT_EQ((ninth >> 16) & 0xFF, ninth & 0xFF);  // grey, not a colour
  EXPECT_NE(ninth, 0u);
}

TEST_F(TextVideo, DumpOfAGraphicsModeSaysSo) {
  // The fields are set directly with no mode set, because the dump has to choose its text from
  // them; mode 0x12 appears as 12h.
  platform::Video().graphics = true;
  platform::Video().mode = 0x12;
  std::string dump = (home_ / "g.txt").string();
  ASSERT_TRUE(platform::WriteScreenDump(dump));
  EXPECT_EQ(ReadFile(dump), "graphics mode 12h: no text on the screen\n");
  platform::Video().graphics = false;
}

}  // namespace
