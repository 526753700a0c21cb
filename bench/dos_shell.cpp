// How fast what a program writes in the DOS shell reaches the PC's text screen: the console
// filter and the ANSI console driver on their own (bytes per second of typical shell output),
// and a whole run of the shell on its pseudo-terminal printing a file (`/C cat`), from the
// start of the shell to its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/exec.h"
#include "platform/dos/pty_console.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "tests/headless_options.h"

namespace {

namespace fs = std::filesystem;

// Lines as `ls -l --color` writes them: colour sequences, UTF-8 names, line ends.
std::string ShellOutput(size_t bytes) {
  const std::string line =
      "-rw-r--r-- 1 user user  4096 Dec 20 12:29 \x1b[01;34mr\xC3\xA9pertoire\x1b[0m notes.txt\r\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

class Machine {
 public:
  Machine() {
    home_ = fs::temp_directory_path() / ("kolvane-bench-shell-" + std::to_string(::getpid()));
    fs::create_directories(home_ / "VIDEOTEX");
    kolvane_test::HeadlessOptions(home_);
    platform::PowerOn();
    platform::dos::ChDir("\\VIDEOTEX");
  }
  ~Machine() {
    platform::PowerDown(0);
    fs::remove_all(home_);
  }
  fs::path home_;
};

void BM_ConsoleOutput(benchmark::State& state) {
  Machine m;
  const std::string text = ShellOutput(64 * 1024);
  platform::dos::ConsoleFilter filter;
  for (auto _ : state) platform::dos::WriteStdout(filter.Feed(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ConsoleOutput)->Unit(benchmark::kMillisecond);

void BM_ShellPrintsAFile(benchmark::State& state) {
  Machine m;
  const std::string text = ShellOutput(size_t(state.range(0)));
  std::ofstream(m.home_ / "VIDEOTEX" / "out.txt", std::ios::binary) << text;
  platform::dos::SetEnv("SHELL", "/bin/sh");
  platform::LoadKeyScriptText("wait 3600\n");
  for (auto _ : state) platform::dos::Exec("C:\\COMMAND.COM", "/C cat out.txt");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ShellPrintsAFile)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
