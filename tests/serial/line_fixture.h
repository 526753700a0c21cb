// A machine on the simulated clock with the serial layer installed, a scratch home folder, and
// keys that arrive at chosen machine times.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"
#include "tests/headless_options.h"

namespace testing_support {

// Pushes each key when machine time reaches its moment.
class TimedKeys : public platform::EventSource {
 public:
  // The moment is absolute machine time, not a delay: 1.5 is stored as 1500000 microseconds. Add
  // keys in ascending order, since only the entry at next_ is examined and an earlier key added
  // behind a later one waits for it.
  void At(double seconds, uint16_t key_word) {
    keys_.emplace_back(uint64_t(seconds * 1e6), key_word);
  }
  uint64_t NextDeadline() const override {
    return next_ < keys_.size() ? keys_[next_].first : UINT64_MAX;
  }
  // Loops because one step of the clock can pass several moments; those keys then go in together,
  // in order.
  void Pump() override {
    while (next_ < keys_.size() && platform::NowMicros() >= keys_[next_].first)
      platform::PushKey(keys_[next_++].second);
  }

 private:
  std::vector<std::pair<uint64_t, uint16_t>> keys_;
  // Index of the first key not yet pushed. Entries before it stay in the vector, so At can append
  // at any time.
  size_t next_ = 0;
};

inline uint16_t EnterKey() {
  return platform::KeyWord(platform::scan::kEnter, 13);
}
inline uint16_t EscKey() {
  return platform::KeyWord(platform::scan::kEsc, 27);
}
inline uint16_t SpaceKey() {
  return platform::KeyWord(platform::scan::kSpace, ' ');
}

class MachineTest : public ::testing::Test {
 protected:
  // Prepares only the folder; the machine stays off until the test calls Start.
  void SetUp() override {
    namespace fs = std::filesystem;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised test names hold slashes, which would split the folder name into nested
    // directories.
    for (char& c : name)
      if (c == '/') c = '_';
    home_ = fs::temp_directory_path() / ("kolvane-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "VIDEOTEX");
  }

  // COM1..COM4 back ends.
  void Start(std::vector<std::string> com = {"modem", "none", "none", "none"}) {
    auto& o = kolvane_test::HeadlessOptions(home_);
    o.pace_line = false;
    for (size_t i = 0; i < 4; ++i) o.com[i] = i < com.size() ? com[i] : "none";
    // An override still finds the options open to change, with the defaults above already set.
    BeforePowerOn();
    platform::PowerOn();
    // Keys come from TimedKeys here, not from a key script: a wait for a key must not
    // switch the machine off.
    o.frontend = platform::FrontendKind::Sdl;
    platform::AddEventSource(&keys_);
    // These globals outlive a test, so they are reset before the serial layer starts.
    serial::line = serial::LineState{};
    core::config = core::Config{};
    serial::InitSerialLayer();
    started_ = true;
  }
  virtual void BeforePowerOn() {}

  void TearDown() override {
    if (started_) {
      // Runs while the machine is still on, because the exit procedures close open ports.
      platform::RunExitProcedures();
      platform::RemoveEventSource(&keys_);
      platform::Options().frontend = platform::FrontendKind::Headless;
      platform::PowerDown(0);
    }
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::string HostFile(const std::string& name) const { return (home_ / name).string(); }
  void WriteHostFile(const std::string& name, const std::string& data) const {
    std::ofstream(home_ / name, std::ios::binary) << data;
  }
  std::string ReadHostFile(const std::string& name) const {
    std::ifstream in(home_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Same scale as TimedKeys::At, so Seconds() + 2 means two seconds from now.
  static double Seconds() { return double(platform::NowMicros()) / 1e6; }

  std::filesystem::path home_;
  TimedKeys keys_;
  bool started_ = false;
};

}  // namespace testing_support
