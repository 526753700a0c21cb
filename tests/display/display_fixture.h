// A powered-on headless machine on the simulated clock, its current directory holding the
// generated font files, and the renderer started for a chosen backend.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/cell_renderer.h"
#include "display/fonts.h"
#include "display/graphics_start.h"
#include "display/pen_stack.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "tests/golden.h"
#include "videotex/page_store.h"
#include "videotex/terminal_state.h"

namespace display::testing {

// The three tables give, for page colours 0 to 7, the number handed to the cell colour setters.
// Here page colour 3 becomes 14.
constexpr uint8_t kEgaPalette[8] = {0, 4, 2, 14, 1, 5, 3, 15};
// Several page colours share a number: 1, 4 and 5 all give 4, so cells drawn in them look the
// same.
constexpr uint8_t kCgaPalette[8] = {0, 4, 2, 7, 4, 4, 2, 7};
// Each index with its three bits reversed: 3 (011b) gives 6 (110b).
constexpr uint8_t kTwoPlanePalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline std::filesystem::path FontDir() {
  return std::filesystem::path(KOLVANE_BIN_DIR) / "data";
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    home_ = std::filesystem::temp_directory_path() /
            ("kolvane-display-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / "VIDEOTEX");
    for (const char* f : {"CGA.FNT", "TCGA.FNT", "EGA.FNT", "TEGA.FNT"})
      std::filesystem::copy_file(FontDir() / f, home_ / "VIDEOTEX" / f);
    auto& o = platform::Options();
    o.home = home_.string();
    o.frontend = platform::FrontendKind::Headless;
    o.clock = platform::ClockKind::Simulated;
    // The options outlive a test, so a key script named earlier must not feed keys into this one.
    o.keys_file.clear();
    platform::PowerOn();
    platform::dos::ChDir("\\VIDEOTEX");
    // Terminal, page and pen stack are globals that outlive a test, so they start afresh here.
    videotex::terminal = videotex::TerminalState{};
    videotex::page = videotex::PageStore{};
    ResetPenStack();
    InitRenderer();
  }
  void TearDown() override {
    platform::PowerDown(0);
    std::filesystem::remove_all(home_);
  }

  // Selects a backend without the graphics library: the driver, its palette and its font.
  static void UseDriver(int16_t driver, bool two_planes = false) {
    // The driver is set before LoadFont, which picks the font file by it. TwoPlaneMode changes the
    // palette chosen for CGA alone.
    graphics.GraphicsDriver = driver;
    graphics.TwoPlaneMode = two_planes;
    const uint8_t* p =
        driver == kDriverCga ? (two_planes ? kTwoPlanePalette : kCgaPalette) : kEgaPalette;
    std::copy(p, p + 8, videotex::page.Palette);
    LoadFont();
    ResetDrawState();
  }

  static videotex::Pen& Pen() { return videotex::page.pen; }

  // Hercules scanline offset.
  static uint16_t HercLine(int y) { return uint16_t((y / 4) * 90 + (y % 4) * 8192); }
  static uint16_t CgaLine(int y) { return uint16_t((y / 2) * 80 + (y % 2) * 8192); }

  // Glyph row r (16-bit, first byte high) of font position pos in the loaded buffer.
  static uint16_t GlyphRow(int pos, int r, bool cga = false) {
    // A CGA glyph has 8 rows of two bytes, the others 14. Row 1 of the CGA 'A' (65) starts at 65 *
    // 16 + 2 = 1042.
    const int size = cga ? 16 : 28;
    return uint16_t((FontBuffer[pos * size + 2 * r] << 8) | FontBuffer[pos * size + 2 * r + 1]);
  }

  static void PushKeys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) platform::PushKey(k);
  }
  static uint16_t Char(char c) { return platform::KeyWord(0, uint8_t(c)); }
  static uint16_t Ext(uint8_t scan) { return platform::KeyWord(scan, 0); }

  std::filesystem::path home_;
};

using kolvane_test::ReadFile;
using kolvane_test::UpdatingGolden;

inline std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(KOLVANE_SOURCE_DIR) / "tests" / "display" / "golden" / name;
}

}  // namespace display::testing
