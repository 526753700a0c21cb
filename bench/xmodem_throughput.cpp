// XMODEM throughput with the line's pacing off: a file sent by kolvane's XMODEM sender to the
// demo host's ANSI board (its upload) through the built-in modem, and the board's KOLVANE.TXT
// received, both on the simulated clock; file bytes per second of host time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ansi/file_transfer.h"
#include "core/config.h"
#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"
#include "tests/headless_options.h"

namespace {

namespace fs = std::filesystem;

struct Call {
  fs::path home;
  Call() {
    home = fs::temp_directory_path() / ("kolvane-bench-xmodem-" + std::to_string(::getpid()));
    fs::create_directories(home / "VIDEOTEX");
    std::ofstream(home / "VIDEOTEX" / "PHONEBOOK.TXT") << "2000 demo:ansi\n";
    auto& o = kolvane_test::HeadlessOptions(home);
    o.pace_line = false;
    platform::PowerOn();
    o.frontend = platform::FrontendKind::Sdl;  // no key script: key waits must not end the run
    serial::line = serial::LineState{};
    serial::InitSerialLayer();
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    platform::dos::ChDir("\\VIDEOTEX");
    serial::OpenPort(1, 12048);
    serial::line.CurrentPort = 1;
    serial::line.ActiveLine = core::LineSettings{2400, 8, 0, 1};
    serial::ApplyLineSettings();
    for (char c : std::string("ATE0DT2000\r")) serial::LineSend(uint8_t(c), 1);
    for (int i = 0; i < 200 && !serial::CarrierDetect(1); ++i) platform::Delay(100);
    Drain();
    ansi::XmodemLineSetUp();
  }
  ~Call() {
    platform::RunExitProcedures();
    platform::Options().frontend = platform::FrontendKind::Headless;
    platform::PowerDown(0);
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  // Takes what the board sent until the line is quiet.
  void Drain() {
    for (int quiet = 0; quiet < 20;) {
      uint8_t b = 0;
      serial::LineReceive(b, 0.05);
      quiet = b ? 0 : quiet + 1;
    }
  }
  void Choose(char c) {
    serial::LineSend(uint8_t(c), 1);
    Drain();
  }
};

void BM_XmodemSendToTheBoard(benchmark::State& state) {
  Call call;
  const size_t size = size_t(state.range(0));
  std::ofstream(call.home / "VIDEOTEX" / "UP.BIN", std::ios::binary) << std::string(size, 'x');
  int64_t bytes = 0;
  for (auto _ : state) {
    call.Choose('3');
    if (ansi::XmodemSend("UP.BIN", {}) != ansi::TransferResult::Done) {
      state.SkipWithError("the upload failed");
      break;
    }
    call.Drain();
    call.Choose(' ');
    bytes += int64_t(size);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmodemSendToTheBoard)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmodemReceiveFromTheBoard(benchmark::State& state) {
  Call call;
  int64_t bytes = 0;
  for (auto _ : state) {
    call.Choose('2');
    if (ansi::XmodemReceive("KOLVANE.TXT", {}) != ansi::TransferResult::Done) {
      state.SkipWithError("the download failed");
      break;
    }
    bytes += int64_t(ansi::transfer.bytes);
    call.Drain();
    call.Choose(' ');
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmodemReceiveFromTheBoard)->Unit(benchmark::kMillisecond);

}  // namespace
