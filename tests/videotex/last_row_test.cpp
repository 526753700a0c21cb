// Row 24, the last page row, and double height: below a double-height row 23 it shows the lower
// halves, exactly as a row below a double-height row anywhere else on the page, both in the
// picture and in the JSON; a double-height code on row 24 itself has no row to spill into and
// is drawn at normal height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "videotex/page_render.h"

namespace {

// The cursor to the start of a row (1-24), then the row's bytes and a CR LF.
std::string Row(int row, const std::string& bytes) {
  return "\x1e" + std::string(size_t(row - 1), '\x0a') + bytes + "\r\n";
}
// Red background, white text, then double height from column 11.
const std::string kDoubleRow =
    "\x1b"
    "A\x1b]\x1bGRED BG \x1bMBIG TEXT";

videotex::RenderedPage Render(const std::string& stream) {
  videotex::RenderedPage page;
  std::vector<uint8_t> bytes(stream.begin(), stream.end());
  EXPECT_EQ(videotex::RenderPrestelPage(bytes, platform::Adapter::Vga, SIZE_MAX, page), "");
  return page;
}

// The JSON of one row, with its row number taken out.
std::string JsonRow(const std::string& json, int row) {
  const std::string head = "{\"row\": " + std::to_string(row) + ", ";
  size_t at = json.find(head);
  if (at == std::string::npos) return "";
  size_t end = json.find("]}", at);
  return json.substr(at + head.size(), end - at - head.size());
}

// The pixels of page rows first..first+1 (14 pixel rows each on the VGA page).
std::vector<uint32_t> Band(const platform::Framebuffer& fb, int first) {
  const int cell = fb.height / 25;
  auto from = fb.pixels.begin() + long(first - 1) * cell * fb.width;
  return std::vector<uint32_t>(from, from + 2L * cell * fb.width);
}

TEST(LastRow, ShowsTheLowerHalvesOfADoubleHeightRow23) {
  const videotex::RenderedPage page = Render("\x0c" + Row(10, kDoubleRow) +
                                             Row(11,
                                                 "\x1b"
                                                 "BROW 11 OWN TEXT") +
                                             Row(23, kDoubleRow) +
                                             Row(24,
                                                 "\x1b"
                                                 "BROW 24 OWN TEXT"));
  ASSERT_GT(page.screen.height, 0);
  EXPECT_EQ(JsonRow(page.json, 24), JsonRow(page.json, 11));
  EXPECT_EQ(JsonRow(page.json, 23), JsonRow(page.json, 10));
  EXPECT_NE(JsonRow(page.json, 24).find("\"height\": \"bottom\""), std::string::npos);
  EXPECT_EQ(JsonRow(page.json, 24).find("\"char\": \"W\""), std::string::npos)
      << "row 24's own text is covered";
  EXPECT_TRUE(Band(page.screen, 23) == Band(page.screen, 10)) << "drawn as rows 10 and 11";
}

TEST(LastRow, ADoubleHeightCodeOnRow24IsDrawnAtNormalHeight) {
  const videotex::RenderedPage doubled = Render("\x0c" + Row(24, "\x1bMBIG TEXT"));
  const videotex::RenderedPage normal = Render("\x0c" + Row(24, "\x1bLBIG TEXT"));
  EXPECT_EQ(JsonRow(doubled.json, 24).find("\"height\": \"top\""), std::string::npos);
  EXPECT_EQ(JsonRow(doubled.json, 24), JsonRow(normal.json, 24));
  EXPECT_TRUE(doubled.screen.pixels == normal.screen.pixels);
}

}  // namespace
