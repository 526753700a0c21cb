// Key codes, key waits with time-out and idle procedure, attribute arithmetic, hex text and
// the other toolkit primitives.
#include "toolkit/keys.h"

#include "platform/machine/clock.h"
#include "tests/toolkit/machine_fixture.h"

namespace {

using kolvane_test::MachineTest;
using toolkit::KeyCode;

class KeysTest : public MachineTest {};

// An extended key's code is its scan code plus 128, kept to one byte: 0x48 is 72 and gives 200,
// while 0x84 is 132 and gives 260 - 256 = 4. These codes overlap those of characters, so only
// ExtendedKey tells the two apart. Character 0xE0 counts as extended only when its scan code is
// not zero.
TEST_F(KeysTest, KeyWordsBecomeKeyCodes) {
  struct Case {
    uint8_t scan, ch;
    KeyCode code;
    bool extended;
  } cases[] = {
      {0x48, 0x00, 200, true},   // cursor up
      {0x00, 200, 200, false},   // character 200 typed with Alt and the numeric pad
      {0x48, 0xE0, 200, true},   // cursor up of the grey block
      {0x00, 0xE0, 224, false},  // character 224 from the numeric pad
      {0x84, 0x00, 4, true},     // Ctrl-PgUp: scan code 132 wraps to 4
      {0x3B, 0x00, 187, true},   // F1
      {0x44, 0x00, 196, true},   // F10
      {0x54, 0x00, 212, true},   // Shift-F1
      {0x71, 0x00, 241, true},   // Alt-F10
      {0x1E, 'a', 'a', false},  {0x1C, 13, 13, false},  // Enter
  };
  for (const Case& c : cases) {
    platform::PushKey(platform::KeyWord(c.scan, c.ch));
    KeyCode k = 0;
    toolkit::ReadKeyTimeout(k, 5, nullptr, 99);
    EXPECT_EQ(k, c.code) << "scan " << int(c.scan) << " char " << int(c.ch);
    EXPECT_EQ(toolkit::keys.ExtendedKey, c.extended) << "scan " << int(c.scan);
    EXPECT_FALSE(toolkit::keys.TimedOut);
  }
}

// The wait lasts the whole part of 18.2 ticks a second, plus one: 90 seconds are 1638 ticks and
// end at 1639, and 0 seconds still take one tick. The script's only key is an Esc an hour later,
// so none of these waits can be cut short by it.
TEST_F(KeysTest, TimeOutGivesTheDefaultKeyOnTheSimulatedClock) {
  Script("");
  struct Case {
    double seconds;
    uint32_t min_ticks, max_ticks;
  } cases[] = {{0, 1, 1}, {1, 19, 19}, {2, 37, 37}, {90, 1639, 1639}};
  for (const Case& c : cases) {
    uint32_t start = platform::TickCount();
    KeyCode k = 1;
    toolkit::ReadKeyTimeout(k, c.seconds, nullptr, 42);
    uint32_t elapsed = platform::TickCount() - start;
    EXPECT_EQ(k, 42);
    EXPECT_TRUE(toolkit::keys.TimedOut);
    EXPECT_FALSE(toolkit::keys.ExtendedKey);
    EXPECT_GE(elapsed, c.min_ticks) << c.seconds;
    EXPECT_LE(elapsed, c.max_ticks) << c.seconds;
  }
}

// The tick count restarts at 0 at midnight, so a wait that compared it with a plain
// start-plus-length deadline could not end here.
TEST_F(KeysTest, TimeOutAcrossMidnight) {
  Script("");
  platform::SetTickCount(platform::kTicksPerDay - 5);
  KeyCode k = 1;
  toolkit::ReadKeyTimeout(k, 1, nullptr, 0);
  EXPECT_TRUE(toolkit::keys.TimedOut);
  // 19 ticks in all: 5 before midnight, 14 after.
  EXPECT_EQ(platform::TickCount(), 14u);
}

// The idle procedure takes no arguments, so its count is kept outside it and has to be reset
// before each use.
int idle_calls = 0;
void CountIdle() {
  ++idle_calls;
}

TEST_F(KeysTest, IdleRunsOnceEvenWithAKeyWaiting) {
  platform::PushKey(platform::KeyWord(0x1E, 'a'));
  idle_calls = 0;
  KeyCode k = 0;
  toolkit::ReadKeyTimeout(k, 10, CountIdle, 0);
  EXPECT_EQ(k, 'a');
  EXPECT_EQ(idle_calls, 1);
}

TEST_F(KeysTest, FlushKeyboardDiscardsWaitingKeys) {
  for (int i = 0; i < 5; ++i) platform::PushKey(platform::KeyWord(0x1E, 'a'));
  toolkit::FlushKeyboard();
  EXPECT_EQ(platform::KeyBufferCount(), 0);
}

// Only the lowest digits are kept: 300 is 0x12C, so two digits give "2C". Short values are padded
// with zeros, and a width of 0 gives an empty text.
TEST(HexText, Digits) {
  struct Case {
    uint32_t value;
    uint8_t digits;
    const char* text;
  } cases[] = {{255, 4, "00FF"}, {300, 2, "2C"}, {0, 0, ""}, {0xDEADBEEF, 8, "DEADBEEF"},
               {0xABC, 1, "C"},  {10, 3, "00A"}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::HexText(c.value, c.digits), c.text);
}

// In colour, inverting swaps the two three-bit colours and leaves bits 3 and 7 alone: 14 is 0x0E,
// foreground 6 on 0, and becomes 0x68, or 104. In monochrome the results are plain 7 or 112, so
// 0x9E loses its blink there.
TEST_F(KeysTest, AttributeOperationsColourAndMonochrome) {
  using namespace toolkit;
  struct Case {
    const char* name;
    uint8_t (*op)(uint8_t);
    uint8_t in, colour, mono;
  } unary[] = {
      {"InvertAttr", InvertAttr, 14, 104, 7},
      {"InvertAttr", InvertAttr, 7, 112, 112},
      {"InvertAttr", InvertAttr, 15, 0xF8 & 0x78, 112},
      {"InvertAttr", InvertAttr, 0x9E, 0xE9, 7},  // blink and bright kept
      {"SetBlink", SetBlink, 3, 0x83, 0x83},
      {"ClearBlink", ClearBlink, 0x83, 3, 3},
      {"SetBright", SetBright, 3, 11, 15},
      {"ClearBright", ClearBright, 11, 3, 7},
  };
  // The operations follow the video mode byte at the time of the call, so changing it is enough to
  // switch the expected column.
  for (uint8_t mode : {3, 7}) {
    SetVideoModeByte(mode);
    for (const Case& c : unary)
      EXPECT_EQ(c.op(c.in), mode == 7 ? c.mono : c.colour)
          << c.name << " " << int(c.in) << " mode " << int(mode);
    // The bright bit survives a new foreground: 0x10, 8 and 4 make 0x1C.
    EXPECT_EQ(SetForeground(0x1E, 4), mode == 7 ? 7 : 0x1C);
    EXPECT_EQ(SetBackground(0x1E, 4), mode == 7 ? 0 : 0x4E);
    EXPECT_EQ(MakeAttr(6, 1), mode == 7 ? 7 : 0x16);
    // A colour of 9 is not masked down to 1, which would give 0x11; the result is 0.
    EXPECT_EQ(MakeAttr(9, 9), mode == 7 ? 7 : 0);
    uint8_t f = 0, b = 0;
    // The background stays in its own bits, 0x10 rather than 1, and blink and bright are dropped
    // from both halves.
    SplitAttr(0x9E, f, b);
    EXPECT_EQ(f, 6);
    EXPECT_EQ(b, 0x10);
  }
}

// The image holds 80 x 25 cells of two bytes, so 3999 is its last index. The 0x55 fill shows that
// a save in a graphics mode leaves the buffer untouched.
TEST_F(KeysTest, ScreenSaveAndRestoreOnlyInTextModes) {
  toolkit::ScreenImage img;
  std::fill(std::begin(img.bytes), std::end(img.bytes), uint8_t(0x55));
  SetVideoModeByte(0x12);  // a graphics mode
  toolkit::SaveTextScreen(img);
  EXPECT_EQ(img.bytes[0], 0x55);
  EXPECT_EQ(img.bytes[3999], 0x55);
  SetVideoModeByte(3);
  toolkit::RestoreTextScreen(img);
  EXPECT_EQ(Char(1, 1), 0x55);
  EXPECT_EQ(Attr(80, 25), 0x55);
  toolkit::ScreenImage back{};
  toolkit::SaveTextScreen(back);
  EXPECT_EQ(back.bytes[1234], 0x55);
}

// The fixture has already powered the machine on, so it is restarted for the changed port option
// to be in force.
TEST_F(KeysTest, NoPrinterIsReady) {
  // A machine with nothing on its printer ports.
  platform::PowerDown(0);
  platform::Options().lpt[0] = "none";
  platform::PowerOn();
  int16_t port = 5;
  uint8_t status = 0;
  EXPECT_FALSE(toolkit::FindReadyPrinter(port, status));
  EXPECT_EQ(port, -1);
}

TEST(Strings, RemoveUpperPrintable) {
  std::string s = "aabaaca";
  toolkit::RemoveChar(s, 'a');
  EXPECT_EQ(s, "bc");
  EXPECT_EQ(toolkit::WithoutChar("x y  z", ' '), "xyz");
  // Only a to z change: the brace, which follows z in the character set, and the byte above 127
  // stay as they are.
  EXPECT_EQ(toolkit::UpperCase("abz{\x82Q"), "ABZ{\x82Q");
  // Colour codes do not count as printable. The literal is split because B would otherwise be read
  // as a further hex digit of \x03.
  EXPECT_EQ(toolkit::PrintableCount(std::string("A\x03"
                                                "B\x01",
                                                4)),
            2);
}

TEST_F(KeysTest, InitToolkitSetsTheTickCountFromTheTime) {
  toolkit::InitToolkit();
  // The simulated clock starts at 9:05:07: 32707 seconds.
  EXPECT_EQ(platform::TickCount(), 595267u);
  EXPECT_EQ(toolkit::keys.FieldColour, 14);
  EXPECT_TRUE(toolkit::keys.InsertMode);
}

}  // namespace
