// Bytes per second and latency from a TCP socket to the serial driver's receive call (the road
// of a byte from a service to the program's line receive), and the host CPU an idle machine
// uses while a call through the built-in modem is up and the line is silent.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/serial.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/loopback.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> g_block;

platform::AsyncCall Call(uint8_t op, uint8_t port) {
  platform::AsyncCall c;
  c.op = op;
  c.port = port;
  return c;
}

void OpenPort(uint8_t port) {
  g_block.assign(2 * 12048, 0);
  auto c = Call(9, port);
  c.rx_size = c.tx_size = 12048;
  c.block = g_block.data();
  platform::Int66(c);
}

int Receive(uint8_t port) {
  auto c = Call(3, port);
  c.mode = 1;
  platform::Int66(c);
  return c.result == 0 ? c.byte : -1;
}

void Send(uint8_t port, const std::string& s) {
  for (char ch : s) {
    auto c = Call(2, port);
    c.byte = uint8_t(ch);
    c.mode = 1;
    platform::Int66(c);
  }
}

// A machine on the host clock with COM2 a tcp: line to a socket of ours.
struct TcpMachine {
  int listener = -1, peer = -1;
  fs::path home;
  TcpMachine() {
    int port = 0;
    listener = peer_test::ListenLoopback(port);
    home = fs::temp_directory_path() / ("kolvane-bench-" + std::to_string(getpid()));
    fs::create_directories(home / "VIDEOTEX");
    auto& o = platform::Options();
    o.home = home.string();
    o.clock = platform::ClockKind::Host;
    o.frontend = platform::FrontendKind::Headless;
    o.com[1] = "tcp:127.0.0.1:" + std::to_string(port);
    platform::PowerOn();
    platform::SetAsyncVector(platform::AsyncDriverEntry);
    peer = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    OpenPort(2);
  }
  ~TcpMachine() {
    platform::PowerDown(0);
    close(peer);
    close(listener);
    fs::remove_all(home);
  }
};

void BM_SocketToReceive(benchmark::State& state) {
  TcpMachine m;
  std::vector<uint8_t> chunk(size_t(state.range(0)));
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 7);
  for (auto _ : state) {
    size_t sent = 0, got = 0;
    while (got < chunk.size()) {
      if (sent < chunk.size()) {
        ssize_t n = send(m.peer, chunk.data() + sent, chunk.size() - sent, MSG_DONTWAIT);
        if (n > 0) sent += size_t(n);
      }
      if (Receive(2) >= 0) ++got;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SocketToReceive)->Arg(4096)->Arg(65536)->UseRealTime();

void BM_ByteLatency(benchmark::State& state) {
  TcpMachine m;
  uint8_t b = 0x42;
  for (auto _ : state) {
    send(m.peer, &b, 1, 0);
    while (Receive(2) < 0) {
    }
  }
}
BENCHMARK(BM_ByteLatency)->UseRealTime();

// The built-in modem calls a silent service; the program then waits on the line the way its
// terminal loop does. Reports the share of one host CPU the machine used meanwhile.
void BM_IdleCallCpu(benchmark::State& state) {
  int port = 0;
  int listener = peer_test::ListenLoopback(port);
  fs::path home = fs::temp_directory_path() / ("kolvane-bench-idle-" + std::to_string(getpid()));
  fs::create_directories(home / "VIDEOTEX");
  std::ofstream(home / "VIDEOTEX" / "PHONEBOOK.TXT") << "1 tcp:127.0.0.1:" << port << "\n";
  auto& o = platform::Options();
  o.home = home.string();
  o.clock = platform::ClockKind::Host;
  o.frontend = platform::FrontendKind::Headless;
  o.com[0] = "modem";
  o.com[1] = "none";
  platform::PowerOn();
  platform::SetAsyncVector(platform::AsyncDriverEntry);
  OpenPort(1);
  Send(1, "ATDT1\r");
  std::string reply;
  auto t_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (reply.find("CONNECT") == std::string::npos && std::chrono::steady_clock::now() < t_end) {
    int b = Receive(1);
    if (b >= 0) reply.push_back(char(b));
  }
  int peer = accept(listener, nullptr, nullptr);
  double cpu_share = 0;
  for (auto _ : state) {
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    auto w0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - w0 < std::chrono::seconds(5)) Receive(1);
    getrusage(RUSAGE_SELF, &r1);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    auto secs = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    double cpu = secs(r1.ru_utime) - secs(r0.ru_utime) + secs(r1.ru_stime) - secs(r0.ru_stime);
    cpu_share = cpu / wall;
  }
  state.counters["cpu_percent"] = cpu_share * 100;
  state.counters["connected"] = reply.find("CONNECT") != std::string::npos;
  platform::PowerDown(0);
  close(peer);
  close(listener);
  fs::remove_all(home);
}
BENCHMARK(BM_IdleCallCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
