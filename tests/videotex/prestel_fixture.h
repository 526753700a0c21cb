// A powered-on headless machine on the simulated clock with a freshly started Prestel page.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"

namespace videotex::testing {

// ESC followed by the attribute letter.
inline std::string Esc(char c) {
  return std::string{'\x1b', c};
}

constexpr uint8_t kEgaPalette[8] = {0, 4, 2, 14, 1, 5, 3, 15};

class PrestelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ =
        std::filesystem::temp_directory_path() / ("kolvane-prestel-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    auto& o = platform::Options();
    o.home = home_.string();
    o.frontend = platform::FrontendKind::Headless;
    o.clock = platform::ClockKind::Simulated;
    platform::PowerOn();
    StartPage();
  }
  void TearDown() override {
    platform::PowerDown(0);
    std::filesystem::remove_all(home_);
  }

  // What the terminal start does to the engine, with the EGA colours.
  static void StartPage() {
    terminal = TerminalState{};
    terminal.TerminalMode = kModePrestel;
    ResetPrestelDecoder();
    prestel.EnquiryReceive = nullptr;
    prestel.EnquirySend = nullptr;
    for (int i = 0; i < 8; ++i) page.Palette[i] = kEgaPalette[i];
    page.ColumnCount = 40;
    ResetPrestelEngine();
    ClearPage();
    ResetPen();
  }

  static void Feed(const std::string& bytes) {
    for (unsigned char b : bytes) DecodePrestelByte(b);
  }

  // Text of columns first..last of a row as stored (attribute cells as '^').
  static std::string RowText(int row, int first = 1, int last = 40) {
    std::string s;
    for (int c = first; c <= last; ++c) {
      const uint8_t ch = page.Char(c, row);
      s += ch > 0x7F ? '^' : char(ch);
    }
    return s;
  }

  std::filesystem::path home_;
};

}  // namespace videotex::testing
