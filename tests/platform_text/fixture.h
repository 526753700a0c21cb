// A powered-on headless machine on the simulated clock, with a scratch home folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine.h"

namespace testing_support {

// Draws the test screen of the golden files vga_text.png and vga_text.txt.
void DrawTestScreen();

inline std::filesystem::path GoldenDir() {
  return std::filesystem::path(KOLVANE_SOURCE_DIR) / "tests" / "platform_text" / "golden";
}

// Options are global to the process, so each test resets them and runs its own power-on and
// power-down cycle.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    home_ = std::filesystem::temp_directory_path() /
            ("kolvane-text-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder under a reused process id.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    auto& o = platform::Options();
    o = platform::MachineOptions{};
    o.home = home_.string();
    o.clock = platform::ClockKind::Simulated;
    o.frontend = platform::FrontendKind::Headless;
    // Called after the defaults and before PowerOn, so an override can replace any of them and
    // still take effect at power-on.
    Configure(o);
    platform::PowerOn();
  }
  void TearDown() override {
    // The machine goes down first, while its home folder still exists.
    platform::PowerDown(0);
    std::filesystem::remove_all(home_);
  }
  virtual void Configure(platform::MachineOptions&) {}

  // A file that cannot be opened reads as an empty string, which is why ExpectGolden checks
  // existence separately.
  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Compares `actual` with the golden file `name`; KOLVANE_UPDATE_GOLDEN=1 rewrites it.
  static void ExpectGolden(const std::string& name, const std::string& actual) {
    std::filesystem::path p = GoldenDir() / name;
    if (const char* u = std::getenv("KOLVANE_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      std::filesystem::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << actual;
      return;
    }
    // ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(std::filesystem::exists(p)) << "missing golden file " << p;
    EXPECT_TRUE(ReadFile(p) == actual) << "differs from golden file " << p;
  }

  std::filesystem::path home_;
};

}  // namespace testing_support
