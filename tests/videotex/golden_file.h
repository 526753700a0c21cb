// Comparing with checked-in golden files; KOLVANE_UPDATE_GOLDEN=1 rewrites them on purpose.
#pragma once

#include <filesystem>
#include <string>

#include "platform/frontend/frontend.h"
#include "tests/golden.h"

namespace videotex::testing {

using kolvane_test::ReadFile;
using kolvane_test::UpdatingGolden;

inline std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(KOLVANE_SOURCE_DIR) / "tests" / "videotex" / "golden" / name;
}

inline void ExpectMatchesGolden(const std::string& name, const std::string& actual) {
  kolvane_test::ExpectGoldenFile(GoldenPath(name), actual);
}

// The screen compared with the golden picture NAME.png.
inline void ExpectScreenMatches(const std::string& name, const platform::Framebuffer& fb) {
  kolvane_test::ExpectGoldenPicture(GoldenPath(name + ".png"), fb);
}

}  // namespace videotex::testing
