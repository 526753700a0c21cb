// The Videotex terminal on the host clock against a service on a TCP link (a thread of this
// program on 127.0.0.1): the host CPU of the terminal while pages stream in at full speed and
// while it sits on a flashing page with the line quiet, the time from a page's last byte to
// its last row drawn, and the time from a key to its echo drawn on the page.
#include "videotex/videotex_terminal.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/startup.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"
#include "tests/loopback.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double ThreadCpu() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string CorpusPage() {
  for (const auto& e : fs::directory_iterator(fs::path(KOLVANE_CORPUS_DIR) / "prestel")) {
    if (e.path().extension() != ".PRE" && e.path().extension() != ".pre") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    if (s.size() > 500) return s;
  }
  return std::string("\x0c") + std::string(900, 'A');
}

const std::string kFlashingPage =
    "\x0c\x1b"
    "ANEWS\r\n\x1b"
    "H\x1b"
    "Gflashing headline in white\r\n\x1b"
    "Bsteady text\r\n";

// The machine on the host clock, headless, COM1 a TCP link to the service thread.
class Session {
 public:
  // paced: the link runs at the line speed (1200 bit/s), as a call through a modem does.
  explicit Session(int port, bool paced = false) {
    home_ = fs::temp_directory_path() / ("kolvane-bench-vtx-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "VIDEOTEX");
    const fs::path data = fs::path(KOLVANE_DATA_BUILD_DIR);
    for (const char* f : {"EGA.FNT", "TEGA.FNT", "CGA.FNT", "TCGA.FNT", "SUPPORT.DAT"})
      fs::copy_file(data / f, home_ / "VIDEOTEX" / f);
    auto& o = platform::Options();
    o = platform::MachineOptions{};
    o.home = home_.string();
    o.clock = platform::ClockKind::Host;
    o.frontend = platform::FrontendKind::Headless;
    o.com[0] = "tcp:127.0.0.1:" + std::to_string(port);
    if (paced) o.extra["pace_links"] = "on";
    platform::PowerOn();
    o.frontend = platform::FrontendKind::Sdl;  // key waits do not end the run
    serial::line = serial::LineState{};
    serial::InitSerialLayer();
    platform::dos::ChDir("\\VIDEOTEX");
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    core::LoadSupportFile();
    core::config.DisplayAdapter = 5;
    display::InitRenderer();
    display::RegisterDrivers();
    videotex::InitVideotexEngine();
    serial::line.CurrentPort = 1;
    serial::OpenPort(1, 12048);
    serial::line.ActiveLine = core::LineSettings{uint16_t(paced ? 1200 : 19200), 8, 0, 1};
    serial::ApplyLineSettings();
    for (int i = 0; i < 500 && !serial::CarrierDetect(1); ++i) platform::Delay(10);
    videotex::terminal = videotex::TerminalState{};
    videotex::terminal.TerminalMode = videotex::kModePrestel;
  }
  ~Session() {
    platform::RunExitProcedures();
    platform::Options().frontend = platform::FrontendKind::Headless;
    platform::PowerDown(0);
    fs::remove_all(home_);
  }

 private:
  fs::path home_;
};

// Timing wrappers around the Prestel half of the dialect table.
struct Probe {
  Clock::time_point last_byte, drawn_after_last;
  bool watching = false;
  Clock::time_point watch_seen;
  size_t bytes = 0;
} probe;
// Shared with the typist thread.
std::atomic<uint8_t> watch_byte{0};
std::atomic<bool> watch_done{false};

void (*real_decode)(uint8_t) = nullptr;
void (*real_idle)() = nullptr;

void ProbeDecode(uint8_t b) {
  probe.last_byte = Clock::now();
  real_decode(b);  // a byte that moves the cursor off a row draws that row here
  ++probe.bytes;
  probe.drawn_after_last = Clock::now();
  if (probe.watching && b == watch_byte && !watch_done) {
    probe.watch_seen = Clock::now();  // the echo is drawn at once while it is decoded
    watch_done = true;
  }
}

void ProbeIdle() {
  const int row = videotex::page.PrestelCursor.row;
  const bool pending =
      videotex::prestel.RowNeedsRedraw || (row >= 1 && row <= 24 && videotex::page.RowDirty[row]);
  real_idle();
  if (pending) probe.drawn_after_last = Clock::now();
}

void InstallProbe() {
  auto& d = videotex::dialects[0];
  if (d.DecodeByte != ProbeDecode) {
    real_decode = d.DecodeByte;
    real_idle = d.IdleRedraw;
    d.DecodeByte = ProbeDecode;
    d.IdleRedraw = ProbeIdle;
  }
  probe = Probe{};
}

void BM_CpuWhilePagesStreamIn(benchmark::State& state) {
  const std::string page = CorpusPage();
  for (auto _ : state) {
    int port = 0;
    const int lfd = peer_test::ListenLoopback(port, 1);
    std::thread service([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      const auto end = Clock::now() + std::chrono::seconds(3);
      while (Clock::now() < end) SendAll(c, page);
      ::close(c);
    });
    {
      Session s(port);
      InstallProbe();
      const double cpu0 = ThreadCpu();
      const auto t0 = Clock::now();
      videotex::RunVideotexTerminal();  // ends when the service hangs up
      const double wall = Seconds(t0, Clock::now()), cpu = ThreadCpu() - cpu0;
      state.counters["cpu_percent"] = 100.0 * cpu / wall;
      state.counters["bytes_per_s"] = double(probe.bytes) / wall;
      state.counters["pages_per_s"] = double(probe.bytes) / double(page.size()) / wall;
    }
    service.join();
    ::close(lfd);
  }
}
BENCHMARK(BM_CpuWhilePagesStreamIn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A page painting at 1200 bit/s, its row drawn again as each character comes.
void BM_CpuWhileAPagePaintsAt1200(benchmark::State& state) {
  const std::string page = CorpusPage();
  for (auto _ : state) {
    int port = 0;
    const int lfd = peer_test::ListenLoopback(port, 1);
    std::thread service([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      SendAll(c, page);
      std::this_thread::sleep_for(std::chrono::milliseconds(page.size() * 10000 / 1200 + 500));
      ::close(c);
    });
    {
      Session s(port, /*paced=*/true);
      InstallProbe();
      const double cpu0 = ThreadCpu();
      const auto t0 = Clock::now();
      videotex::RunVideotexTerminal();
      const double wall = Seconds(t0, Clock::now()), cpu = ThreadCpu() - cpu0;
      state.counters["cpu_percent"] = 100.0 * cpu / wall;
      state.counters["bytes_per_s"] = double(probe.bytes) / wall;
    }
    service.join();
    ::close(lfd);
  }
}
BENCHMARK(BM_CpuWhileAPagePaintsAt1200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CpuIdleOnAFlashingPage(benchmark::State& state) {
  for (auto _ : state) {
    int port = 0;
    const int lfd = peer_test::ListenLoopback(port, 1);
    std::thread service([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      SendAll(c, kFlashingPage);
      std::this_thread::sleep_for(std::chrono::seconds(6));
      ::close(c);
    });
    {
      Session s(port);
      InstallProbe();
      double cpu0 = 0;
      Clock::time_point t0;
      bool started = false;
      // The second after the page came is left out: the idle part alone is measured.
      struct Starter : platform::EventSource {
        std::function<void()> fn;
        void Pump() override { fn(); }
      } starter;
      const auto begin = Clock::now();
      starter.fn = [&] {
        if (!started && Seconds(begin, Clock::now()) > 1.0) {
          started = true;
          cpu0 = ThreadCpu();
          t0 = Clock::now();
        }
      };
      platform::AddEventSource(&starter);
      videotex::RunVideotexTerminal();
      platform::RemoveEventSource(&starter);
      const double wall = Seconds(t0, Clock::now()), cpu = ThreadCpu() - cpu0;
      state.counters["cpu_percent"] = 100.0 * cpu / wall;
      state.counters["flash_zones"] = videotex::page.FlashZoneCount;
    }
    service.join();
    ::close(lfd);
  }
}
BENCHMARK(BM_CpuIdleOnAFlashingPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the moment the service has written the page's last byte to the socket, and from the
// moment the terminal decoded it, to the row drawn.
void BM_LastByteToLastRowDrawn(benchmark::State& state) {
  const std::string page = CorpusPage();
  std::vector<double> from_send, from_decode;
  for (auto _ : state) {
    int port = 0;
    const int lfd = peer_test::ListenLoopback(port, 1);
    std::atomic<int64_t> sent_ns{0};
    std::thread service([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      SendAll(c, page);
      sent_ns = Clock::now().time_since_epoch().count();
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      ::close(c);
    });
    {
      Session s(port);
      InstallProbe();
      videotex::RunVideotexTerminal();
      const Clock::time_point sent{Clock::duration(sent_ns.load())};
      from_send.push_back(Seconds(sent, probe.drawn_after_last) * 1e3);
      from_decode.push_back(Seconds(probe.last_byte, probe.drawn_after_last) * 1e3);
    }
    service.join();
    ::close(lfd);
  }
  std::sort(from_send.begin(), from_send.end());
  std::sort(from_decode.begin(), from_decode.end());
  state.counters["ms_from_send_median"] = from_send[from_send.size() / 2];
  state.counters["ms_from_decode_median"] = from_decode[from_decode.size() / 2];
  state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_LastByteToLastRowDrawn)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A key typed, sent, echoed by the service and drawn. The key comes as a front end's does: a
// byte on a descriptor the machine watches (a pipe written by a typist thread), so the
// machine wakes for it at once.
struct PipeKeys : platform::EventSource {
  int fds[2] = {-1, -1};
  PipeKeys() {
    if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~PipeKeys() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int Fd() const override { return fds[0]; }
  void OnReady() override {
    uint8_t c;
    while (::read(fds[0], &c, 1) == 1) {
      if (c == 0xFF)
        platform::PushKey(*platform::KeyByName("F7"));
      else
        platform::PushKey(platform::KeyForChar(c));
    }
  }
};

void BM_KeyToEchoOnScreen(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    int port = 0;
    const int lfd = peer_test::ListenLoopback(port, 1);
    std::thread service([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      SendAll(c, "\x0cName? ");
      char buf[64];
      for (;;) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        SendAll(c, std::string(buf, size_t(n)));  // the echo
      }
      ::close(c);
    });
    {
      Session s(port);
      InstallProbe();
      PipeKeys keys;
      fcntl(keys.fds[0], F_SETFL, O_NONBLOCK);
      platform::AddEventSource(&keys);
      probe.watching = true;
      std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (char k = 'a'; k <= 'p'; ++k) {
          watch_byte = uint8_t(k);
          watch_done = false;
          const auto t0 = Clock::now();
          const uint8_t c = uint8_t(k);
          if (::write(keys.fds[1], &c, 1) != 1) break;
          while (!watch_done && Seconds(t0, Clock::now()) < 2)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          if (watch_done) ms.push_back(Seconds(t0, probe.watch_seen) * 1e3);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const uint8_t f7 = 0xFF;
        if (::write(keys.fds[1], &f7, 1) != 1) return;
      });
      videotex::RunVideotexTerminal();
      typist.join();
      platform::RemoveEventSource(&keys);
    }
    ::shutdown(lfd, SHUT_RDWR);
    service.join();
    ::close(lfd);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["ms_median"] = ms[ms.size() / 2];
    state.counters["ms_max"] = ms.back();
    state.counters["keys"] = double(ms.size());
  }
}
BENCHMARK(BM_KeyToEchoOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
