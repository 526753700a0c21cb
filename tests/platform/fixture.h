// A powered-on headless machine on the simulated clock, with a scratch home folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine/machine.h"
#include "platform/video/crt.h"
#include "tests/golden.h"
#include "tests/headless_options.h"

namespace testing_support {

// A screen with every attribute colour, the box characters whose ninth column repeats and a
// cursor: its picture and its dump are golden files.
inline void DrawTestScreen() {
  namespace crt = platform::crt;
  crt::TextBackground(1);
  crt::TextColor(15);
  crt::ClrScr();
  crt::GotoXY(3, 2);
  crt::Write("\xC9\xCD\xCD\xCD\xCD kolvane text \xCD\xCD\xCD\xCD\xBB");
  for (int bg = 0; bg < 8; ++bg) {
    crt::GotoXY(3, 4 + bg);
    for (int fg = 0; fg < 16; ++fg) {
      crt::SetTextAttr(uint8_t(bg << 4 | fg));
      crt::Write(" Ab");
    }
  }
  crt::SetTextAttr(0x1E);
  crt::GotoXY(3, 13);
  crt::Write("\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF \x01\x02\x03\x04\x05\x06 \x82t\x82 \x9C \xE1");
  crt::GotoXY(3, 15);
  crt::Write("\xC4\xC4\xC5\xC4\xC4 \xB3\xBA");
  crt::GotoXY(10, 20);
}

inline std::filesystem::path GoldenDir() {
  return std::filesystem::path(KOLVANE_SOURCE_DIR) / "tests" / "platform" / "video" / "golden";
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("kolvane-text-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    auto& o = kolvane_test::HeadlessOptions(home_);
    Configure(o);
    platform::PowerOn();
  }
  void TearDown() override {
    platform::PowerDown(0);
    std::filesystem::remove_all(home_);
  }
  virtual void Configure(platform::MachineOptions&) {}

  static std::string ReadFile(const std::filesystem::path& p) { return kolvane_test::ReadFile(p); }

  // Compares `actual` with the golden file `name`; KOLVANE_UPDATE_GOLDEN=1 rewrites it.
  static void ExpectGolden(const std::string& name, const std::string& actual) {
    kolvane_test::ExpectGoldenFile(GoldenDir() / name, actual);
  }

  std::filesystem::path home_;
};

}  // namespace testing_support
