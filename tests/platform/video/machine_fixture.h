// A powered-on machine on the simulated clock with a chosen video adapter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace kolvane_test {

inline void PowerOnWith(platform::Adapter adapter) {
  auto& o = platform::Options();
  o = platform::MachineOptions{};
  o.clock = platform::ClockKind::Simulated;
  o.frontend = platform::FrontendKind::Headless;
  o.adapter = adapter;
  auto home =
      std::filesystem::temp_directory_path() / ("kolvane-video-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  o.home = home.string();
  platform::PowerOn();
}

inline platform::Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::Int10(r);
  return r;
}

// Graphics controller and sequencer register writes as a program does them.
inline void Gc(uint8_t index, uint8_t value) {
  platform::PortOut16(0x3CE, uint16_t(index | (value << 8)));
}
inline void Seq(uint8_t index, uint8_t value) {
  platform::PortOut16(0x3C4, uint16_t(index | (value << 8)));
}

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::PowerDown(0); }
};

}  // namespace kolvane_test
