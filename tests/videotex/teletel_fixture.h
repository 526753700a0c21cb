// A powered-on headless machine on the simulated clock with graphics started for one adapter
// and a freshly started Télétel page; what the decoder sends back to the service is recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/teletel_cells.h"
#include "platform/machine/clock.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"
#include "videotex/teletel_decoder.h"
#include "videotex/teletel_render.h"
#include "videotex/terminal_state.h"

namespace videotex::testing {

inline std::vector<uint8_t>& SentBytes() {
  static std::vector<uint8_t> sent;
  return sent;
}

class TeletelTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(platform::Adapter::Ega); }
  void TearDown() override { StopRenderMachine(); }

  void Start(platform::Adapter adapter) {
    ASSERT_EQ(StartRenderMachine(adapter), "");
    StartTeletelPage();
    SentBytes().clear();
    teletel.EnquirySend = [](uint8_t b, double) { SentBytes().push_back(b); };
  }

  static void Feed(const std::string& bytes) {
    for (unsigned char b : bytes) DecodeTeletelByte(b);
  }
  // US with the coded row and column.
  static std::string At(int row, int col) {
    return std::string{'\x1f', char(0x40 + row), char(0x40 + col)};
  }
  static std::string Esc(char c) { return std::string{'\x1b', c}; }

  // The stored characters of columns first..last of a row (character 0 as '.').
  static std::string Row(int row, int first = 1, int last = 40) {
    std::string s;
    for (int c = first; c <= last; ++c) {
      const uint8_t ch = page.Char(c, row);
      s += ch == 0 ? '.' : char(ch);
    }
    return s;
  }
  static uint8_t Bg(int col, int row) { return uint8_t(page.Colour(col, row) >> 4); }
  static uint8_t Fg(int col, int row) { return uint8_t(page.Colour(col, row) & 0x0F); }
  static bool Has(int col, int row, uint16_t bit) { return (page.Attr(col, row) & bit) != 0; }
  static Cursor At() { return page.DrawCursor; }

  static platform::Framebuffer Screen() { return TakeScreen(); }
};

// Device colours of the EGA/VGA palette, by Videotex colour.
constexpr uint8_t kBlack = 0, kRed = 4, kGreen = 2, kYellow = 14, kBlue = 1, kMagenta = 5,
                  kCyan = 3, kWhite = 15;

}  // namespace videotex::testing
