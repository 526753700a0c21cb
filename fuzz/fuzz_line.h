// A line for the harnesses of the terminal and the transfers: a machine switched on once
// (headless, simulated clock, COM1 with a carrier; the adapter KOLVANE_FUZZ_ADAPTER names, VGA
// when unset), and the serial driver's receive call answered from the fuzzer's bytes; what the
// program sends goes out to a program that drops it. A harness may also have the carrier drop
// once the bytes are used up (so that every wait of the program for the line ends), load the
// program's shipped data and modules as start-up does, and type keys.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "core/config.h"
#include "core/startup.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/options.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/page_render.h"
#include "videotex/videotex_terminal.h"

namespace fuzz_line {

struct Feed {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  bool hang_up_at_end = false;  // no carrier once every byte is taken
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

inline platform::IntHandler& RealInt14() {
  static platform::IntHandler h = nullptr;
  return h;
}

// int 14h, the status the program reads the carrier from: the carrier goes once the bytes are
// used up, when the input asks for that.
inline void FuzzInt14(platform::Regs& r) {
  const uint8_t function = r.ah();  // the answer overwrites AH
  RealInt14()(r);
  if (function == 3 || function == 0) {
    const Feed& f = F();
    if (f.hang_up_at_end && f.pos >= f.size) r.set_al(uint8_t(r.al() & 0x7F));
  }
}

// The adapter the harness runs on (KOLVANE_FUZZ_ADAPTER), VGA by default.
inline platform::Adapter FuzzAdapter() {
  platform::Adapter a = platform::Adapter::Vga;
  const char* name = std::getenv("KOLVANE_FUZZ_ADAPTER");
  if (name && !videotex::AdapterFromName(name, a)) {
    std::fprintf(stderr, "unknown KOLVANE_FUZZ_ADAPTER %s\n", name);
    std::abort();
  }
  return a;
}

inline std::string& Home() {
  static std::string home;
  return home;
}

// Once per process: the machine on, the serial layer on the fake driver, COM1 open.
inline void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  std::string& home = Home();
  home = (std::filesystem::temp_directory_path() / ("kolvane-fuzz-" + std::to_string(::getpid())))
             .string();
  std::filesystem::create_directories(home + "/VIDEOTEX");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Home(), ec);
  });
  auto& o = platform::Options();
  o.home = home;
  o.adapter = FuzzAdapter();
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
  RealInt14() = platform::GetIntVec(0x14);
  platform::SetIntVec(0x14, FuzzInt14);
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

inline void SetInput(const uint8_t* data, size_t size, bool hang_up_at_end = false) {
  F() = Feed{data, size, 0, hang_up_at_end};
}
inline bool Consumed() {
  return F().pos >= F().size;
}

// The program's data and modules as start-up leaves them for the terminals: the shipped
// SUPPORT.DAT and font files in C:\VIDEOTEX, the support file loaded, the renderer, the
// graphics drivers and both terminals started, the display setting for the machine's adapter.
inline void LoadProgram() {
  namespace fs = std::filesystem;
  const std::string data = platform::ShippedDataFolder();
  if (data.empty()) {
    std::fprintf(stderr, "no data folder: build kolvane_data first\n");
    std::abort();
  }
  for (const char* f : {"SUPPORT.DAT", "CGA.FNT", "TCGA.FNT", "EGA.FNT", "TEGA.FNT"})
    fs::copy_file(fs::path(data) / f, fs::path(Home()) / "VIDEOTEX" / f,
                  fs::copy_options::overwrite_existing);
  core::LoadSupportFile();
  core::config.DisplayAdapter = videotex::DisplayAdapterFor(platform::Options().adapter);
  display::InitRenderer();
  display::RegisterDrivers();
  videotex::InitVideotexEngine();
  ansi::InitAnsiTerminal();
}

// Keys typed into the BIOS keyboard at a typist's pace (one every 50 ms of machine time, into
// an empty buffer; a key word 0 is a pause as long), while `Active` holds; once they are used
// up, Esc is typed now and then (every screen and wait of the program can be left with it), at
// most `esc_limit` times: a program still waiting after that is stuck, and the run stops.
class Typist : public platform::EventSource {
 public:
  std::vector<uint16_t> keys;
  size_t next = 0;
  bool (*Active)() = nullptr;
  int esc_limit = 0;
  int escs = 0;
  uint64_t last = 0;

  void Type(std::vector<uint16_t> k, int esc = 0) {
    keys = std::move(k);
    next = 0;
    esc_limit = esc;
    escs = 0;
    last = platform::NowMicros();
  }
  // No deadline while nothing can be typed (a deadline that has passed and is not acted on
  // would hold the simulated clock still).
  uint64_t NextDeadline() const override {
    if (next >= keys.size() && esc_limit == 0) return UINT64_MAX;
    if (platform::KeyBufferCount() > 0 || (Active && !Active())) return UINT64_MAX;
    return last + 50000;
  }
  void Pump() override {
    const uint64_t now = platform::NowMicros();
    if (now < last + 50000 || platform::KeyBufferCount() > 0) return;
    if (Active && !Active()) return;
    if (next < keys.size()) {
      if (const uint16_t k = keys[next++]) platform::PushKey(k);  // 0: a pause of one key
    } else if (esc_limit > 0) {
      if (escs++ == esc_limit) {
        std::fprintf(stderr, "the program still waits after %d times Esc\n", esc_limit);
        std::abort();
      }
      platform::PushKey(platform::KeyWord(platform::scan::kEsc, 27));
    } else {
      return;
    }
    last = now;
  }
};

inline Typist& Keys() {
  static Typist t;
  static bool added = false;
  if (!added) {
    platform::AddEventSource(&t);
    added = true;
  }
  return t;
}

}  // namespace fuzz_line
