// Comparing with checked-in golden files; KOLVANE_UPDATE_GOLDEN=1 rewrites them on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frontend/frontend.h"
#include "tests/png_pixels.h"

namespace videotex::testing {

inline bool UpdatingGolden() {
  const char* v = std::getenv("KOLVANE_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

inline std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(KOLVANE_SOURCE_DIR) / "tests" / "videotex" / "golden" / name;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void ExpectMatchesGolden(const std::string& name, const std::string& actual) {
  const auto path = GoldenPath(name);
  if (UpdatingGolden()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << path;
  EXPECT_TRUE(ReadFile(path) == actual) << "differs from golden file " << path;
}

// The screen compared with the golden picture NAME.png.
inline void ExpectScreenMatches(const std::string& name, const platform::Framebuffer& fb) {
  const auto path = GoldenPath(name + ".png");
  if (UpdatingGolden()) {
    ASSERT_TRUE(platform::WritePng(path.string(), fb)) << path;
    return;
  }
  int w = 0, h = 0;
  const auto golden = kolvane_test::ReadPngPixels(path, w, h);
  ASSERT_FALSE(golden.empty()) << "missing or unreadable golden picture " << path;
  ASSERT_EQ(w, fb.width) << name;
  ASSERT_EQ(h, fb.height) << name;
  size_t differing = 0;
  for (size_t i = 0; i < golden.size(); ++i) differing += golden[i] != (fb.pixels[i] & 0x00FFFFFF);
  EXPECT_EQ(differing, 0u) << name << ": pixels differ from " << path;
}

}  // namespace videotex::testing
