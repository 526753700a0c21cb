// The machine options a test or benchmark starts from: the defaults, HOME in a scratch folder,
// the simulated clock and no window.
#pragma once

#include <filesystem>

#include "platform/machine/machine.h"

namespace kolvane_test {

// Resets Options() to that start and returns them, for the caller to adjust before PowerOn().
inline platform::MachineOptions& HeadlessOptions(const std::filesystem::path& home) {
  auto& o = platform::Options();
  o = platform::MachineOptions{};
  o.home = home.string();
  o.clock = platform::ClockKind::Simulated;
  o.frontend = platform::FrontendKind::Headless;
  return o;
}

}  // namespace kolvane_test
