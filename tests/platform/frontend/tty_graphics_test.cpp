// Graphics on the host terminal: kitty as PNG chunks, sixel and mosaic through chafa.
#include "platform/frontend/tty_graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using platform::TtyGraphicsMode;

platform::Framebuffer TinyPicture() {
  // 8 x 6: red left half, blue right half, a white bottom row.
  platform::Framebuffer fb;
  fb.width = 8;
  fb.height = 6;
  fb.pixel_aspect = 1.0;
  fb.pixels.resize(48);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      fb.pixels[size_t(y * 8 + x)] = y == 5 ? 0xFFFFFF : x < 4 ? 0xFF0000 : 0x0000FF;
  return fb;
}

TEST(TtyGraphics, MosaicPlacesEveryRowAndKeepsColours) {
  // Four columns by two rows give each cell 2 x 3 pixels, so the edge between red and blue at x =
  // 4 falls between cells and both colours can come through unmixed.
  std::string out = platform::TtyGraphicsFrame(TinyPicture(), 4, 2, TtyGraphicsMode::Mosaic);
  ASSERT_FALSE(out.empty());
  // rfind from position 0 can match only at the very start, so this is a prefix test: the frame
  // has to open by homing the cursor.
  EXPECT_EQ(out.rfind("\x1b[1;1H", 0), 0u);
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[3;1H"), std::string::npos);
  EXPECT_EQ(out.find('\n'), std::string::npos);  // rows never rely on wrapping
  EXPECT_NE(out.find("255;0;0"), std::string::npos);
  EXPECT_NE(out.find("0;0;255"), std::string::npos);
}

TEST(TtyGraphics, KittyFramesArePngChunks) {
  platform::Framebuffer fb;
  fb.width = 320;
  fb.height = 200;
  fb.pixels.resize(320 * 200);
  // Multiplying by a large odd constant scatters the pixel values (i = 1 gives 0x9E3779 after the
  // shift), which PNG can hardly compress. A flat picture could fit in one chunk and leave the
  // splitting untested.
  for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = uint32_t(i * 2654435761u) >> 8;
  std::string out = platform::TtyGraphicsFrame(fb, 80, 25, TtyGraphicsMode::Kitty);
  ASSERT_EQ(out.rfind("\x1b[1;1H\x1b_Ga=T,f=100,", 0), 0u);
  // q=2 tells the terminal not to reply; a reply would arrive on its input like typed keys.
  EXPECT_NE(out.find("q=2"), std::string::npos);
  EXPECT_NE(out.find(";iVBORw0KGgo"), std::string::npos);  // the PNG signature in base64
  // Chunks of at most 4096 characters; all but the last say more follows.
  size_t pos = 0, chunks = 0;
  bool last_seen = false;
  // Each turn resumes at the terminator of the chunk before, and the first semicolon after the
  // introducer divides the control keys from the base64 payload.
  while ((pos = out.find("\x1b_G", pos)) != std::string::npos) {
    size_t semi = out.find(';', pos), end = out.find("\x1b\\", pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - semi - 1, 4096u);
    std::string keys = out.substr(pos + 3, semi - pos - 3);
    // Checked before the flag is updated, so a chunk that follows one with m=0 fails.
    EXPECT_FALSE(last_seen);
    last_seen = keys.find("m=0") != std::string::npos;
    ++chunks;
    pos = end;
  }
  EXPECT_GT(chunks, 1u);
  EXPECT_TRUE(last_seen);
}

TEST(TtyGraphics, SixelFrame) {
  std::string out = platform::TtyGraphicsFrame(TinyPicture(), 40, 12, TtyGraphicsMode::Sixel);
  ASSERT_EQ(out.rfind("\x1b[1;1H", 0), 0u);
  EXPECT_NE(out.find("\x1bP"), std::string::npos);
  EXPECT_NE(out.find("\x1b\\"), std::string::npos);
}

TEST(TtyGraphics, AutoFollowsTheEnvironment) {
  // The values are copied into strings because setenv may invalidate what getenv returned;
  // afterwards the pointers only tell set from unset.
  const char* saved_term = std::getenv("TERM");
  const char* saved_tmux = std::getenv("TMUX");
  std::string term = saved_term ? saved_term : "", tmux = saved_tmux ? saved_tmux : "";
  ::unsetenv("KITTY_WINDOW_ID");
  ::unsetenv("TMUX");
  ::setenv("TERM", "xterm-kitty", 1);
  EXPECT_EQ(platform::DetectTtyGraphics(), TtyGraphicsMode::Kitty);
  ::setenv("TERM", "mlterm", 1);
  EXPECT_EQ(platform::DetectTtyGraphics(), TtyGraphicsMode::Sixel);
  ::setenv("TERM", "xterm-256color", 1);
  EXPECT_EQ(platform::DetectTtyGraphics(), TtyGraphicsMode::Mosaic);
  ::setenv("KITTY_WINDOW_ID", "1", 1);
  // TERM is still xterm-256color here, so the window id alone turns the choice from mosaic to
  // kitty.
  EXPECT_EQ(platform::DetectTtyGraphics(), TtyGraphicsMode::Kitty);
  ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);  // kitty graphics do not pass tmux
  EXPECT_EQ(platform::DetectTtyGraphics(), TtyGraphicsMode::Mosaic);
  ::unsetenv("KITTY_WINDOW_ID");
  ::unsetenv("TMUX");
  if (saved_term)
    ::setenv("TERM", term.c_str(), 1);
  else
    ::unsetenv("TERM");
  if (saved_tmux) ::setenv("TMUX", tmux.c_str(), 1);
  EXPECT_THROW(platform::ParseTtyGraphicsMode("ascii"), std::invalid_argument);
  EXPECT_EQ(platform::ParseTtyGraphicsMode("mosaic"), TtyGraphicsMode::Mosaic);
}

TEST(TtyGraphics, EmptyPictureGivesNothing) {
  // Without pixels not even the cursor positioning may be sent.
  EXPECT_EQ(platform::TtyGraphicsFrame({}, 80, 25, TtyGraphicsMode::Mosaic), "");
}

}  // namespace
