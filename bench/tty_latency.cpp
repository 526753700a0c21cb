// The real kolvane on a pseudo-terminal, its tty front end on the host clock: the time from
// start to the main screen (the port and speed given so that no modem is searched for, the
// start-up picture skipped by a key typed as soon as it shows), and the time from a key typed
// on the main screen (F10 for the information page, then Space back) to the first bytes of the new
// screen on the terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kF10[] = "\x1b[21~";
constexpr char kSpace[] = " ";

class Kolvane {
 public:
  // Starts kolvane on a fresh home folder and skips the start-up picture.
  bool Start() {
    home_ = fs::temp_directory_path() / ("kolvane-bench-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    started_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      const std::string bin = std::string(KOLVANE_BIN_DIR) + "/kolvane";
      execl(bin.c_str(), bin.c_str(), "--home", home_.c_str(), "--frontend", "tty", "COM1", "2400",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    // The picture is drawn in mosaic symbols (sextants, U+1FB00 on): a key then skips it.
    if (!WaitFor("\xF0\x9F\xAC", 20000, &picture_at_)) return false;
    Type(" ");
    return true;
  }
  ~Kolvane() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Drain(200);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  void Type(const char* keys) {
    const ssize_t n = write(fd_, keys, std::char_traits<char>::length(keys));
    (void)n;
  }
  // Reads until `text` has appeared in the output (or the time is up); returns when it did.
  bool WaitFor(const std::string& text, int ms, Clock::time_point* at = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (ReadSome(10) && seen_.find(text) != std::string::npos) {
        if (at) *at = Clock::now();
        return true;
      }
    }
    return false;
  }
  // Reads until nothing came for `quiet_ms`.
  void Drain(int quiet_ms) {
    while (ReadSome(quiet_ms)) {
    }
  }
  // The time until the first byte of output, at most `ms`.
  bool FirstOutput(int ms, Clock::time_point* at) {
    if (!ReadSome(ms)) return false;
    *at = Clock::now();
    return true;
  }
  Clock::time_point started() const { return started_; }
  Clock::time_point picture_at() const { return picture_at_; }
  void Forget() { seen_.clear(); }

 private:
  bool ReadSome(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, size_t(n));
    if (seen_.size() > (1u << 20)) seen_.erase(0, seen_.size() - (1u << 19));
    return true;
  }
  fs::path home_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string seen_;
  Clock::time_point started_, picture_at_;
};

void StartToMainScreen(benchmark::State& state) {
  for (auto _ : state) {
    Kolvane k;
    if (!k.Start()) {
      state.SkipWithError("kolvane did not start on a pty");
      return;
    }
    Clock::time_point at;
    if (!k.WaitFor("Service directory", 20000, &at)) {
      state.SkipWithError("the main screen did not come");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(at - k.started()).count());
    state.counters["to_picture_ms"] +=
        std::chrono::duration<double, std::milli>(k.picture_at() - k.started()).count() /
        double(state.max_iterations);
  }
}

void KeyToScreen(benchmark::State& state) {
  Kolvane k;
  if (!k.Start() || !k.WaitFor("Service directory", 20000)) {
    state.SkipWithError("the main screen did not come");
    return;
  }
  bool info = false;
  for (auto _ : state) {
    // Type just after the clock has changed (it writes once a second), so that the first
    // bytes that follow the key are the key's.
    state.PauseTiming();
    k.Drain(50);
    Clock::time_point tick;
    k.FirstOutput(1500, &tick);
    k.Drain(30);
    state.ResumeTiming();
    const auto typed = Clock::now();
    k.Type(info ? kSpace : kF10);
    Clock::time_point at;
    if (!k.FirstOutput(2000, &at)) {
      state.SkipWithError("no answer on the screen");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(at - typed).count());
    info = !info;
  }
}

BENCHMARK(StartToMainScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(KeyToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
