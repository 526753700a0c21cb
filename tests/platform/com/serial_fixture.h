// A powered-on machine on the simulated clock with the serial driver installed, and a few
// helpers that talk to a COM port through int 66h as the program does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/async_driver.h"
#include "platform/com/serial.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/headless_options.h"

namespace serial_test {

namespace fs = std::filesystem;

class Machine : public ::testing::Test {
 protected:
  // Sets up the options; tests may change them before calling PowerOn().
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("kolvane-serial-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::remove_all(home_);
    fs::create_directories(home_ / "VIDEOTEX");
    auto& o = kolvane_test::HeadlessOptions(home_);
    o.pace_line = false;
  }
  void TearDown() override {
    if (platform::IsOn()) platform::PowerDown(0);
    platform::StopSerial();
    fs::remove_all(home_);
  }
  void PowerOn() {
    platform::PowerOn();
    platform::SetAsyncVector(platform::AsyncDriverEntry);
  }

  platform::AsyncCall Call(uint8_t op, uint8_t port) {
    platform::AsyncCall c;
    c.op = op;
    c.port = port;
    return c;
  }
  uint8_t Open(uint8_t port, uint16_t size = 2048, uint16_t base = 0) {
    block_[port].assign(size_t(size) * 2, 0);
    auto c = Call(9, port);
    c.rx_size = c.tx_size = size;
    c.base = base;
    c.block = block_[port].data();
    platform::Int66(c);
    return c.result;
  }
  uint8_t Close(uint8_t port) {
    auto c = Call(1, port);
    platform::Int66(c);
    return c.result;
  }
  uint8_t SetParam(uint8_t port, uint8_t param, uint8_t value) {
    auto c = Call(4, port);
    c.param = param;
    c.value = value;
    platform::Int66(c);
    return c.result;
  }
  uint8_t SendByte(uint8_t port, uint8_t b) {
    auto c = Call(2, port);
    c.byte = b;
    c.mode = 1;
    platform::Int66(c);
    return c.result;
  }
  // Sends each byte, waiting (on machine time) while the transmit queue is full.
  void Send(uint8_t port, const std::string& s) {
    for (char ch : s) {
      for (int i = 0; i < 100000 && SendByte(port, uint8_t(ch)) == 7; ++i)
        platform::NoteEmptyPoll();
    }
  }
  int ReceiveByte(uint8_t port) {
    auto c = Call(3, port);
    c.mode = 1;
    platform::Int66(c);
    return c.result == 0 ? c.byte : -1;
  }
  // Everything that arrives within the given machine time.
  std::string ReadFor(uint8_t port, double seconds) {
    std::string out;
    uint64_t until = platform::NowMicros() + uint64_t(seconds * 1e6);
    while (platform::NowMicros() < until) {
      int b = ReceiveByte(port);
      if (b >= 0) out.push_back(char(b));
    }
    return out;
  }
  // Reads until the text contains `want` or the machine time runs out.
  std::string ReadUntil(uint8_t port, const std::string& want, double seconds) {
    std::string out;
    uint64_t until = platform::NowMicros() + uint64_t(seconds * 1e6);
    while (platform::NowMicros() < until && out.find(want) == std::string::npos) {
      int b = ReceiveByte(port);
      if (b >= 0) out.push_back(char(b));
    }
    return out;
  }
  // Sends a command line and collects the answer for a while.
  std::string Command(uint8_t port, const std::string& cmd, double seconds = 0.5) {
    Send(port, cmd + "\r");
    return ReadFor(port, seconds);
  }
  bool Dcd(int port) { return platform::SerialLines(port).dcd; }

  fs::path home_;
  std::vector<uint8_t> block_[5];
  static inline int counter_ = 0;
};

}  // namespace serial_test
