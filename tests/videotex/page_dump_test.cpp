/*
 * Checks the text dump of the page store: four sections, each a heading and 24 rows of 80 cells.
 * The tests feed bytes to the decoder, split the dump into lines and find cells by fixed width:
 * three characters each, or five for an attribute word. The last test compares the written file
 * with that text.
 */
#include "videotex/page_dump.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dos/dos.h"
#include "prestel_fixture.h"

namespace videotex::testing {
namespace {

using PageDump = PrestelTest;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  // Text after the last CR LF would leave start short of the end and be missing from the result.
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(PageDump, AfterAClearScreen) {
  const auto lines = Lines(PageStoreDumpText());
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "Alpha array:");
  EXPECT_EQ(lines[25], "Karakter array:");
  EXPECT_EQ(lines[50], "Attribute array:");
  EXPECT_EQ(lines[75], "Color array:");
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(lines[r], std::string(240, ' '));
    EXPECT_EQ(lines[25 + r], Repeat("20 ", 80));
    EXPECT_EQ(lines[75 + r], Repeat("20 ", 80));
  }
  // Always 80 columns, also on a 40-column page.
  EXPECT_EQ(lines[51].size(), 400u);
  EXPECT_EQ(lines[51].substr(0, 10), "0D0F 0D0F ");
}

TEST_F(PageDump, ShowsAttributeCellsAndWords) {
  // The CR LF leaves the row, which draws it and records its attribute words.
  Feed(Esc('R') + "#" + Esc('^') + "\r\n");
  const auto lines = Lines(PageStoreDumpText());
  EXPECT_EQ(lines[1].substr(0, 9), "  R  #  ^");
  // Attribute cells are stored with bit 7 set: R, 0x52, becomes D2.
  EXPECT_EQ(lines[26].substr(0, 9), "D2 23 DE ");
  EXPECT_EQ(lines[51].substr(0, 15), "0402 0402 1402 ");
  EXPECT_EQ(lines[76].substr(0, 9), "20 20 23 ");
}

TEST_F(PageDump, EightyColumnPageFillsTheWholeLine) {
  Feed(Esc('6') + std::string(79, '-') + "!");
  const auto lines = Lines(PageStoreDumpText());
  // Column 80 starts at 79 * 3 = 237.
  EXPECT_EQ(lines[1].substr(237), "  !");
  EXPECT_EQ(lines[26].substr(237), "21 ");
}

TEST_F(PageDump, WritesPrestelArrInTheCurrentDirectory) {
  ASSERT_EQ(platform::dos::MkDir("\\VIDEOTEX"), 0);
  ASSERT_EQ(platform::dos::ChDir("\\VIDEOTEX"), 0);
  Feed("Hello\r\n");
  ASSERT_TRUE(DumpPageStore());
  ASSERT_TRUE(DumpPageStore());  // created anew, not appended
  std::ifstream in(home_ / "VIDEOTEX" / "prestel.arr", std::ios::binary);
  // On a case-sensitive host the directory may have either spelling; a successful open clears the
  // earlier failure.
  if (!in) in.open(home_ / "videotex" / "prestel.arr", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), PageStoreDumpText());
}

}  // namespace
}  // namespace videotex::testing
