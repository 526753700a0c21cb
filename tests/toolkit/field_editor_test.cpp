// WriteField codes and literal mode, FillAttr, and EditField: editing, exits, one-character
// fields, Esc, and the colour sub-mode.
#include "toolkit/field_editor.h"

#include "tests/toolkit/machine_fixture.h"

namespace {

using kolvane_test::MachineTest;
using toolkit::KeyCode;
using toolkit::KeySet;

class FieldTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    toolkit::keys = toolkit::KeyState{};
  }
};

TEST_F(FieldTest, WriteFieldPadsAndCodesTakeNoCell) {
  toolkit::WriteField(5, 3, 10, "ABC", 0x03);
  EXPECT_EQ(Text(5, 3, 3), "ABC");
  for (int c = 8; c <= 14; ++c) {
    EXPECT_EQ(Char(c, 3), 0);
    EXPECT_EQ(Attr(c, 3), 0x03);
  }
  EXPECT_EQ(Attr(15, 3), 0x07);  // exactly width cells: the next one keeps its colour

  // A, B, code 14 (foreground red), D: D in red, still 10 cells.
  toolkit::WriteField(5, 4, 10,
                      std::string("AB\x0E"
                                  "D"),
                      0x03);
  EXPECT_EQ(Text(5, 4, 3), "ABD");
  EXPECT_EQ(Attr(7, 4), 0x04);
  EXPECT_EQ(Attr(14, 4), 0x04);
  EXPECT_EQ(Attr(15, 4), 0x07);
}

TEST_F(FieldTest, WriteFieldCodeTable) {
  struct Case {
    uint8_t code, base, expect;
  } cases[] = {
      {3, 0x03, 0x0B},  {2, 0x0B, 0x03},  {4, 0x03, 0x30},  {5, 0x03, 0x83},
      {7, 0x03, 0x00},  {17, 0x03, 0x07}, {18, 0x13, 0x03}, {26, 0x03, 0x73},
      {24, 0x03, 0x53}, {8, 0x03, 0x03},  {13, 0x03, 0x03},
  };
  for (const Case& c : cases) {
    toolkit::WriteField(1, 1, 2, std::string(1, char(c.code)) + "X", c.base);
    EXPECT_EQ(Char(1, 1), 'X') << int(c.code);
    EXPECT_EQ(Attr(1, 1), c.expect) << int(c.code);
  }
  // Code 1 goes back to the base attribute, not the attribute in force.
  toolkit::WriteField(1, 1, 2, "\x03\x04\x01Y", 0x03);
  EXPECT_EQ(Attr(1, 1), 0x03);
}

TEST_F(FieldTest, WriteFieldLiteralMode) {
  // Code 23 switches literal mode on: codes show as glyphs until the next 23.
  toolkit::WriteField(1, 2, 6, std::string("\x17\x03\x0E\x17\x03Z"), 0x03);
  EXPECT_EQ(Char(1, 2), 0x03);
  EXPECT_EQ(Char(2, 2), 0x0E);
  EXPECT_EQ(Attr(2, 2), 0x03);
  EXPECT_EQ(Char(3, 2), 'Z');
  EXPECT_EQ(Attr(3, 2), 0x0B);
}

TEST_F(FieldTest, WriteFieldEdges) {
  toolkit::WriteField(70, 5, 0, "hi", 0x07);  // width 0: up to column 80
  EXPECT_EQ(Text(70, 5, 2), "hi");
  EXPECT_EQ(Attr(80, 5), 0x07);
  toolkit::WriteField(78, 6, 10, "ABCDEF", 0x07);  // stops at the right edge
  EXPECT_EQ(Text(78, 6, 3), "ABC");
  EXPECT_EQ(Char(1, 7), ' ');  // nothing wraps into the next row
  for (int row : {0, 26}) toolkit::WriteField(1, uint8_t(row), 5, "XXXXX", 0x07);
  SetVideoModeByte(0x12);
  toolkit::WriteField(1, 9, 5, "XXXXX", 0x07);
  SetVideoModeByte(3);
  EXPECT_EQ(Char(1, 9), ' ');
  EXPECT_EQ(Char(1, 1), ' ');
}

TEST_F(FieldTest, FillAttrRecolours) {
  toolkit::WriteField(1, 3, 5, "HELLO", 0x07);
  toolkit::FillAttr(2, 3, 3, 0x70);
  EXPECT_EQ(Attr(1, 3), 0x07);
  EXPECT_EQ(Attr(2, 3), 0x70);
  EXPECT_EQ(Attr(4, 3), 0x70);
  EXPECT_EQ(Attr(5, 3), 0x07);
  EXPECT_EQ(Text(1, 3, 5), "HELLO");
  toolkit::FillAttr(75, 3, 0, 0x1F);  // count 0: to column 80
  EXPECT_EQ(Attr(80, 3), 0x1F);
}

struct EditCase {
  const char* name;
  std::string text;
  const char* keys;  // key script items
  bool insert;
  uint8_t maxlen;
  std::string result;
  KeyCode key;
};

class EditFieldTest : public FieldTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditFieldTest, Edits) {
  const EditCase& c = GetParam();
  toolkit::keys.InsertMode = c.insert;
  Script(c.keys);
  std::string text = c.text;
  KeyCode key = 0;
  KeySet allowed = toolkit::KeyRange(32, 255);
  KeySet exits = toolkit::MakeKeySet({toolkit::key::kF7, toolkit::key::kDown});
  toolkit::EditField(10, 5, c.maxlen, c.maxlen, text, ' ', 0x03, allowed, exits, nullptr, key);
  EXPECT_EQ(text, c.result);
  EXPECT_EQ(key, c.key);
}

const EditCase kEditCases[] = {
    {"FirstKeyReplaces", "HELLO", "\"X\"\nEnter", true, 10, "X", 13},
    {"InsertAfterRight", "HELLO", "Right\n\"X\"\nEnter", true, 10, "HXELLO", 13},
    {"OverwriteAfterRight", "HELLO", "Right\n\"X\"\nEnter", false, 10, "HXLLO", 13},
    {"FullFieldDropsLast", "ABCDE", "End\nLeft\nLeft\n\"X\"\nEnter", true, 5, "ABCXD", 13},
    {"BackspaceAtStartRefused", "AB", "Backspace\nwait 1\nEnter", true, 10, "AB", 13},
    {"DeleteAtEndRefused", "AB", "End\nDel\nwait 1\nEnter", true, 10, "AB", 13},
    {"BackspaceDeletes", "ABC", "End\nBackspace\nEnter", true, 10, "AB", 13},
    {"HomeDelete", "ABC", "End\nHome\nDel\nEnter", true, 10, "BC", 13},
    {"EscKeepsText", "ABC", "End\n\"XYZ\"\nEsc", true, 10, "ABC", 27},
    {"ExitKeyEnds", "ABC", "End\n\"D\"\nF7", true, 10, "ABCD", 193},
    {"ExitKeyAlsoEdits", "ABC", "Right\nDown", true, 10, "ABC", 208},
    {"OneCharEndsOnTyping", "5", "\"7\"", true, 1, "7", '7'},
    {"OneCharEndsOnRight", "5", "Right", true, 1, "5", 205},
    {"OneCharEndsOnEnd", "5", "End", true, 1, "5", 207},
    {"InsertKeyToggles", "ABC", "Ins\nRight\n\"X\"\nEnter", true, 10, "AXC", 13},
    // Colour sub-mode (the field is cyan on black: foreground 3).
    {"CtrlPF2Enter", "", "C-p\nF2\nEnter\n\"A\"\nEnter", true, 10,
     "\x0E"
     "A",
     13},
    {"CtrlPF2F2Enter", "", "C-p\nF2\nF2\nEnter\nEnter", true, 10, "\x0F", 13},
    {"CtrlPF1Wraps", "", "C-p\nF1\nF1\nF1\nF1\nEnter\nEnter", true, 10, "\x11", 13},
    {"CtrlPF7F9", "", "C-p\nF7\nF9\nEnter", true, 10, "\x06", 13},
    {"CtrlPEnterGivesCode1", "AB", "End\nC-p\nEnter\nEnter", true, 10, "AB\x01", 13},
    {"CtrlPEscInsertsNothing", "AB", "End\nC-p\nF2\nEsc\nEnter", true, 10, "AB", 13},
    {"CtrlPF10Literal", "", "C-p\nF10\nEnter\nEnter", true, 10, "\x17", 13},
    {"CtrlPThenCharGoesOn", "", "C-p\nF4\n\"Q\"\nEnter", true, 10, "\x13Q", 13},
};

// F10 ends the sub-mode without being consumed; it then goes to the editor as an
// extended key outside the exit set: refused with a beep, the edit goes on.
INSTANTIATE_TEST_SUITE_P(Cases, EditFieldTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FieldTest, DisplayShowsFillAndCodes) {
  Script("Enter");
  std::string text = "ABC";
  KeyCode key = 0;
  toolkit::EditField(10, 5, 10, 10, text, '.', 0x03, toolkit::KeyRange(32, 255), KeySet{}, nullptr,
                     key);
  EXPECT_EQ(Text(10, 5, 10), "ABC.......");
  EXPECT_EQ(Char(20, 5), ' ');
}

TEST_F(FieldTest, TimeOutRedrawsAndWaitsOn) {
  Script("wait 40\n\"Z\"\nEnter");
  std::string text = "ABC";
  KeyCode key = 0;
  toolkit::EditField(10, 5, 10, 10, text, ' ', 0x03, toolkit::KeyRange(32, 255), KeySet{}, nullptr,
                     key);
  EXPECT_EQ(text, "Z");  // two time-outs changed nothing, not even the first-key rule
  EXPECT_EQ(key, 13);
}

TEST_F(FieldTest, DisallowedCharacterIsRefused) {
  Script("\"a\"\nwait 1\n\"1\"\nwait 1\n\"b\"\nwait 1\nEnter");
  std::string text;
  KeyCode key = 0;
  toolkit::EditField(10, 5, 10, 10, text, ' ', 0x03, toolkit::KeyRange('0', '9'), KeySet{}, nullptr,
                     key);
  EXPECT_EQ(text, "1");
}

}  // namespace
