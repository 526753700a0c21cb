// The real kolvane binary under faults: a scratch home with a directory and a phonebook of the
// test's own, misbehaving services on 127.0.0.1 (tests/platform/hayes/peers/fault_peer.py),
// runs with a key script on the simulated clock (optionally under a shell prefix such as
// "ulimit -f"), their exit code, real time and final screen, and the screens they took.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/hayes/peer_process.h"

namespace fault_test {

namespace fs = std::filesystem;
using peer_test::FreePort;
using peer_test::Peer;
using peer_test::WaitListening;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page fault_peer.py sends.
inline const std::string kPeerPage =
    "\x0c\x1b\x43\x1b\x4d"
    "FAULT TEST\r\n\r\nA page from a service that misbehaves.\r\n";

struct Screen {
  std::vector<std::string> rows;  // the 25 text rows of a dump
  bool Has(const std::string& text) const {
    for (const auto& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Text() const {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }
};

struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  double seconds = 0;  // real time the run took
  std::string err;     // standard error
};

class KolvaneFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clean;
    for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    dir_ =
        fs::temp_directory_path() / ("kolvane-faults-" + clean + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(videotex());
  }
  void TearDown() override {
    peers_.clear();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path videotex() const { return dir_ / "home" / "VIDEOTEX"; }

  // The directory from lines in the format of data/directory.txt, built by mkdirectory.
  void Directory(const std::string& list) {
    std::ofstream(dir_ / "list.txt") << list;
    const std::string cmd = std::string(KOLVANE_BIN_DIR) + "/mkdirectory " +
                            (dir_ / "list.txt").string() + " " + videotex().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void Phonebook(const std::string& text) { std::ofstream(videotex() / "PHONEBOOK.TXT") << text; }

  // Starts fault_peer.py in a mode; returns its port. The report is read with PeerReport.
  int StartPeer(const std::string& mode, bool on_key = true) {
    const int port = FreePort();
    peers_.push_back(std::make_unique<Peer>(std::vector<std::string>{
        KOLVANE_SOURCE_DIR "/tests/platform/hayes/peers/fault_peer.py", std::to_string(port), mode,
        (dir_ / ("report-" + std::to_string(port))).string(), on_key ? "on-key" : ""}));
    WaitListening(port);
    return port;
  }
  std::map<std::string, long> PeerReport(int port) {
    const fs::path p = dir_ / ("report-" + std::to_string(port));
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::map<std::string, long> r;
    std::ifstream in(p);
    std::string key;
    long value;
    while (in >> key >> value) r[key] = value;
    return r;
  }

  // The command line of a run: kolvane on the simulated clock with the key script (the
  // start-up picture skipped first) and a final dump.
  std::string Command(const std::string& keys, const std::string& options = "") {
    std::ofstream(dir_ / "keys.txt") << "wait 8\nSpace\nwait 2\n" << keys;
    return std::string(KOLVANE_BIN_DIR) + "/kolvane --home " + home().string() +
           " --frontend headless --clock simulated --keys " + (dir_ / "keys.txt").string() +
           (dump_ ? " --dump-screen " + (dir_ / "screen.txt").string() : std::string()) + " " +
           options;
  }

  // Runs it to its end; `prefix` is shell text before the program (e.g. "ulimit -f 8;").
  Outcome Run(const std::string& keys, const std::string& options = "",
              const std::string& prefix = "") {
    fs::remove(dir_ / "screen.txt");
    const std::string line = "bash -c '" + prefix + " exec timeout -s KILL 120 " +
                             Command(keys, options) + "' 2>" + (dir_ / "stderr.txt").string() +
                             " </dev/null >/dev/null";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    Outcome r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(dir_ / "stderr.txt");
    return r;
  }

  // A key script line that writes the text screen to NAME.txt, and that screen.
  std::string Snap(const std::string& name) const {
    return "snapshot " + (dir_ / (name + ".txt")).string() + "\n";
  }
  Screen Shot(const std::string& name) const { return Load(dir_ / (name + ".txt")); }
  Screen Last() const { return Load(dir_ / "screen.txt"); }
  static Screen Load(const fs::path& p) {
    Screen s;
    std::ifstream dump(p);
    std::string line;
    while (s.rows.size() < 25 && std::getline(dump, line)) s.rows.push_back(line);
    return s;
  }

  fs::path dir_;
  bool dump_ = true;  // write the final screen to screen.txt
  std::vector<std::unique_ptr<Peer>> peers_;
};

// The directory screen with the line down or up (the carrier mark of the header).
inline bool OffLineDirectory(const Screen& s) {
  return s.Has("Service directory") && s.Has("On-line [ ]");
}
inline bool OnLineDirectory(const Screen& s) {
  return s.Has("Service directory") && s.Has("On-line [*]");
}

}  // namespace fault_test
