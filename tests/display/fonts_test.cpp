#include "display/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "display_fixture.h"

namespace display::testing {
namespace {

std::vector<uint8_t> FontFile(const char* name) {
  std::ifstream in(FontDir() / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t Row(const std::vector<uint8_t>& f, int pos, int r, int size) {
  return uint16_t((f[size_t(pos * size + 2 * r)] << 8) | f[size_t(pos * size + 2 * r + 1)]);
}

uint8_t Narrow(uint16_t m) {
  uint8_t n = 0;
  for (int i = 0; i < 8; ++i) n = uint8_t((n << 1) | ((m >> (14 - 2 * i)) & 1));
  return n;
}

TEST(FontFiles, SizesAndGlyphBits) {
  const auto ega = FontFile("EGA.FNT"), tega = FontFile("TEGA.FNT");
  const auto cga = FontFile("CGA.FNT"), tcga = FontFile("TCGA.FNT");
  for (const auto* f : {&ega, &tega, &cga, &tcga}) ASSERT_EQ(f->size(), 7168u);

  // 'A': its apex on row 2; narrowing a 16-pixel row gives back the 8-pixel design.
  EXPECT_EQ(Narrow(Row(ega, 'A', 2, 28)), 0x10);
  EXPECT_EQ(Row(ega, 'A', 7, 28), 0x3FF0);  // the bar, doubled
  EXPECT_EQ(Row(ega, ' ', 5, 28), 0);
  // CGA: two bits per pixel, both set; only the first 4096 bytes are used.
  EXPECT_EQ(Row(cga, 'A', 1, 16), 0x0FC0);
  for (size_t i = 4096; i < 7168; ++i) ASSERT_EQ(cga[i], 0);

  // Mosaics: 128 empty, 129 the top-left cell, 191 the full block, 255 separated full.
  for (int r = 0; r < 14; ++r) {
    EXPECT_EQ(Row(ega, 128, r, 28), 0);
    EXPECT_EQ(Row(ega, 191, r, 28), 0xFFFF);
    EXPECT_EQ(Row(ega, 129, r, 28), r < 5 ? 0xFF00 : 0);
    const bool gap = r == 4 || r == 8 || r == 13;
    EXPECT_EQ(Row(ega, 255, r, 28), gap ? 0 : 0x3F3F) << r;
  }
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Row(cga, 191, r, 16), 0xFFFF);
  // Bit 5 of the index is the bottom-right cell: position 160 is code 96, bottom right only.
  EXPECT_EQ(Row(ega, 160, 13, 28), 0x00FF);
  EXPECT_EQ(Row(ega, 160, 0, 28), 0);

  // The two sets differ where the national signs stand: 0x23 is a pound sign on Prestel pages
  // and a hash on Télétel ones; the Télétel hash is the Prestel 0x5F.
  bool same = true;
  for (int r = 0; r < 14; ++r) same &= Row(ega, 0x23, r, 28) == Row(tega, 0x23, r, 28);
  EXPECT_FALSE(same);
  for (int r = 0; r < 14; ++r) EXPECT_EQ(Row(ega, 0x5F, r, 28), Row(tega, 0x23, r, 28));
  // e acute (4) is the e with an accent above its top.
  for (int r = 5; r < 14; ++r) EXPECT_EQ(Row(tega, 4, r, 28), Row(tega, 'e', r, 28));
  EXPECT_NE(Row(tega, 4, 2, 28), 0);
}

class LoadFontTest : public DisplayTest {};

TEST_F(LoadFontTest, PicksTheFileByDriverAndDialect) {
  const auto ega = FontFile("EGA.FNT"), tega = FontFile("TEGA.FNT"), cga = FontFile("CGA.FNT");
  graphics.GraphicsDriver = kDriverEga;
  LoadFont();
  EXPECT_EQ(std::memcmp(FontBuffer, ega.data(), kFontSize), 0);
  // The engine's dialect selector picks the set (a Prestel call shown in the Télétel dialect
  // with Ctrl-F2 keeps its TerminalMode).
  videotex::terminal.TeletelDialect = 1;
  graphics.GraphicsDriver = kDriverHercules;  // Hercules uses the EGA files
  LoadFont();
  EXPECT_EQ(std::memcmp(FontBuffer, tega.data(), kFontSize), 0);
  videotex::terminal.TeletelDialect = 0;
  graphics.GraphicsDriver = kDriverCga;
  LoadFont();
  EXPECT_EQ(std::memcmp(FontBuffer, cga.data(), kFontSize), 0);
  // Another driver leaves the buffer as it is.
  graphics.GraphicsDriver = 4;
  LoadFont();
  EXPECT_EQ(std::memcmp(FontBuffer, cga.data(), kFontSize), 0);
}

TEST_F(LoadFontTest, MissingFileGivesAnEmptyBufferShortFileStops) {
  std::filesystem::remove(home_ / "VIDEOTEX" / "EGA.FNT");
  std::memset(FontBuffer, 0x55, kFontSize);
  graphics.GraphicsDriver = kDriverEga;
  LoadFont();  // beeps (bell to standard output) and goes on
  for (int i = 0; i < kFontSize; ++i) ASSERT_EQ(FontBuffer[i], 0);

  std::ofstream(home_ / "VIDEOTEX" / "EGA.FNT", std::ios::binary) << "short";
  try {
    LoadFont();
    ADD_FAILURE() << "a short font file must stop the program";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 100);
  }
}

}  // namespace
}  // namespace display::testing
