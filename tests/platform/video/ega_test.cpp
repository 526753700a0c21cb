// The EGA/VGA planes and graphics controller against plane contents worked out by hand.
#include "platform/video/ega.h"

#include "tests/platform/video/machine_fixture.h"

namespace {

using namespace kolvane_test;
using platform::ega::Ega;

class EgaTest : public MachineTest {
 protected:
  void SetUp() override {
    PowerOnWith(platform::Adapter::Ega);
    Int10(0x0010);  // 640x350x16
  }
  static void SetPlanes(uint16_t off, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    Ega().plane[0][off] = p0;
    Ega().plane[1][off] = p1;
    Ega().plane[2][off] = p2;
    Ega().plane[3][off] = p3;
  }
  static void ExpectPlanes(uint16_t off, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    EXPECT_EQ(Ega().plane[0][off], p0) << "plane 0 at " << off;
    EXPECT_EQ(Ega().plane[1][off], p1) << "plane 1 at " << off;
    EXPECT_EQ(Ega().plane[2][off], p2) << "plane 2 at " << off;
    EXPECT_EQ(Ega().plane[3][off], p3) << "plane 3 at " << off;
  }
};

TEST_F(EgaTest, ModeSetLeavesControllerAtDefaults) {
  EXPECT_TRUE(platform::Video().graphics);
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode), 0x10);
  EXPECT_EQ(Ega().gc[platform::ega::kBitMask], 0xFF);
  EXPECT_EQ(Ega().gc[platform::ega::kMode], 0x00);
  EXPECT_EQ(Ega().gc[platform::ega::kDataRotate], 0x00);
  EXPECT_EQ(Ega().gc[platform::ega::kColourDontCare], 0x0F);
  EXPECT_EQ(Ega().seq[2], 0x0F);
  // Registers read back through the ports.
  platform::PortOut(0x3CE, 8);
  EXPECT_EQ(platform::PortIn(0x3CF), 0xFF);
}

// The glyph write of the page renderer: write mode 2, read mode 1, colour don't care 0; for
// each glyph byte the bit mask is the glyph, a read loads the latches, the foreground colour
// is written; then the inverted mask and the background colour.
TEST_F(EgaTest, WriteMode2WithBitMaskAndLatches) {
  SetPlanes(0, 0xFF, 0x00, 0xF0, 0x0F);
  Gc(5, 0x0A);
  Gc(3, 0x00);
  Gc(7, 0x00);
  Gc(8, 0xC3);
  EXPECT_EQ(platform::Read8(0xA000, 0), 0xFF);  // read mode 1, nothing cared about
  platform::Write8(0xA000, 0, 14);
  // Mask bits take colour 14 (planes 1-3), the others keep the latched background.
  ExpectPlanes(0, 0x3C, 0xC3, 0xF3, 0xCF);
  Gc(8, 0x3C);
  EXPECT_EQ(platform::Read8(0xA000, 0), 0xFF);
  platform::Write8(0xA000, 0, 1);
  ExpectPlanes(0, 0x3C, 0xC3, 0xC3, 0xC3);
}

TEST_F(EgaTest, WriteWithoutReadUsesStaleLatches) {
  SetPlanes(0, 0xFF, 0xFF, 0xFF, 0xFF);
  SetPlanes(1, 0x00, 0x00, 0x00, 0x00);
  Gc(5, 0x0A);
  Gc(7, 0x00);
  platform::Read8(0xA000, 1);  // latches from offset 1: all zero
  Gc(8, 0x0F);
  platform::Write8(0xA000, 0, 15);
  ExpectPlanes(0, 0x0F, 0x0F, 0x0F, 0x0F);  // the unmasked bits come from the latches
}

TEST_F(EgaTest, ReadMode1ComparesColours) {
  // Pixels from left to right have colours 7, 6, 5, 4, 3, 2, 1, 0.
  SetPlanes(5, 0xAA, 0xCC, 0xF0, 0x00);
  Gc(5, 0x08);
  struct Case {
    uint8_t compare, care, expected;
  };
  const Case cases[] = {
      {0x05, 0x0F, 0x20},  // only colour 5
      {0x05, 0x07, 0x20},  // plane 3 not cared about
      {0x01, 0x01, 0xAA},  // plane 0 alone
      {0x00, 0x00, 0xFF},  // nothing cared about: every bit matches
      {0x0D, 0x0B, 0x00},  // plane 3 set nowhere
      {0x05, 0x0B, 0x22},  // planes 0, 1, 3 as 1, 0, 0: colours 5 and 1
  };
  for (const auto& c : cases) {
    Gc(2, c.compare);
    Gc(7, c.care);
    EXPECT_EQ(platform::Read8(0xA000, 5), c.expected)
        << "compare " << int(c.compare) << " care " << int(c.care);
  }
}

TEST_F(EgaTest, ReadMode0ReadsTheSelectedPlane) {
  SetPlanes(7, 0x11, 0x22, 0x33, 0x44);
  for (uint8_t p = 0; p < 4; ++p) {
    Gc(4, p);
    EXPECT_EQ(platform::Read8(0xA000, 7), 0x11 * (p + 1));
  }
}

TEST_F(EgaTest, WriteMode0SetReset) {
  SetPlanes(10, 0x11, 0x22, 0x33, 0x44);
  Gc(1, 0x05);  // planes 0 and 2 from set/reset
  Gc(0, 0x04);  // plane 2 set, plane 0 clear
  platform::Write8(0xA000, 10, 0x3C);
  ExpectPlanes(10, 0x00, 0x3C, 0xFF, 0x3C);
  SetPlanes(11, 0x11, 0x22, 0x33, 0x44);
  platform::Read8(0xA000, 11);
  Gc(8, 0xF0);
  platform::Write8(0xA000, 11, 0x3C);
  ExpectPlanes(11, 0x01, 0x32, 0xF3, 0x34);
}

TEST_F(EgaTest, DataRotateAndFunction) {
  struct Case {
    uint8_t rotate_reg, latch, expected;
  };
  // 81h rotated right by 3 is 30h.
  const Case cases[] = {
      {0x03, 0xFF, 0x30},         // copy
      {0x08 | 0x03, 0xF0, 0x30},  // AND
      {0x10 | 0x03, 0x0F, 0x3F},  // OR
      {0x18 | 0x03, 0xFF, 0xCF},  // XOR
  };
  Seq(2, 0x01);
  for (const auto& c : cases) {
    SetPlanes(20, c.latch, 0xEE, 0xEE, 0xEE);
    platform::Read8(0xA000, 20);
    Gc(3, c.rotate_reg);
    platform::Write8(0xA000, 20, 0x81);
    ExpectPlanes(20, c.expected, 0xEE, 0xEE, 0xEE);
  }
}

TEST_F(EgaTest, MapMaskAndWriteMode1) {
  SetPlanes(30, 0xAB, 0xAB, 0xAB, 0xAB);
  Seq(2, 0x06);
  platform::Write8(0xA000, 30, 0x5A);
  ExpectPlanes(30, 0xAB, 0x5A, 0x5A, 0xAB);
  // Write mode 1 copies the latches: a byte-wide copy of all four planes.
  Seq(2, 0x0F);
  Gc(5, 0x01);
  platform::Read8(0xA000, 30);
  platform::Write8(0xA000, 31, 0x00);
  ExpectPlanes(31, 0xAB, 0x5A, 0x5A, 0xAB);
}

TEST_F(EgaTest, WriteMode3UsesRotatedDataAsMask) {
  SetPlanes(40, 0x00, 0xFF, 0x00, 0xFF);
  platform::Read8(0xA000, 40);
  Gc(0, 0x09);  // planes 0 and 3 set
  Gc(8, 0x3C);
  Gc(5, 0x03);
  platform::Write8(0xA000, 40, 0xF0);  // mask F0h AND 3Ch = 30h
  ExpectPlanes(40, 0x30, 0xCF, 0x00, 0xFF);
}

TEST_F(EgaTest, WindowClosedInTextModes) {
  platform::Write8(0xA000, 50, 0x77);
  EXPECT_EQ(Ega().plane[0][50], 0x77);
  Int10(0x0003);
  EXPECT_FALSE(platform::Video().graphics);
  platform::Write8(0xA000, 50, 0x11);
  EXPECT_EQ(Ega().plane[0][50], 0x77);
  // Mode set with bit 7 keeps the planes; without it they are cleared.
  Int10(0x0090);
  EXPECT_EQ(Ega().plane[0][50], 0x77);
  Int10(0x0010);
  EXPECT_EQ(Ega().plane[0][50], 0x00);
}

}  // namespace
