// A line for the harnesses of the terminal and the transfers: a machine switched on once
// (headless, simulated clock, COM1 with a carrier), and the serial driver's receive call answered
// from the fuzzer's bytes; what the program sends goes out to a program that drops it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config.h"
#include "core/startup.h"
#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"

namespace fuzz_line {

struct Feed {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
};
inline Feed& F() {
  static Feed f;
  return f;
}

inline platform::AsyncEntry& RealDriver() {
  static platform::AsyncEntry e = nullptr;
  return e;
}

// Receive calls on COM1 take the fuzzer's bytes; an empty feed answers as an empty queue does.
inline void FuzzDriver(platform::AsyncCall& c) {
  if (c.port == 1 && c.op == 3 && c.mode == 1) {
    Feed& f = F();
    if (f.pos < f.size) {
      c.byte = f.data[f.pos++];
      c.result = 0;
      platform::NoteActivity();
    } else {
      // Silence: a quarter of a second passes at each look, so time-outs run out quickly.
      c.byte = 0;
      c.result = 10;
      platform::AdvanceSimulated(250000);
    }
    return;
  }
  RealDriver()(c);
}

// Once per process: the machine on, the serial layer on the fake driver, COM1 open.
inline void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  static std::string home =
      (std::filesystem::temp_directory_path() / ("kolvane-fuzz-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(home + "/VIDEOTEX");
  auto& o = platform::Options();
  o.home = home;
  o.clock = platform::ClockKind::Simulated;
  o.frontend = platform::FrontendKind::Headless;
  o.pace_line = false;
  // The built-in modem, in a call to the demo host: the carrier stays up without anything on
  // the host that would make the machine wait in real time.
  o.com[0] = "modem";
  {
    std::FILE* f = std::fopen((home + "/VIDEOTEX/PHONEBOOK.TXT").c_str(), "w");
    if (f) {
      std::fputs("1 demo\n", f);
      std::fclose(f);
    }
  }
  platform::PowerOn();
  // No key ever comes, and a key wait must not switch the machine off.
  o.frontend = platform::FrontendKind::Sdl;
  serial::InitSerialLayer();
  RealDriver() = platform::GetAsyncVector();
  platform::SetAsyncVector(FuzzDriver);
  core::app.HomeDirectory = "C:\\VIDEOTEX\\";
  platform::dos::ChDir("\\VIDEOTEX");
  serial::OpenPort(1, 12048);
  serial::line.CurrentPort = 1;
  serial::line.ActiveLine = core::LineSettings{2400, 8, 0, 1};
  serial::ApplyLineSettings();
  for (char ch : std::string("ATDT1\r")) serial::SendByteTimed(1, uint8_t(ch), 1);
  for (int i = 0; i < 400 && !serial::CarrierDetect(1); ++i) platform::Delay(100);
  if (!serial::CarrierDetect(1)) std::abort();
  for (auto& m : core::support.MessageTable) m = "message";
}

inline void SetInput(const uint8_t* data, size_t size) {
  F() = Feed{data, size, 0};
}
inline bool Consumed() {
  return F().pos >= F().size;
}

}  // namespace fuzz_line
