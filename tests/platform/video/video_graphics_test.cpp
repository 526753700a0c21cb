// int 10h in graphics modes, the CGA and Hercules memory layouts, the two-plane mode and the
// pictures the monitor shows.
#include <vector>

#include "tests/platform/video/machine_fixture.h"
#include "platform/video/cga.h"
#include "platform/video/ega.h"
#include "platform/video/graph.h"
#include "platform/video/hercules.h"

namespace {

using namespace kolvane_test;
using platform::Adapter;
namespace graph = platform::graph;

uint32_t PixelAt(int x, int y) {
  platform::Framebuffer fb;
  platform::RenderGraphicsMode(fb);
  EXPECT_GT(fb.width, x);
  EXPECT_GT(fb.height, y);
  return fb.pixels[size_t(y) * size_t(fb.width) + size_t(x)];
}

class VideoGraphicsTest : public MachineTest {};

TEST_F(VideoGraphicsTest, CgaScanlinesInterleave) {
  PowerOnWith(Adapter::Cga);
  Int10(0x0004);
  EXPECT_EQ(platform::cga::LineOffset(0), 0);
  EXPECT_EQ(platform::cga::LineOffset(1), 8192);
  EXPECT_EQ(platform::cga::LineOffset(2), 80);
  EXPECT_EQ(platform::cga::LineOffset(199), 99 * 80 + 8192);
  // Pixel (5, 3), value 2: scanline 3 is at 80 + 8192, the pixel in bits 5-4 of byte 1.
  Int10(0x0C02, 0, 5, 3);
  EXPECT_EQ(platform::Read8(0xB800, 8192 + 80 + 1), 0x20);
  EXPECT_EQ(Int10(0x0D00, 0, 5, 3).al(), 2);
  // The BIOS palette of mode 4: cyan, magenta, white, intense.
  EXPECT_EQ(PixelAt(5, 3), 0xFF55FFu);
  EXPECT_EQ(PixelAt(4, 3), 0x000000u);
  platform::Framebuffer fb;
  platform::RenderGraphicsMode(fb);
  EXPECT_EQ(fb.width, 320);
  EXPECT_EQ(fb.height, 200);
  EXPECT_DOUBLE_EQ(fb.pixel_aspect, 1.2);
}

TEST_F(VideoGraphicsTest, HerculesScanlinesInFourBanks) {
  PowerOnWith(Adapter::Herc);
  graph::RegisterBGIdriver("Herc");
  int driver = graph::kHercMono, mode = 0;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  EXPECT_EQ(platform::hercules::LineOffset(5), 90 + 8192);
  EXPECT_EQ(platform::hercules::LineOffset(347), 86 * 90 + 3 * 8192);
  platform::Write8(0xB000, 90 + 8192 + 2, 0x80);  // scanline 5, pixels 16-23
  platform::Framebuffer fb;
  platform::RenderGraphicsMode(fb);
  ASSERT_EQ(fb.width, 720);
  ASSERT_EQ(fb.height, 348);
  EXPECT_NEAR(fb.pixel_aspect, 1.5517, 1e-4);
  EXPECT_EQ(fb.pixels[5 * 720 + 16], 0xFFFFFFu);
  EXPECT_EQ(fb.pixels[5 * 720 + 17], 0u);
  EXPECT_EQ(fb.pixels[4 * 720 + 16], 0u);
  // Video off through the mode control port blanks the screen.
  platform::PortOut(0x3B8, 0x02);
  platform::RenderGraphicsMode(fb);
  EXPECT_EQ(fb.pixels[5 * 720 + 16], 0u);
}

// The renderer's CGA pattern table, indexed by the two-plane Palette entries of the eight
// Videotex colours, shows those colours once the port sequence has switched the card over.
TEST_F(VideoGraphicsTest, TwoPlaneModeShowsTheVideotexColours) {
  PowerOnWith(Adapter::Cga16);
  graph::RegisterBGIdriver("CGA");
  int driver = graph::kCGA, mode = 0;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  const uint8_t kPorts[][2] = {{0xD8, 0x02}, {0xDD, 0x10}, {0xD8, 0x02}, {0xD8, 0x2A},
                               {0xD9, 0x30}, {0xDF, 0x80}, {0xDD, 0x10}};
  for (auto& p : kPorts) platform::PortOut(uint16_t(0x300 | p[0]), p[1]);
  ASSERT_TRUE(platform::cga::TwoPlaneActive());
  const uint16_t kPattern[8][2] = {{0x0000, 0x0000}, {0x0000, 0xAAAA}, {0x5555, 0x0000},
                                   {0x5555, 0xAAAA}, {0xAAAA, 0x0000}, {0xAAAA, 0xAAAA},
                                   {0xFFFF, 0x5555}, {0xFFFF, 0xFFFF}};
  const uint8_t kTwoPlanePalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black, red, ... white
  const uint32_t kShown[8] = {0x000000, 0xAA0000, 0x00AA00, 0xFFFF55,
                              0x0000AA, 0xAA00AA, 0x00AAAA, 0xFFFFFF};
  for (int colour = 0; colour < 8; ++colour) {
    const uint16_t* pat = kPattern[kTwoPlanePalette[colour]];
    uint16_t off = uint16_t(colour * 2);  // one 8-pixel cell per colour on scanline 0
    platform::Write16(0xB800, off, pat[0]);
    platform::Write16(0xBC00, off, pat[1]);
  }
  platform::Framebuffer fb;
  platform::RenderGraphicsMode(fb);
  for (int colour = 0; colour < 8; ++colour)
    for (int x = colour * 8; x < colour * 8 + 8; ++x)
      EXPECT_EQ(fb.pixels[size_t(x)], kShown[colour]) << "Videotex colour " << colour;
}

TEST_F(VideoGraphicsTest, TwoPlanePortsIgnoredOnPlainCga) {
  PowerOnWith(Adapter::Cga);
  Int10(0x0004);
  platform::PortOut(0x3DD, 0x10);
  EXPECT_FALSE(platform::cga::TwoPlaneActive());
  // The graphics library's mode 0 palette: light green, light red, yellow.
  Int10(0x0B00, 0x0010);
  Int10(0x0B00, 0x0100);
  platform::Write8(0xB800, 0, 0x1B);  // pixels 0, 1, 2, 3
  EXPECT_EQ(PixelAt(0, 0), 0x000000u);
  EXPECT_EQ(PixelAt(1, 0), 0x55FF55u);
  EXPECT_EQ(PixelAt(2, 0), 0xFF5555u);
  EXPECT_EQ(PixelAt(3, 0), 0xFFFF55u);
}

TEST_F(VideoGraphicsTest, CgaModeColoursOnEveryColourAdapter) {
  for (Adapter a : {Adapter::Cga, Adapter::Cga16, Adapter::Mcga, Adapter::Ega, Adapter::Vga}) {
    PowerOnWith(a);
    Int10(0x0004);
    Int10(0x0C02, 0, 1, 0);
    EXPECT_EQ(PixelAt(1, 0), 0xFF55FFu) << int(a);  // light magenta of the BIOS palette
    if (a == Adapter::Mcga) {
      // MCGA shows the CGA colours through its DAC.
      Int10(0x1010, 0x3D, 0x0000, 0x1500);
      EXPECT_EQ(PixelAt(1, 0), 0x550000u);
    }
    platform::PowerDown(0);
  }
}

TEST_F(VideoGraphicsTest, EgaScrollMovesFourteenLineRows) {
  PowerOnWith(Adapter::Ega);
  Int10(0x0010);
  auto& e = platform::ega::Ega();
  // Column 3 of character row 1 (scanlines 14-27) in colour 5 (planes 0 and 2).
  for (int s = 14; s < 28; ++s) {
    e.plane[0][s * 80 + 3] = 0xFF;
    e.plane[2][s * 80 + 3] = 0xFF;
  }
  Gc(5, 0x0A);  // the renderer's write mode 2, which the BIOS does not keep
  Int10(0x0601, 0x0200, 0x0000, 0x184F);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 0).al(), 5);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 13).al(), 5);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 14).al(), 0);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 335).al(), 0);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 336).al(), 2);  // row 24 filled with attribute 2
  EXPECT_EQ(Int10(0x0D00, 0, 639, 349).al(), 2);
  EXPECT_EQ(e.gc[platform::ega::kMode], 0x00);
  EXPECT_EQ(e.gc[platform::ega::kBitMask], 0xFF);
  // And down again from row 0 to row 2, over columns 0-9 only.
  Int10(0x0702, 0x0000, 0x0000, 0x1809);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 0).al(), 0);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 28).al(), 5);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 41).al(), 5);
  EXPECT_EQ(Int10(0x0D00, 0, 24, 42).al(), 0);
  EXPECT_EQ(Int10(0x0D00, 0, 80, 349).al(), 2);  // column 10 untouched
}

TEST_F(VideoGraphicsTest, CgaScrollMovesEightLineRows) {
  PowerOnWith(Adapter::Cga);
  Int10(0x0004);
  Int10(0x0C03, 0, 100, 9);  // character row 1
  Int10(0x0601, 0x0100, 0x0000, 0x1827);
  EXPECT_EQ(Int10(0x0D00, 0, 100, 1).al(), 3);
  EXPECT_EQ(Int10(0x0D00, 0, 100, 9).al(), 0);
  EXPECT_EQ(Int10(0x0D00, 0, 100, 199).al(), 1);  // fill attribute 1
}

TEST_F(VideoGraphicsTest, PaletteAndDacRoundTrip) {
  PowerOnWith(Adapter::Vga);
  Int10(0x0010);
  Int10(0x1010, 5, 0x0203, 0x0100);  // DAC 5 := (1, 2, 3)
  auto r = Int10(0x1015, 5);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.ch(), 2);
  EXPECT_EQ(r.cl(), 3);
  // Blocks through memory: 256 DAC entries and 17 palette registers out and back in.
  platform::Regs q;
  for (int i = 0; i < 768; ++i) platform::Write8(0x2000, uint16_t(i), uint8_t((i * 7) & 0x3F));
  for (int i = 0; i < 17; ++i) platform::Write8(0x2100, uint16_t(i), uint8_t(0x3F - i));
  q.ax = 0x1012, q.bx = 0, q.cx = 256, q.es = 0x2000, q.dx = 0;
  platform::Int10(q);
  q.ax = 0x1002, q.es = 0x2100, q.dx = 0;
  platform::Int10(q);
  q.ax = 0x1017, q.bx = 0, q.cx = 256, q.es = 0x3000, q.dx = 0;
  platform::Int10(q);
  q.ax = 0x1009, q.es = 0x3100, q.dx = 0;
  platform::Int10(q);
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(platform::Read8(0x3000, uint16_t(i)), (i * 7) & 0x3F) << i;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(platform::Read8(0x3100, uint16_t(i)), 0x3F - i);
  EXPECT_EQ(Int10(0x1007, 0x0003).bh(), 0x3C);
  // The DAC ports see the same registers.
  platform::PortOut(0x3C7, 5);
  EXPECT_EQ(platform::PortIn(0x3C9), (15 * 7) & 0x3F);
  platform::PortOut(0x3C8, 9);
  platform::PortOut(0x3C9, 10);
  platform::PortOut(0x3C9, 20);
  platform::PortOut(0x3C9, 30);
  EXPECT_EQ(Int10(0x1015, 9).ch(), 20);
}

TEST_F(VideoGraphicsTest, RenderedColoursPerAdapter) {
  // Pixel value 3 in mode 10h: EGA shows its 6-bit palette colour, VGA goes through the DAC.
  PowerOnWith(Adapter::Ega);
  Int10(0x0010);
  Int10(0x0C03, 0, 10, 20);
  EXPECT_EQ(PixelAt(10, 20), 0x00AAAAu);
  Int10(0x1000, 0x3B03);  // palette register 3 := 3Bh, cyan with a third of red
  EXPECT_EQ(PixelAt(10, 20), 0x55FFFFu);
  Int10(0x1010, 0x3B, 0x0000, 0x3F00);  // no DAC on an EGA: no change
  EXPECT_EQ(PixelAt(10, 20), 0x55FFFFu);
  platform::Framebuffer fb;
  platform::RenderGraphicsMode(fb);
  EXPECT_EQ(fb.width, 640);
  EXPECT_EQ(fb.height, 350);
  EXPECT_NEAR(fb.pixel_aspect, 1.3714, 1e-4);
  platform::PowerDown(0);

  PowerOnWith(Adapter::Vga);
  Int10(0x0010);
  Int10(0x0C03, 0, 10, 20);
  EXPECT_EQ(PixelAt(10, 20), 0x00AAAAu);
  Int10(0x1010, 0x03, 0x0000, 0x3F00);  // DAC 3 := pure red
  EXPECT_EQ(PixelAt(10, 20), 0xFF0000u);
}

TEST_F(VideoGraphicsTest, DisplayCombinationAndEgaInformation) {
  struct Case {
    Adapter adapter;
    uint8_t code;
    bool ega_info;
  };
  const Case cases[] = {{Adapter::Vga, 0x08, true},   {Adapter::Ega, 0x04, true},
                        {Adapter::Cga, 0x02, false},  {Adapter::Cga16, 0x02, false},
                        {Adapter::Mcga, 0x0C, false}, {Adapter::Herc, 0x01, false}};
  for (const auto& c : cases) {
    PowerOnWith(c.adapter);
    auto r = Int10(0x1A00);
    EXPECT_EQ(r.al(), 0x1A);
    EXPECT_EQ(r.bl(), c.code) << int(c.adapter);
    auto e = Int10(0x1200, 0x0010);
    EXPECT_EQ(e.bl() != 0x10, c.ega_info) << int(c.adapter);
    platform::PowerDown(0);
  }
}

TEST_F(VideoGraphicsTest, EightByEightCharacterSet) {
  struct Case {
    Adapter adapter;
    int rows;
  };
  for (const auto& c : {Case{Adapter::Vga, 50}, Case{Adapter::Ega, 43}}) {
    PowerOnWith(c.adapter);
    Int10(0x0003);
    Int10(0x1112, 0x0000);
    EXPECT_EQ(platform::Read8(0x40, platform::bda::kRows), c.rows - 1);
    EXPECT_EQ(platform::Video().char_height, 8);
    EXPECT_EQ(Int10(0x1130, 0x0000).cx, 8);
    platform::PowerDown(0);
  }
}

TEST_F(VideoGraphicsTest, ModesPerAdapterAndModeQuery) {
  PowerOnWith(Adapter::Cga);
  Int10(0x0010);  // not on a CGA: ignored
  EXPECT_FALSE(platform::Video().graphics);
  Int10(0x0006);
  EXPECT_TRUE(platform::Video().graphics);
  auto r = Int10(0x0F00);
  EXPECT_EQ(r.al(), 0x06);
  EXPECT_EQ(r.ah(), 80);
  platform::PowerDown(0);

  PowerOnWith(Adapter::Vga);
  Int10(0x0013);
  EXPECT_EQ(platform::Video().mode, 0x13);
  Int10(0x0C2A, 0, 7, 9);
  EXPECT_EQ(platform::Read8(0xA000, 9 * 320 + 7), 0x2A);  // one byte a pixel
  EXPECT_EQ(Int10(0x0D00, 0, 7, 9).al(), 0x2A);
  Int10(0x0012);
  EXPECT_EQ(Int10(0x0F00).al(), 0x12);
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kRows), 29);
}

TEST_F(VideoGraphicsTest, ImagesRoundTrip) {
  enum Layout { kPlanar, kCga4, kCga2, kHerc };
  struct Case {
    Adapter adapter;
    int driver, mode, colours;
    Layout layout;
  };
  const Case cases[] = {{Adapter::Ega, graph::kEGA, 1, 16, kPlanar},
                        {Adapter::Vga, graph::kVGA, 2, 16, kPlanar},
                        {Adapter::Cga, graph::kCGA, 0, 4, kCga4},
                        {Adapter::Cga, graph::kCGA, 4, 2, kCga2},
                        {Adapter::Herc, graph::kHercMono, 0, 2, kHerc}};
  for (const auto& c : cases) {
    PowerOnWith(c.adapter);
    graph::RegisterBGIdriver("CGA");
    graph::RegisterBGIdriver("EGA/VGA");
    graph::RegisterBGIdriver("Herc");
    int driver = c.driver, mode = c.mode;
    graph::InitGraph(&driver, &mode, "");
    ASSERT_EQ(graph::GraphResult(), graph::grOk);
    auto put = [&](int x, int y, uint8_t v) {
      switch (c.layout) {
        case kPlanar:
          platform::ega::PutPixel(x, y, 80, 0, v, false);
          break;
        case kCga4:
          platform::cga::PutPixel(x, y, v, false, false);
          break;
        case kCga2:
          platform::cga::PutPixel(x, y, v, true, false);
          break;
        case kHerc:
          platform::hercules::PutPixel(x, y, v);
          break;
      }
    };
    auto get = [&](int x, int y) -> uint8_t {
      switch (c.layout) {
        case kPlanar:
          return platform::ega::GetPixel(x, y, 80, 0);
        case kCga4:
          return platform::cga::GetPixel(x, y, false);
        case kCga2:
          return platform::cga::GetPixel(x, y, true);
        default:
          return platform::hercules::GetPixel(x, y);
      }
    };
    // A 21 x 13 picture at an odd position, so rows start and end inside bytes.
    const int x1 = 13, y1 = 7, w = 21, h = 13;
    auto pixel = [&](int x, int y) { return uint8_t((x * 7 + y * 3 + x * y + 1) % c.colours); };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(x1 + x, y1 + y, pixel(x, y));
    std::vector<uint8_t> image;
    graph::GetImage(x1, y1, x1 + w - 1, y1 + h - 1, &image);
    ASSERT_EQ(image.size(), graph::ImageSize(x1, y1, x1 + w - 1, y1 + h - 1));
    EXPECT_EQ(image[0] | (image[1] << 8), w - 1);
    EXPECT_EQ(image[2] | (image[3] << 8), h - 1);
    // The first pixel stands in the top bits of the first row (of plane 0 on 16 colours).
    uint8_t first = pixel(0, 0);
    if (c.layout == kCga4)
      EXPECT_EQ(image[4] >> 6, first);
    else
      EXPECT_EQ(image[4] >> 7, first & 1);
    graph::PutImage(200, 100, image);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(get(200 + x, 100 + y), pixel(x, y))
            << "driver " << c.driver << " mode " << c.mode << " at " << x << "," << y;
    EXPECT_EQ(get(200 + w, 100), 0);  // nothing drawn past the image
    platform::PowerDown(0);
  }
}

}  // namespace

namespace {

using namespace kolvane_test;

TEST(VideoGraphicsText, TeletypeInGraphicsModesMovesTheCursorAndScrolls) {
  PowerOnWith(platform::Adapter::Ega);
  Int10(0x0010);
  platform::Write16(0x40, platform::bda::kCursorPos, 0x184E);  // row 24, column 78
  auto& e = platform::ega::Ega();
  for (int s = 0; s < 14; ++s) e.plane[1][(24 * 14 + s) * 80 + 5] = 0xFF;  // mark row 24
  Int10(0x0E41, 0x000F);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCursorPos), 0x184F);
  Int10(0x0E42, 0x000F);  // last column: wraps, and the screen scrolls one row
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCursorPos), 0x1800);
  EXPECT_EQ(e.plane[1][23 * 14 * 80 + 5], 0xFF);
  EXPECT_EQ(e.plane[1][24 * 14 * 80 + 5], 0x00);
  Int10(0x0E0D);
  Int10(0x0E08);
  EXPECT_EQ(platform::Read16(0x40, platform::bda::kCursorPos), 0x1800);
  bool rom = true;
  try {
    platform::CharRom(14);
  } catch (const std::exception&) {
    rom = false;
  }
  if (rom) {
    // A character drawn with function 9 is the ROM glyph in the given colour.
    platform::Write16(0x40, platform::bda::kCursorPos, 0x0000);
    Int10(0x0941, 0x0004, 1);
    const uint8_t* glyph = platform::CharRom(14) + 'A' * 14;
    for (int s = 0; s < 14; ++s) {
      EXPECT_EQ(e.plane[2][s * 80], glyph[s]);
      EXPECT_EQ(e.plane[0][s * 80], 0);
    }
  }
  platform::PowerDown(0);
}

}  // namespace
