// Real programs on the far side of a COM port for the transfer tests (lrzsz's sx and rx, socat's
// pseudo-terminal pairs and TCP listeners, a relay of the tests' own that spoils bytes), run as
// child processes whose exit status the test reads; the clock pacer for real peers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/peer_process.h"

namespace ansi_test {

class Peer {
 public:
  explicit Peer(const std::vector<std::string>& argv) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that is killed takes its peers along
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  Peer(const Peer&) = delete;
  ~Peer() { Stop(); }
  // Exit status once it ended, -1 while it runs.
  int Poll() {
    if (pid_ <= 0) return status_;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return pid_ > 0 ? -1 : status_;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
      pid_ = -1;
      status_ = 128 + SIGTERM;
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Makes the simulated clock follow real time (at most twice as fast) while it is registered: a
// real peer's own timings (lrzsz's rx wants a second of quiet after EOT before it answers) then
// hold against the machine's, however busy the host is.
class RealTimePacer : public platform::EventSource {
 public:
  uint64_t NextDeadline() const override { return platform::NowMicros() + 2000; }
  bool Live() const override { return true; }
  void Pump() override {
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();
    // (A machine switched on anew starts its clock again.)
    if (!started_ || platform::NowMicros() < sim0_) {
      started_ = true;
      real0_ = now;
      sim0_ = platform::NowMicros();
      return;
    }
    const double real = std::chrono::duration<double, std::micro>(now - real0_).count();
    const double ahead = double(platform::NowMicros() - sim0_) / 2 - real;
    if (ahead > 0)
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::min<int64_t>(int64_t(ahead), 50000)));
  }

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point real0_;
  uint64_t sim0_ = 0;
};

inline bool WaitFor(const std::function<bool()>& ok, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ok();
}

// Bytes that look like a file: text, every byte value, the protocol's own bytes among them.
inline std::string TestFile(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  const char special[] = {0x01, 0x04, 0x06, 0x15, 0x18, 0x1a, 0x11, 0x13, '\r', '\n'};
  for (size_t i = 0; i < n; ++i) {
    const unsigned r = rng() % 16;
    s[i] = r < 2 ? special[rng() % sizeof special] : char(rng() & 0xFF);
  }
  return s;
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ansi_test
