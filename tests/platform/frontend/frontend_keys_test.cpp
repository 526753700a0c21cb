// Terminal key sequences and SDL key events as BIOS key words.
#include <gtest/gtest.h>

#include <string>

#include "platform/frontend/sdl_keys.h"
#include "platform/frontend/tty_keys.h"

namespace {

using platform::TtyKey;

// A key word holds the scan code in its high byte and the character in code page 437 in its low
// byte. So "a" is 0x1E61, scan code 0x1E with character 0x61, while F1 is 0x3B00 because it has no
// character. Several spellings of one key, such as ESC O P, ESC [ 1 1 ~ and ESC [ [ A for F1, have
// to give the same word.
TEST(TtyKeys, XtermSequencesGiveBiosKeyWords) {
  struct Case {
    const char* in;
    uint16_t key;
  } cases[] = {
      {"\x1bOP", 0x3B00},
      {"\x1bOS", 0x3E00},
      {"\x1b[15~", 0x3F00},
      {"\x1b[21~", 0x4400},
      {"\x1b[1;2P", 0x5400},
      {"\x1b[18;2~", 0x5A00},  // S-F7
      {"\x1b[1;5Q", 0x5F00},
      {"\x1b[1;5R", 0x6000},
      {"\x1b[21;3~", 0x7100},  // A-F10
      {"\x1b[21;5~", 0x6700},
      {"\x1bO2P", 0x5400},
      {"\x1b[11~", 0x3B00},
      {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},
      {"\x1b[23~", 0x8500},
      {"\x1b[A", 0x4800},
      {"\x1bOB", 0x5000},
      {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},
      {"\x1b[1;5D", 0x7300},
      {"\x1b[1;3A", 0x9800},
      {"\x1b[H", 0x4700},
      {"\x1b[F", 0x4F00},
      {"\x1b[1~", 0x4700},
      {"\x1b[4~", 0x4F00},
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},
      {"\x1b[5;5~", 0x8400},
      {"\x1b[Z", 0x0F00},
      {"\x1bx", 0x2D00},
      {"\x1bQ", 0x1000},
      {"\x1b"
       "1",
       0x3B00},
      {"\x1b"
       "0",
       0x4400},
      {"\x1b\x1b", 0x011B},
      {"\x7f", 0x0E08},
      {"\r", 0x1C0D},
      {"\t", 0x0F09},
      {"\x03", 0x2E03},
      {"a", 0x1E61},
      {"Z", 0x2C5A},
      {"\xc3\xa9", 0x0082},
      {"\x1bOM", 0xE00D},
      {"\x1b\x7f", 0x0E00},
  };
  for (const auto& c : cases) {
    std::string in = c.in;
    TtyKey k = platform::DecodeTtyKey(in, false);
    ASSERT_EQ(k.status, TtyKey::Status::Key) << testing::PrintToString(in);
    EXPECT_EQ(k.key, c.key) << testing::PrintToString(in);
    // The whole sequence must be used up, or its tail would be read as further keys.
    EXPECT_EQ(k.used, in.size()) << testing::PrintToString(in);
  }
}

TEST(TtyKeys, UnfinishedSequencesWaitThenGiveEsc) {
  // Each of these could still grow into a longer sequence; 0xC3 is the first byte of a two-byte
  // UTF-8 character.
  for (const char* in : {"\x1b", "\x1b[", "\x1b[1;", "\x1b[15", "\x1bO", "\xc3"}) {
    EXPECT_EQ(platform::DecodeTtyKey(in, false).status, TtyKey::Status::NeedMore)
        << testing::PrintToString(std::string(in));
  }
  TtyKey esc = platform::DecodeTtyKey("\x1b", true);
  EXPECT_EQ(esc.status, TtyKey::Status::Key);
  EXPECT_EQ(esc.key, 0x011B);
  // With true as the second argument the cut sequence is no longer waited for: Esc takes one byte
  // and leaves "[1;" for later calls.
  TtyKey part = platform::DecodeTtyKey("\x1b[1;", true);
  EXPECT_EQ(part.key, 0x011B);
  EXPECT_EQ(part.used, 1u);
  // Several keys in one read come one at a time.
  TtyKey first = platform::DecodeTtyKey("\x1b[Aq", false);
  EXPECT_EQ(first.key, 0x4800);
  EXPECT_EQ(first.used, 3u);
  // Esc and then F6 (or an arrow key) in the same read: Esc alone, then the key.
  for (const char* in : {"\x1b\x1b[17~", "\x1b\x1bOA"}) {
    // Two ESC bytes alone make one key in the table above, but here the second one opens a
    // sequence and must stay unread.
    TtyKey esc_first = platform::DecodeTtyKey(in, false);
    EXPECT_EQ(esc_first.key, 0x011B) << testing::PrintToString(std::string(in));
    EXPECT_EQ(esc_first.used, 1u) << testing::PrintToString(std::string(in));
    // Stepping over the used byte leaves ESC [ 1 7 ~ for F6 (0x4000) or ESC O A for the up arrow
    // (0x4800).
    EXPECT_EQ(platform::DecodeTtyKey(in + 1, false).key, in[2] == '[' ? 0x4000 : 0x4800);
  }
  // Sequences that are no key are dropped whole.
  TtyKey focus = platform::DecodeTtyKey("\x1b[?1;2cX", false);
  EXPECT_EQ(focus.status, TtyKey::Status::Skip);
  // Seven bytes run from ESC to the final "c", so the "X" stays for the next call.
  EXPECT_EQ(focus.used, 7u);
  EXPECT_EQ(platform::DecodeTtyKey("\x1b[99~", false).status, TtyKey::Status::Skip);
}

// A result of 0 means that the event gives no key word. Keypad 8 is the up arrow without Num Lock
// and gives 0 with it.
TEST(SdlKeys, KeyEventsGiveBiosKeyWords) {
  struct Case {
    SDL_Scancode sc;
    uint16_t mod;
    uint16_t key;
  } cases[] = {
      {SDL_SCANCODE_F1, 0, 0x3B00},
      {SDL_SCANCODE_F7, KMOD_LSHIFT, 0x5A00},
      {SDL_SCANCODE_F2, KMOD_LCTRL, 0x5F00},
      {SDL_SCANCODE_F10, KMOD_LALT, 0x7100},
      {SDL_SCANCODE_UP, 0, 0x4800},
      {SDL_SCANCODE_PAGEDOWN, 0, 0x5100},
      {SDL_SCANCODE_RETURN, 0, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, 0, 0x011B},
      {SDL_SCANCODE_TAB, KMOD_RSHIFT, 0x0F00},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
      {SDL_SCANCODE_KP_8, 0, 0x4800},
      {SDL_SCANCODE_A, 0, 0},  // a character: it comes as text
      {SDL_SCANCODE_KP_8, KMOD_NUM, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SdlKeyWord(c.sc, c.mod), c.key) << c.sc;
  // The euro sign has no place in code page 437, so three characters give only two words.
  EXPECT_EQ(platform::SdlTextKeyWords("aé€"), (std::vector<uint16_t>{0x1E61, 0x0082}));
  // The 0x80 passed in is kept, Caps Lock adds 0x40 and left Shift 0x02, which makes 0xC2.
  EXPECT_EQ(platform::SdlShiftState(KMOD_CAPS | KMOD_LSHIFT, 0x80), 0xC2);
}

}  // namespace
