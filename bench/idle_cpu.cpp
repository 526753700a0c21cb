// Idle CPU of the real kolvane on the host clock, shown by the tty front end (on a
// pseudo-terminal) and by the sdl front end (on an Xvfb display, when Xvfb is installed): the
// main screen waiting for a key, and the Videotex terminal on a page with flashing text (the
// built-in demo service dialled from the directory, its mosaic gallery page, reached by a key
// script). Over KOLVANE_IDLE_SECONDS (default 60) the user and system time of the process
// from /proc/PID/stat, as a share of one core (cpu_percent), and its wake-ups (voluntary
// context switches of its main thread, /proc/PID/status) per second.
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
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Seconds() {
  const char* s = std::getenv("KOLVANE_IDLE_SECONDS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// utime + stime in clock ticks, and voluntary context switches.
bool ProcessTimes(pid_t pid, double* cpu_seconds, long* wakeups) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  *cpu_seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  *wakeups = 0;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) *wakeups = std::stol(line.substr(24));
  return true;
}

// Drains a descriptor for `ms`, returning whether `text` came.
bool Read(int fd, int ms, const char* text) {
  std::string seen;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, size_t(n));
    if (text && seen.find(text) != std::string::npos) return true;
    if (seen.size() > 100000) seen.erase(0, 50000);
  }
  return false;
}

void Measure(benchmark::State& state, pid_t pid, int drain_fd) {
  double cpu0 = 0, cpu1 = 0;
  long wake0 = 0, wake1 = 0;
  ProcessTimes(pid, &cpu0, &wake0);
  const auto t0 = Clock::now();
  const int seconds = Seconds();
  if (drain_fd >= 0)
    Read(drain_fd, seconds * 1000, nullptr);  // the terminal takes what is drawn
  else
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ProcessTimes(pid, &cpu1, &wake1)) {
    state.SkipWithError("kolvane ended during the measurement");
    return;
  }
  state.SetIterationTime(wall);
  state.counters["cpu_percent"] = (cpu1 - cpu0) / wall * 100.0;
  state.counters["wakeups_per_s"] = double(wake1 - wake0) / wall;
}

void SayWhereTheSnapshotIs(benchmark::State& state, bool flash_page) {
  if (flash_page)
    state.SetLabel("page seen in " +
                   (fs::temp_directory_path() / "kolvane-idle-flash-page.png").string());
}

fs::path FreshHome(const char* what) {
  fs::path home = fs::temp_directory_path() /
                  ("kolvane-idle-" + std::string(what) + "-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  return home;
}

// The demo service's flashing page: after the start-up picture has gone by itself, the third
// directory entry (the Prestel demo) dialled, "#" from the welcome frame to the index, "1" to
// the gallery, whose lamp flashes; a snapshot of it where the benchmark says.
std::string FlashPageKeys(const std::string& snapshot) {
  return "wait 26\nDown\nDown\nEnter\nwait 45\n\"#\"\nwait 12\n\"1\"\nwait 20\nsnapshot " +
         snapshot + "\n";
}
constexpr int kFlashPageSettle = 110;  // seconds until the page has painted

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

void TtyFrontEnd(benchmark::State& state, bool flash_page) {
  for (auto _ : state) {
    const fs::path home = FreshHome("tty");
    const std::string keys = (home / "flash.keys").string();
    const std::string shot = (fs::temp_directory_path() / "kolvane-idle-flash-page.png").string();
    std::ofstream(keys) << FlashPageKeys(shot);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      const std::string bin = std::string(KOLVANE_BIN_DIR) + "/kolvane";
      if (flash_page)
        execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "tty", "--keys",
              keys.c_str(), static_cast<char*>(nullptr));
      else
        execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "tty", "COM1", "2400",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    if (flash_page) {
      Read(fd, kFlashPageSettle * 1000, nullptr);
    } else if (!Read(fd, 30000, "\xF0\x9F\xAC") || write(fd, " ", 1) != 1 ||
               !Read(fd, 10000, "Service directory")) {
      // The start-up picture (mosaic symbols) is skipped with a key; then the main screen.
      state.SkipWithError("the main screen did not come");
      Stop(pid);
      return;
    }
    Read(fd, 2000, nullptr);
    Measure(state, pid, fd);
    SayWhereTheSnapshotIs(state, flash_page);
    Stop(pid);
    close(fd);
    fs::remove_all(home);
  }
}

void SdlFrontEnd(benchmark::State& state, bool flash_page) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) {
    state.SkipWithError("no Xvfb on this machine (tools/bootstrap.sh installs it)");
    return;
  }
  for (auto _ : state) {
    const std::string display = ":" + std::to_string(90 + ::getpid() % 100);
    const pid_t xvfb = fork();
    if (xvfb == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path home = FreshHome("sdl");
    const std::string keys = (home / "flash.keys").string();
    const std::string shot = (fs::temp_directory_path() / "kolvane-idle-flash-page.png").string();
    std::ofstream(keys) << FlashPageKeys(shot);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      const std::string bin = std::string(KOLVANE_BIN_DIR) + "/kolvane";
      if (flash_page)
        execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "sdl", "--keys",
              keys.c_str(), static_cast<char*>(nullptr));
      else
        execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "sdl", "COM1", "2400",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    // No key is typed into the window: the start-up picture goes on by itself after ten
    // seconds, and the key script dials.
    std::this_thread::sleep_for(std::chrono::seconds(flash_page ? kFlashPageSettle : 25));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) {
      state.SkipWithError("kolvane did not stay up on the Xvfb display");
    } else {
      Measure(state, pid, -1);
      SayWhereTheSnapshotIs(state, flash_page);
      Stop(pid);
    }
    Stop(xvfb);
    fs::remove_all(home);
  }
}

BENCHMARK_CAPTURE(TtyFrontEnd, main_screen, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SdlFrontEnd, main_screen, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(TtyFrontEnd, terminal_flashing_page, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SdlFrontEnd, terminal_flashing_page, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
