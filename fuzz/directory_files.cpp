// Arbitrary bytes as DATABASE.CDA and DATABASE.CIX (the headers often made sound, so that the
// records and pages behind them are what is fuzzed): the directory opens, mends or refuses them,
// then takes a few changes and steps driven by the rest of the input. Refusals end in the
// engine's error; nothing may be read or written outside a buffer.
#include "directory/directory_files.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/startup.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;

fs::path Home() {
  static fs::path h = [] {
    fs::path p = fs::temp_directory_path() / ("kolvane-fuzz-dir-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return h;
}

void WriteFile(const char* name, const uint8_t* p, size_t n) {
  std::ofstream(Home() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(p), std::streamsize(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Two bytes of flags, then the length of the record file's bytes, the record file, the index.
  const uint8_t flags = data[0];
  size_t cda_len = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
  std::vector<uint8_t> cda(data + 3, data + 3 + cda_len);
  size_t rest_at = 3 + cda_len;
  std::vector<uint8_t> cix(data + rest_at, data + size);
  size_t ops_at = cix.size() / 2;
  std::vector<uint8_t> ops(cix.begin() + long(ops_at), cix.end());
  cix.resize(ops_at);
  if ((flags & 1) && cda.size() >= 14) {
    cda[12] = 159;
    cda[13] = 0;
  }
  if ((flags & 2) && cix.size() >= 14) {
    cix[12] = 785 & 0xFF;
    cix[13] = 785 >> 8;
  }
  fs::remove(Home() / "DATABASE.JNL");
  if (!(flags & 4))
    WriteFile("DATABASE.CDA", cda.data(), cda.size());
  else
    fs::remove(Home() / "DATABASE.CDA");
  if (!(flags & 8))
    WriteFile("DATABASE.CIX", cix.data(), cix.size());
  else
    fs::remove(Home() / "DATABASE.CIX");

  namespace dir = directory;
  platform::dos::ResetDos(Home().string());
  dir::InitDatabase();
  dir::db.CommitWrites = false;
  core::app.HomeDirectory = "C:\\";
  try {
    dir::OpenDirectory();
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < ops.size() ? ops[i++] : 0; };
    std::vector<int32_t> refs;
    while (i < ops.size()) {
      uint8_t op = next();
      int32_t ref = 0;
      std::string key(size_t(next() % 33), char('A' + op % 5));
      switch (op % 6) {
        case 0: {
          dir::DirectoryEntry e = dir::NewEntry();
          e.name = key.empty() ? "x" : key;
          int32_t n = 0;
          dir::StoreNewEntry(e, n);
          refs.push_back(n);
          break;
        }
        case 1:
          if (!refs.empty()) dir::RemoveStoredEntry(refs[next() % refs.size()]);
          break;
        case 2:
          dir::StepForward(dir::files.index, ref, key);
          if (dir::db.DbSuccess) dir::ReadEntry(ref);
          break;
        case 3:
          dir::StepBack(dir::files.index, ref, key);
          break;
        case 4:
          dir::LocateAtLeast(dir::files.index, ref, key);
          break;
        default:
          if (!refs.empty()) {
            dir::DirectoryEntry e = dir::NewEntry();
            e.name = key + "y";
            dir::StoreChangedEntry(refs[next() % refs.size()], e);
          }
          break;
      }
    }
    dir::CloseDirectory();
  } catch (const dir::DatabaseError&) {
    dir::files.open = false;
  }
  return 0;
}
