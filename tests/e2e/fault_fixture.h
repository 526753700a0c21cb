// The real kolvane binary under faults: a scratch home with a directory and a phonebook of the
// test's own, misbehaving services on 127.0.0.1 (tests/platform/hayes/peers/fault_peer.py),
// runs with a key script on the simulated clock (optionally under a shell prefix such as
// "ulimit -f"), their exit code, real time and final screen, and the screens they took.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "tests/e2e/program_fixture.h"
#include "tests/peer_process.h"

namespace fault_test {

namespace fs = std::filesystem;
using e2e::Outcome;
using e2e::Screen;
using peer_test::FreePort;
using peer_test::Peer;
using peer_test::WaitListening;

inline std::string ReadFile(const fs::path& p) {
  return e2e::ReadAll(p);
}

// The page fault_peer.py sends.
inline const std::string kPeerPage =
    "\x0c\x1b\x43\x1b\x4d"
    "FAULT TEST\r\n\r\nA page from a service that misbehaves.\r\n";

// Every run skips the start-up picture first.
class KolvaneFaults : public e2e::ProgramTest {
 protected:
  KolvaneFaults() : ProgramTest("faults") { preamble_ = "wait 8\nSpace\nwait 2\n"; }
  void TearDown() override {
    peers_.clear();
    ProgramTest::TearDown();
  }

  // The directory from lines in the format of data/directory.txt, built by mkdirectory.
  void Directory(const std::string& list) {
    std::ofstream(dir_ / "list.txt") << list;
    const std::string cmd = std::string(KOLVANE_BIN_DIR) + "/mkdirectory " +
                            (dir_ / "list.txt").string() + " " + videotex().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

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
