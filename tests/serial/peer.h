// Programs on the far end of a COM port (the exec: back end), run by the test binary itself
// when it is started with KOLVANE_TEST_PEER set, so the tests need no other program:
//  echo   sends back every byte it receives;
//  modem  a plain modem without echo: answers every command line ended by a carriage return
//         with OK (the identification query with KOLVANE_TEST_PEER_IDENT first) and appends
//         the line to the file KOLVANE_TEST_PEER_LOG.
// Each folder's peer_main.cpp calls RunPeerIfAsked() from a static initialiser.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline void WriteAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(1, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

inline void RunPeerIfAsked() {
  const char* kind = std::getenv("KOLVANE_TEST_PEER");
  if (!kind) return;
  std::string mode = kind;
  const char* log_path = std::getenv("KOLVANE_TEST_PEER_LOG");
  const char* ident = std::getenv("KOLVANE_TEST_PEER_IDENT");
  if (log_path) std::ofstream(log_path, std::ios::trunc).flush();
  std::string line;
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) break;
    if (!(p.revents & POLLIN)) break;  // the line hung up
    char buf[512];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) break;
    if (n == 0) continue;
    if (mode == "echo") {
      WriteAll(std::string(buf, size_t(n)));
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\r') {
        line.push_back(buf[i]);
        continue;
      }
      if (log_path) std::ofstream(log_path, std::ios::app) << line << "\n";
      if (line == "ATI3" && ident && *ident) WriteAll(std::string("\r\n") + ident + "\r\n");
      WriteAll("\r\nOK\r\n");
      line.clear();
    }
  }
  std::_Exit(0);
}

inline std::string SelfPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

inline std::string EchoPeerSpec() {
  return "exec:KOLVANE_TEST_PEER=echo '" + SelfPath() + "'";
}

// The back end setting of a modem peer that logs to HOME/peer.log.
inline std::string WritePeer(const std::string& home, const std::string& ident) {
  return "exec:KOLVANE_TEST_PEER=modem KOLVANE_TEST_PEER_LOG='" + home +
         "/peer.log' KOLVANE_TEST_PEER_IDENT='" + ident + "' '" + SelfPath() + "'";
}

// Whether a back end setting is a modem peer made by WritePeer.
inline bool IsLoggingPeer(const std::string& setting) {
  return setting.find("KOLVANE_TEST_PEER_LOG=") != std::string::npos;
}

// Waits (in real time) until the peer runs: the machine's clock is simulated and would pass a
// modem's three-second answer time in a few real milliseconds, less than a program takes to
// start.
inline void WaitForPeer(const std::string& home) {
  std::string path = home + "/peer.log";
  for (int i = 0; i < 300; ++i) {
    if (std::ifstream(path).good()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The command lines logged so far, once the log has been quiet for a moment (the peer runs in
// real time while the machine's clock is simulated).
inline std::vector<std::string> ReadPeerLog(const std::string& home) {
  std::string path = home + "/peer.log", last;
  int quiet = 0;
  for (int i = 0; i < 150 && quiet < 8; ++i) {
    std::ifstream in(path, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    quiet = now == last ? quiet + 1 : 0;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> lines;
  std::string line;
  for (char c : last) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return lines;
}

}  // namespace testing_support
