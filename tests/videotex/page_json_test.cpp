#include "videotex/page_json.h"

#include "golden_file.h"
#include "prestel_fixture.h"

namespace videotex::testing {
namespace {

using PageJsonTest = PrestelTest;

TEST_F(PageJsonTest, SextantsAndNationalSigns) {
  EXPECT_EQ(PrestelUnicode(0x20, true), U' ');
  EXPECT_EQ(PrestelUnicode(0x21, true), U'\U0001FB00');  // top left
  EXPECT_EQ(PrestelUnicode(0x22, true), U'\U0001FB01');  // top right
  EXPECT_EQ(PrestelUnicode(0x35, true), U'\u258C');      // left column: left half block
  EXPECT_EQ(PrestelUnicode(0x36, true), U'\U0001FB14');  // just after the left half
  EXPECT_EQ(PrestelUnicode(0x6A, true), U'\u2590');      // right column: right half block
  EXPECT_EQ(PrestelUnicode(0x7E, true), U'\U0001FB3B');  // all but top left
  EXPECT_EQ(PrestelUnicode(0x7F, true), U'\u2588');      // full block
  EXPECT_EQ(PrestelUnicode(0x41, true), U'A');           // capitals show through mosaics
  EXPECT_EQ(PrestelUnicode(0x23, false), U'\u00A3');
  EXPECT_EQ(PrestelUnicode(0x5F, false), U'#');
  EXPECT_EQ(PrestelUnicode(0x7E, false), U'\u00F7');
  EXPECT_EQ(PrestelUnicode(0x61, false), U'a');
}

TEST_F(PageJsonTest, CellsInVideotexColours) {
  // Yellow text on a blue background; red held mosaics; flashing and concealed text; a
  // double-height row and its lower half.
  Feed(Esc('D') + Esc(']') + Esc('C') + "Hi\r\n");
  Feed(Esc('Q') + "\x7f" + Esc('^') + Esc('R') + "x\r\n");
  Feed(Esc('H') + "on" + Esc('I') + Esc('X') + "pw\r\n");
  Feed("a" + Esc('M') + "Big\r\n");
  IdleRedraw();
  ShownCell c = ShownPrestelCell(4, 1);
  EXPECT_EQ(c.code, 'H');
  EXPECT_EQ(c.fg, 3);
  EXPECT_EQ(c.bg, 4);
  c = ShownPrestelCell(3, 2);  // the hold code shows the held block, in red
  EXPECT_EQ(c.code, 0x7F);
  EXPECT_TRUE(c.mosaic);
  EXPECT_EQ(c.fg, 1);
  c = ShownPrestelCell(4, 2);  // set-after: the green code still shows red held mosaic
  EXPECT_EQ(c.code, 0x7F);
  EXPECT_EQ(c.fg, 1);
  EXPECT_FALSE(ShownPrestelCell(1, 3).flash);
  EXPECT_TRUE(ShownPrestelCell(2, 3).flash);
  EXPECT_FALSE(ShownPrestelCell(4, 3).flash);
  EXPECT_TRUE(ShownPrestelCell(6, 3).concealed);
  EXPECT_EQ(ShownPrestelCell(3, 4).height, ShownCell::kTop);
  EXPECT_EQ(ShownPrestelCell(3, 5).height, ShownCell::kBottom);
  EXPECT_EQ(ShownPrestelCell(3, 5).code, 'B');
  EXPECT_EQ(ShownPrestelCell(1, 5).height, ShownCell::kNormal);

  ExpectMatchesGolden("small-frame.json", PageJson());
}

TEST_F(PageJsonTest, EightyColumns) {
  Feed(Esc('6') + "x");
  const std::string json = PageJson();
  EXPECT_NE(json.find("\"columns\": 80"), std::string::npos);
  EXPECT_NE(json.find("{\"col\": 80, "), std::string::npos);
  EXPECT_EQ(json.find("{\"col\": 81, "), std::string::npos);
}

}  // namespace
}  // namespace videotex::testing
