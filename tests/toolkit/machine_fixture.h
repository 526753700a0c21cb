// A headless machine on the simulated clock with its own home folder, for the program's
// module tests; helpers to read the text screen and to feed keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine/keyboard.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "tests/headless_options.h"

namespace kolvane_test {

class MachineTest : public ::testing::Test {
 protected:
  std::filesystem::path home;

  void SetUp() override {
    home = std::filesystem::temp_directory_path() /
           ("kolvane-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    kolvane_test::HeadlessOptions(home);
    platform::PowerOn();
  }

  void TearDown() override {
    platform::PowerDown(0);
    std::filesystem::remove_all(home);
  }

  static uint8_t Char(int col, int row) {
    return platform::Read8(VideoSeg(), uint16_t((row - 1) * 160 + (col - 1) * 2));
  }
  static uint8_t Attr(int col, int row) {
    return platform::Read8(VideoSeg(), uint16_t((row - 1) * 160 + (col - 1) * 2 + 1));
  }
  static std::string Text(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(Char(col + i, row));
    return s;
  }
  static uint16_t VideoSeg() {
    return platform::Read8(0x40, platform::bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
  }
  static void SetVideoModeByte(uint8_t mode) {
    platform::Write8(0x40, platform::bda::kVideoMode, mode);
  }
  // Keys at a typist's pace, then a long pause so that time-outs can run out.
  static void Script(const std::string& items) {
    platform::LoadKeyScriptText("wait 0.1\n" + items + "\nwait 3600\nEsc\n");
  }
};

}  // namespace kolvane_test
