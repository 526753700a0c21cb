#include "display/status_row.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "display_fixture.h"
#include "toolkit/keys.h"

namespace display::testing {
namespace {

using videotex::page;

class StatusRowTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    UseDriver(kDriverHercules);
    page.ColumnCount = 40;
    // A page pen that the status operations must leave as they found it.
    Pen().Foreground = 14;
    Pen().Background = 1;
    Pen().DoubleHeight = 1;
    Pen().Underline = 1;
    Pen().Inverse = 0;
    SetCursor(12, 7);
    saved_pen_ = Pen();
  }
  void ExpectPenUnchanged() {
    EXPECT_EQ(Pen().Foreground, saved_pen_.Foreground);
    EXPECT_EQ(Pen().Background, saved_pen_.Background);
    EXPECT_EQ(Pen().DoubleHeight, saved_pen_.DoubleHeight);
    EXPECT_EQ(Pen().Underline, saved_pen_.Underline);
    EXPECT_EQ(Pen().Inverse, saved_pen_.Inverse);
    EXPECT_EQ(Pen().NarrowCells, saved_pen_.NarrowCells);
    EXPECT_EQ(page.DrawCursor.col, 12);
    EXPECT_EQ(page.DrawCursor.row, 7);
  }
  // Whether narrow cell `col` of row 25 has anything lit (cells are drawn lit-background).
  static bool AllLit(int col) {
    for (int s = 0; s < 14; ++s)
      if (platform::Read8(0xB000, uint16_t(HercLine(336 + s) + col - 1)) != 0xFF) return false;
    return true;
  }
  static bool Drawn(int col) {
    for (int s = 0; s < 14; ++s)
      if (platform::Read8(0xB000, uint16_t(HercLine(336 + s) + col - 1)) != 0) return true;
    return false;
  }
  std::string Edit(std::string text, int max_length, std::initializer_list<uint16_t> keys,
                   toolkit::KeyCode* key_out = nullptr, KeySet end_keys = {}) {
    PushKeys(keys);
    toolkit::KeyCode key = 0;
    EditStatusField(1, 25, max_length, text, 15, 0, CharRange('A', 'Z') | CharRange('0', '9'),
                    end_keys, key);
    if (key_out) *key_out = key;
    return text;
  }
  static constexpr uint16_t kEnter = platform::KeyWord(0x1C, 13);
  static constexpr uint16_t kEsc = platform::KeyWord(0x01, 27);
  videotex::Pen saved_pen_;
};

TEST_F(StatusRowTest, WriteStatusTextPadsWithinTheWidthLimit) {
  // Column 75, width 10: only 5 cells (76 to 80) are drawn.
  WriteStatusText(75, 25, 10, "AB", 15, 0);
  EXPECT_FALSE(Drawn(75));
  for (int c = 76; c <= 80; ++c) EXPECT_TRUE(Drawn(c)) << c;
  ExpectPenUnchanged();
}

TEST_F(StatusRowTest, EditStatusFieldKeys) {
  toolkit::KeyCode key = 0;
  toolkit::keys.InsertMode = true;
  EXPECT_EQ(Edit("N", 1, {Char('Y')}, &key), "Y");  // one-character field ends at once
  EXPECT_EQ(key, 'Y');
  EXPECT_EQ(Edit("", 1, {Char('7')}, &key), "7");
  EXPECT_EQ(Edit("HELLO", 8, {Char('X'), kEsc}, &key), "HELLO");  // Esc keeps the old text
  EXPECT_EQ(key, 27);
  EXPECT_EQ(Edit("HELLO", 8, {Char('J'), kEnter}, &key), "J");  // first key replaces
  EXPECT_EQ(key, 13);
  EXPECT_EQ(Edit("HELLO", 8, {Ext(platform::scan::kRight), Char('X'), kEnter}), "HXELLO");
  EXPECT_EQ(Edit("HELLO", 8, {Ext(platform::scan::kEnd), Char(8), kEnter}), "HELL");
  EXPECT_EQ(Edit("HELLO", 8, {Ext(platform::scan::kDel), kEnter}), "ELLO");
  EXPECT_EQ(Edit("ABC", 3, {Ext(platform::scan::kEnd), Char('D'), kEnter}), "ABC");  // full
  EXPECT_EQ(Edit("ABC", 8, {Char('a'), kEnter}), "ABC");  // not allowed: refused
  EXPECT_EQ(Edit("AB", 3, {Ext(platform::scan::kEnd), Char('C'), Char('D'), kEnter}), "ABC");

  // Overwrite mode replaces one character per key.
  toolkit::keys.InsertMode = false;
  EXPECT_EQ(Edit("HELLO", 8, {Ext(platform::scan::kRight), Char('X'), Char('Y'), kEnter}), "HXYLO");
  toolkit::keys.InsertMode = true;

  // An extended key named as an end key ends the edit and is returned.
  KeySet end;
  end.set(toolkit::key::kF1);
  EXPECT_EQ(
      Edit("AB", 8, {Ext(platform::scan::kEnd), Char('C'), Ext(platform::scan::kF1)}, &key, end),
      "ABC");
  EXPECT_EQ(key, toolkit::key::kF1);
  ExpectPenUnchanged();
}

TEST_F(StatusRowTest, EditStatusFieldShowsItsCharactersAfterTheColumn) {
  PushKeys({kEnter});
  std::string text = "ABCDEFGHIJ";
  toolkit::KeyCode key = 0;
  EditStatusField(30, 25, 10, text, 15, 0, CharRange('A', 'Z'), {}, key);
  EXPECT_FALSE(Drawn(30));
  for (int c = 31; c <= 40; ++c) EXPECT_TRUE(Drawn(c)) << c;
  EXPECT_FALSE(Drawn(41));
}

TEST_F(StatusRowTest, ShowStatusMessageColourRule) {
  // On two-plane CGA colour 1 is the only one with bits in plane 1 alone.
  UseDriver(kDriverCga, true);
  Pen().Foreground = 6;
  Pen().Background = 3;
  SetCursor(12, 7);
  ShowStatusMessage("A", 0);  // black background: the text in colour 1
  uint8_t narrow = 0;         // the narrowed glyph row
  for (int i = 0; i < 8; ++i)
    narrow = uint8_t((narrow << 1) | ((GlyphRow('A', 1, true) >> (14 - 2 * i)) & 1));
  ASSERT_NE(narrow, 0);
  EXPECT_EQ(platform::Read8(0xB800, CgaLine(193)), 0);
  EXPECT_EQ(platform::Read8(0xBC00, CgaLine(193)), narrow & 0xAA);
  EXPECT_EQ(Pen().Foreground, 6);  // the page's pen comes back
  EXPECT_EQ(Pen().Background, 3);
  EXPECT_EQ(page.DrawCursor.col, 12);

  // A background above 7 is taken as 7, whose text is black.
  ShowStatusMessage("A", 12);
  EXPECT_EQ(platform::Read8(0xB800, CgaLine(193)), uint8_t(~narrow));  // FFh where not text
  EXPECT_EQ(platform::Read8(0xB800, CgaLine(193) + 79), 0xFF);         // blank up to column 80
}

TEST_F(StatusRowTest, ClearStatusRow) {
  platform::Fill(0xB000, 0, 0xFF, 32768);
  ClearStatusRow();
  for (int c = 1; c <= 80; ++c) EXPECT_FALSE(Drawn(c)) << c;
  EXPECT_EQ(platform::Read8(0xB000, HercLine(335)), 0xFF);  // row 24 untouched
  ExpectPenUnchanged();

  UseDriver(kDriverCga, true);
  platform::Fill(0xB800, 0, 0xFF, 16384);
  platform::Fill(0xBC00, 0, 0xFF, 16384);
  ClearStatusRow();
  for (uint16_t off : {uint16_t(7680), uint16_t(7999), uint16_t(15872), uint16_t(16191)}) {
    EXPECT_EQ(platform::Read8(0xB800, off), 0) << off;
    EXPECT_EQ(platform::Read8(0xBC00, off), 0) << off;
  }
  EXPECT_EQ(platform::Read8(0xB800, 7679), 0xFF);
}

TEST_F(StatusRowTest, ScriptStatusShowsTheLearnedFileName) {
  core::support.MessageTable[124] = "Learning script";
  core::support.MessageTable[106] = "Script running";
  status_row.LearningScript = true;
  status_row.LearnFileName = "Z";
  ShowScriptStatus();
  EXPECT_FALSE(AllLit(41));  // the name stands at position 41
  EXPECT_TRUE(AllLit(42));
  EXPECT_TRUE(AllLit(80));
  status_row.LearningScript = false;
  ExpectPenUnchanged();
}

}  // namespace
}  // namespace display::testing
