// Comparing with checked-in golden files; KOLVANE_UPDATE_GOLDEN=1 rewrites them on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace videotex::testing
