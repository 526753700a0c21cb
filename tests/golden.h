// Comparing with checked-in golden files: a text or file byte for byte, a screen pixel for pixel
// with a golden PNG; KOLVANE_UPDATE_GOLDEN=1 writes them anew on purpose.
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

namespace kolvane_test {

inline bool UpdatingGolden() {
  const char* v = std::getenv("KOLVANE_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

// A whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `actual` compared with the golden file at `golden`.
inline void ExpectGoldenFile(const std::filesystem::path& golden, const std::string& actual) {
  if (UpdatingGolden()) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden))
      << golden << " is missing; KOLVANE_UPDATE_GOLDEN=1 makes it";
  EXPECT_TRUE(ReadFile(golden) == actual) << "differs from golden file " << golden;
}

// The screen compared with the golden picture at `golden`.
inline void ExpectGoldenPicture(const std::filesystem::path& golden,
                                const platform::Framebuffer& fb) {
  if (UpdatingGolden()) {
    std::filesystem::create_directories(golden.parent_path());
    ASSERT_TRUE(platform::WritePng(golden.string(), fb)) << golden;
    return;
  }
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = ReadPngPixels(golden, w, h);
  ASSERT_FALSE(pixels.empty()) << "missing or unreadable golden picture " << golden;
  ASSERT_EQ(w, fb.width) << golden;
  ASSERT_EQ(h, fb.height) << golden;
  size_t differing = 0;
  for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != (fb.pixels[i] & 0x00FFFFFF);
  EXPECT_EQ(differing, 0u) << "pixels differ from " << golden;
}

}  // namespace kolvane_test
