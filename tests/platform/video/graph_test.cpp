// The graphics library: detection per adapter, start-up result codes, closing, images.
#include "platform/video/graph.h"

#include "tests/platform/video/machine_fixture.h"
#include "platform/video/cga.h"
#include "platform/video/ega.h"
#include "platform/video/hercules.h"

namespace {

using namespace kolvane_test;
namespace graph = platform::graph;
using platform::Adapter;

// Registers three drivers by name and checks that the call returns the driver number the tests
// later pass to InitGraph. Call it after PowerOnWith and before InitGraph: without it a request
// for a known driver ends in grInvalidDriver, and a registration does not carry over to the next
// powered-on machine.
void RegisterAll() {
  EXPECT_EQ(graph::RegisterBGIdriver("CGA"), graph::kCGA);
  EXPECT_EQ(graph::RegisterBGIdriver("EGA/VGA"), graph::kEGA);
  EXPECT_EQ(graph::RegisterBGIdriver("Herc"), graph::kHercMono);
}

// The fixture powers down after a test but does not power on, so a test picks its own adapter with
// PowerOnWith first. The table tests also power down after each case, so the final PowerDown meets
// a machine that is already off.
class GraphTest : public MachineTest {};

TEST_F(GraphTest, DetectGraphPerAdapter) {
  struct Case {
    Adapter adapter;
    const char* bios;  // "late": every BIOS answers 1A00h; "period": only VGA and MCGA
    int driver, mode;
  };
  const Case cases[] = {
      {Adapter::Vga, "late", graph::kVGA, 2},         {Adapter::Ega, "late", graph::kEGA, 1},
      {Adapter::Cga, "late", graph::kCGA, 4},         {Adapter::Cga16, "late", graph::kCGA, 4},
      {Adapter::Mcga, "late", graph::kMCGA, 5},       {Adapter::Herc, "late", graph::kHercMono, 0},
      {Adapter::Ega, "period", graph::kEGA, 1},       {Adapter::Cga, "period", graph::kCGA, 4},
      {Adapter::Herc, "period", graph::kHercMono, 0}, {Adapter::Vga, "period", graph::kVGA, 2},
  };
  for (const auto& c : cases) {
    PowerOnWith(c.adapter);
    // This has to follow PowerOnWith, which resets the options to their defaults and would wipe
    // the setting.
    platform::Options().extra["video_bios"] = c.bios;
    // Neither value is a valid answer, so a DetectGraph that leaves an output unwritten fails the
    // checks.
    int driver = -99, mode = -99;
    graph::DetectGraph(&driver, &mode);
    EXPECT_EQ(driver, c.driver) << int(c.adapter) << " " << c.bios;
    EXPECT_EQ(mode, c.mode) << int(c.adapter) << " " << c.bios;
    platform::PowerDown(0);
  }
}

TEST_F(GraphTest, InitGraphResultCodes) {
  struct Case {
    Adapter adapter;
    bool registered;
    int driver, mode, result;
  };
  // The driver, the hardware and the mode can each be the reason for refusal. On a VGA, EGA mode 1
  // starts, EGA mode 2 gives grInvalidMode, the Hercules driver gives grNotDetected, and driver 6
  // gives grInvalidDriver even with everything registered.
  const Case cases[] = {
      {Adapter::Vga, true, graph::kEGA, 1, graph::grOk},
      {Adapter::Vga, true, graph::kCGA, 0, graph::grOk},
      {Adapter::Mcga, true, graph::kCGA, 0, graph::grOk},
      {Adapter::Vga, false, graph::kEGA, 1, graph::grInvalidDriver},
      {Adapter::Vga, true, 6, 0, graph::grInvalidDriver},
      {Adapter::Cga, true, graph::kEGA, 1, graph::grNotDetected},
      {Adapter::Ega, true, graph::kVGA, 2, graph::grNotDetected},
      {Adapter::Vga, true, graph::kHercMono, 0, graph::grNotDetected},
      {Adapter::Herc, true, graph::kCGA, 0, graph::grNotDetected},
      {Adapter::Vga, true, graph::kEGA, 2, graph::grInvalidMode},
      {Adapter::Cga, true, graph::kCGA, 5, graph::grInvalidMode},
      {Adapter::Herc, true, graph::kHercMono, 0, graph::grOk},
  };
  for (const auto& c : cases) {
    PowerOnWith(c.adapter);
    if (c.registered) RegisterAll();
    // InitGraph writes through both pointers, so it gets copies and the table row stays intact for
    // the comparisons.
    int driver = c.driver, mode = c.mode;
    graph::InitGraph(&driver, &mode, "");
    int result = graph::GraphResult();
    EXPECT_EQ(result, c.result) << "adapter " << int(c.adapter) << " driver " << c.driver
                                << " mode " << c.mode;
    EXPECT_EQ(graph::GraphResult(), graph::grOk);  // reading resets it
    // A refused start reports its code a second time through the driver variable and must leave
    // the machine in text mode.
    if (c.result != graph::grOk) {
      EXPECT_EQ(driver, c.result);
      EXPECT_FALSE(platform::Video().graphics);
    }
    platform::PowerDown(0);
  }
  EXPECT_EQ(graph::GraphErrorMsg(graph::grNotDetected), "Graphics hardware not detected");
  EXPECT_EQ(graph::GraphErrorMsg(graph::grInvalidMode),
            "Invalid graphics mode for selected driver");
  EXPECT_EQ(graph::GraphErrorMsg(graph::grOk), "No error");
}

TEST_F(GraphTest, UnknownDriverNameIsRefused) {
  PowerOnWith(Adapter::Vga);
  // The refusal is both returned and kept for the next GraphResult call.
  EXPECT_EQ(graph::RegisterBGIdriver("ATT"), graph::grInvalidDriver);
  EXPECT_EQ(graph::GraphResult(), graph::grInvalidDriver);
}

TEST_F(GraphTest, EgaInitLeavesDefaultsAndCloseRestoresTextMode) {
  PowerOnWith(Adapter::Vga);
  RegisterAll();
  // With kDetect the library chooses both values and overwrites them, so the 0 in mode does not
  // count: the VGA comes back as driver kVGA, mode 2, which is BIOS mode 12h at 640x480.
  int driver = graph::kDetect, mode = 0;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  EXPECT_EQ(driver, graph::kVGA);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(platform::Video().mode, 0x12);
  EXPECT_EQ(graph::GetMaxX(), 639);
  EXPECT_EQ(graph::GetMaxY(), 479);
  graph::CloseGraph();
  EXPECT_FALSE(platform::Video().graphics);

  // The second start names the EGA driver on the same VGA without registering again, so
  // registrations must survive CloseGraph.
  driver = graph::kEGA;
  mode = 1;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  EXPECT_TRUE(platform::Video().graphics);
  EXPECT_EQ(platform::Video().mode, 0x10);
  EXPECT_EQ(graph::GetMaxY(), 349);
  auto& e = platform::ega::Ega();
  EXPECT_EQ(e.gc[platform::ega::kBitMask], 0xFF);
  EXPECT_EQ(e.gc[platform::ega::kMode], 0x00);
  EXPECT_EQ(e.gc[platform::ega::kDataRotate], 0x00);
  EXPECT_EQ(e.gc[platform::ega::kColourDontCare], 0x0F);
  graph::PaletteType p;
  graph::GetDefaultPalette(&p);
  // These are 6-bit EGA colour numbers, not a plain count: entry 6 is 20 (brown) instead of 6, and
  // the bright half runs from 56 to 63.
  const int8_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p.colors[i], expected[i]);
    EXPECT_EQ(platform::Video().palette[i], uint8_t(expected[i]));
  }
  p.colors[3] = 0x3B;
  p.colors[14] = 0x36;
  graph::SetAllPalette(p);
  EXPECT_EQ(platform::Video().palette[3], 0x3B);
  EXPECT_EQ(platform::Video().palette[14], 0x36);

  // Text mode for a while, then the same graphics mode again.
  graph::RestoreCrtMode();
  EXPECT_FALSE(platform::Video().graphics);
  // GetGraphMode must still return the mode in use before RestoreCrtMode, here 1, or BIOS mode 10h
  // would not come back.
  graph::SetGraphMode(graph::GetGraphMode());
  EXPECT_TRUE(platform::Video().graphics);
  EXPECT_EQ(platform::Video().mode, 0x10);
  graph::CloseGraph();
  EXPECT_FALSE(platform::Video().graphics);
  // The mask drops bit 7, which in a mode request means keep the memory, so 03h and 83h both pass.
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode) & 0x7F, 0x03);
}

TEST_F(GraphTest, CgaModeZeroPalette) {
  PowerOnWith(Adapter::Cga);
  RegisterAll();
  int driver = graph::kCGA, mode = 0;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  // BIOS mode 4 starts with cyan, magenta and white, so the colours 10, 12 and 14 below show that
  // InitGraph also switches the palette.
  EXPECT_EQ(platform::Video().mode, 0x04);
  EXPECT_EQ(graph::GetMaxX(), 319);
  EXPECT_EQ(graph::GetMaxY(), 199);
  // Black, light green, light red, yellow.
  EXPECT_EQ(platform::cga::Pixel320Colour(0), 0);
  EXPECT_EQ(platform::cga::Pixel320Colour(1), 10);
  EXPECT_EQ(platform::cga::Pixel320Colour(2), 12);
  EXPECT_EQ(platform::cga::Pixel320Colour(3), 14);
}

TEST_F(GraphTest, HerculesInitAndClose) {
  PowerOnWith(Adapter::Herc);
  RegisterAll();
  int driver = graph::kDetect, mode = 0;
  graph::InitGraph(&driver, &mode, "");
  ASSERT_EQ(graph::GraphResult(), graph::grOk);
  EXPECT_EQ(driver, graph::kHercMono);
  EXPECT_TRUE(platform::Video().graphics);
  // Both flags have to be set here and cleared again by CloseGraph.
  EXPECT_TRUE(platform::Video().hercules_graphics);
  EXPECT_EQ(graph::GetMaxX(), 719);
  EXPECT_EQ(graph::GetMaxY(), 347);
  graph::CloseGraph();
  EXPECT_FALSE(platform::Video().graphics);
  EXPECT_FALSE(platform::Video().hercules_graphics);
}

}  // namespace
