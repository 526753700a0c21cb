// The directory on disk: opening it with its check (every record read, the whole index
// walked), a change written through (with and without committing to the disk), and a search
// with the steps that fill a list window of twelve rows, for directories of 50 to 2000 entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/startup.h"
#include "directory/directory_files.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
namespace dir = directory;

// A scratch home holding a directory of n entries; the directory is left open.
struct Scratch {
  fs::path home;
  explicit Scratch(int n) {
    home = fs::temp_directory_path() / ("kolvane-bench-dir-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    platform::dos::ResetDos(home.string());
    dir::InitDatabase();
    dir::db.CommitWrites = false;
    core::app.HomeDirectory = "C:\\";
    dir::OpenDirectory();
    for (int i = 0; i < n; ++i) {
      dir::DirectoryEntry e = dir::NewEntry();
      e.name = "Service " + std::to_string((i * 7919) % 100000);
      e.number = std::to_string(1000 + i);
      int32_t rec = 0;
      dir::StoreNewEntry(e, rec);
    }
  }
  ~Scratch() {
    dir::CloseDirectory();
    fs::remove_all(home);
  }
};

void OpenWithCheck(benchmark::State& state) {
  Scratch s(int(state.range(0)));
  dir::CloseDirectory();
  for (auto _ : state) {
    dir::OpenDirectory();
    if (!dir::files.notice.empty()) state.SkipWithError("the directory needed mending");
    dir::CloseDirectory();
  }
  dir::OpenDirectory();
  state.SetLabel("entries = " + std::to_string(state.range(0)));
}
BENCHMARK(OpenWithCheck)->Arg(50)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

void ChangeWrittenThrough(benchmark::State& state) {
  Scratch s(300);
  dir::db.CommitWrites = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) {
    dir::DirectoryEntry e = dir::NewEntry();
    e.name = "Changed " + std::to_string(i++);
    dir::StoreChangedEntry(1 + i % 300, e);
  }
  state.SetLabel(state.range(0) ? "committed to the disk" : "not committed");
}
BENCHMARK(ChangeWrittenThrough)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void SearchAndFillAWindow(benchmark::State& state) {
  Scratch s(int(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    std::string key = "SERVICE " + std::to_string((i++ * 104729) % 100000);
    int32_t ref = 0;
    dir::LocateAtLeast(dir::files.index, ref, key);
    for (int row = 0; row < 12 && dir::db.DbSuccess; ++row) {
      benchmark::DoNotOptimize(dir::ReadEntry(ref));
      dir::StepForward(dir::files.index, ref, key);
    }
  }
  state.SetLabel("entries = " + std::to_string(state.range(0)));
}
BENCHMARK(SearchAndFillAWindow)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
