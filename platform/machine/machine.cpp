#include "platform/machine/machine.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/dos/printer.h"
#include "platform/frontend/frontend.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform {
namespace {

constexpr uint64_t kSimQuantum = 54925;  // one BIOS tick of simulated time
// On the host clock, the empty poll of a row of them after which the machine sleeps.
constexpr int kPollsBeforeSleep = 3;

struct MachineState {
  std::vector<EventSource*> sources;
  bool activity = true;
  int quiet_polls = 0;  // empty polls in a row with no work done (host clock)
  bool on = false;
  std::vector<void (*)()> exit_procs;
  std::unique_ptr<Frontend> frontend;
  uint64_t last_due = UINT64_MAX;
  bool input_only = false;  // the idle wait is for input alone (a key wait with no time-out)
  std::vector<std::string> host_reports;
};

MachineState& M() {
  static MachineState m;
  return m;
}

// Prints the messages kept for the host, once the terminal is the host's again.
void ReportToHostNow() {
  for (const std::string& text : M().host_reports)
    std::fprintf(stderr, "kolvane: %s\n", text.c_str());
  M().host_reports.clear();
}

// Signals that ask the program to end (kill's default, a closed terminal, Ctrl-C): the first
// one switches the machine off at its next poll, so that the program's exit procedures run
// and its files are complete; a second one of the same kind ends it at once, as the handler
// in place before (the front end's, or the default action) does.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t g_end_signal = 0;
struct sigaction g_before[NSIG];
bool g_end_handlers = false;

void OnEndSignal(int sig) {
  g_end_signal = sig;
  sigaction(sig, &g_before[sig], nullptr);
}

void InstallEndSignals() {
  if (g_end_handlers) return;
  g_end_handlers = true;
  g_end_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) sigaction(sig, &sa, &g_before[sig]);
}

void RestoreEndSignals() {
  if (!g_end_handlers) return;
  g_end_handlers = false;
  for (int sig : kEndSignals) sigaction(sig, &g_before[sig], nullptr);
}

}  // namespace

void ReportToHost(const std::string& text) {
  M().host_reports.push_back(text);
}

MachineOptions& Options() {
  static MachineOptions o;
  return o;
}

void AddEventSource(EventSource* s) {
  auto& v = M().sources;
  if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}

void RemoveEventSource(EventSource* s) {
  auto& v = M().sources;
  v.erase(std::remove(v.begin(), v.end(), s), v.end());
}

Frontend* ActiveFrontend() {
  return M().frontend.get();
}

void Poll() {
  if (g_end_signal) {
    int sig = g_end_signal;
    g_end_signal = 0;
    throw PowerOff{128 + sig};
  }
  auto& m = M();
  if (m.frontend) m.frontend->Pump();
  // Pump may add or remove sources; iterate over a copy.
  std::vector<EventSource*> copy = m.sources;
  for (EventSource* s : copy) s->Pump();
}

void IdleWait(uint64_t max_micros) {
  auto& m = M();
  uint64_t now = NowMicros();
  uint64_t next = UINT64_MAX;
  std::vector<pollfd> fds;
  std::vector<EventSource*> owners;
  bool live = false;
  for (EventSource* s : m.sources) {
    next = std::min(next, s->NextDeadline());
    if (s->Live()) live = true;
    if (s->Fd() >= 0) {
      short ev = POLLIN;
      if (s->WantsWrite()) ev |= POLLOUT;
      fds.push_back({s->Fd(), ev, 0});
      owners.push_back(s);
    }
  }
  int front_fd = m.frontend ? m.frontend->Fd() : -1;
  if (front_fd >= 0) fds.push_back({front_fd, POLLIN, 0});
  // What the program said it waits for: the earliest time it reads on the clock.
  const uint64_t due = WakeDue();
  ClearWakeDue();
  m.last_due = due;

  int timeout_ms;
  if (ClockIsSimulated()) {
    timeout_ms = live ? 1 : 0;
  } else {
    if (m.frontend) {
      m.frontend->BeforeWait();
      next = std::min(next, m.frontend->NextDeadline());
    }
    const uint64_t until = HostWaitUntil(now, next, due, m.input_only, max_micros);
    if (until == UINT64_MAX) {
      timeout_ms = -1;
    } else {
      const uint64_t wait = until > now ? until - now : 0;
      timeout_ms = int(std::min<uint64_t>((wait + 999) / 1000, INT32_MAX));
    }
  }
  if (!fds.empty() || timeout_ms != 0) {
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n > 0) {
      for (size_t i = 0; i < owners.size(); ++i)
        if (fds[i].revents) owners[i]->OnReady();
    }
  }
  if (ClockIsSimulated()) {
    uint64_t until_next = next > now ? next - now : 0;
    uint64_t step = std::min({max_micros, kSimQuantum, until_next});
    AdvanceSimulated(step);
  }
}

uint64_t LastIdleDue() {
  return M().last_due;
}

uint64_t HostWaitUntil(uint64_t now, uint64_t next_deadline, uint64_t due, bool input_only,
                       uint64_t max_micros) {
  // Nothing else can change the screen: block until input, a deadline, or what the program
  // waits for, however long that is. A program that said nothing of the time (a key check in
  // the middle of its work, a loop that reads no clock) is woken after a tick, as the
  // simulated clock would move it on; one that waits for input alone is not woken at all.
  uint64_t wanted = due;
  if (input_only)
    wanted = UINT64_MAX;
  else if (due == UINT64_MAX)
    wanted = now + kSimQuantum;
  const uint64_t limit = max_micros > UINT64_MAX - now ? UINT64_MAX : now + max_micros;
  return std::min({next_deadline, wanted, limit});
}

void NoteEmptyPoll() {
  auto& m = M();
  if (m.activity) {
    m.activity = false;
    m.quiet_polls = 0;
    return;
  }
  // A DOS program checks the keyboard and the line in passing while it works; on real hardware
  // that costs nothing. Only several empty polls in a row mean it waits.
  if (!ClockIsSimulated() && ++m.quiet_polls < kPollsBeforeSleep) return;
  m.quiet_polls = 0;
  IdleWait(UINT64_MAX);
  Poll();
}

void NoteActivity() {
  M().activity = true;
  M().quiet_polls = 0;
}

void NoteWork() {
  if (ClockIsSimulated()) return;
  M().quiet_polls = 0;
  ClearWakeDue();
}

void NoteEmptyPollForInput() {
  auto& m = M();
  m.input_only = true;
  NoteEmptyPoll();
  m.input_only = false;
}

void AddExitProcedure(void (*fn)()) {
  M().exit_procs.push_back(fn);
}

void RunExitProcedures() {
  auto& procs = M().exit_procs;
  while (!procs.empty()) {
    auto fn = procs.back();
    procs.pop_back();
    fn();
  }
}

void PowerOn() {
  auto& m = M();
  auto& o = Options();
  ConfigureClock(o.clock);
  ResetMemory();
  ClearKeyBuffer();
  ResetVideo();
  dos::ResetDos(o.home);
  dos::SetMaxAvail(o.free_memory);
  StartSerial();
  StartPrinters();
  ResetKeyScript();
  ResetFailedScreenWrites();
  m.host_reports.clear();
  if (!o.keys_file.empty()) LoadKeyScript(o.keys_file);
  m.frontend = MakeFrontend(o.frontend);
  if (m.frontend) m.frontend->Start();
  InstallEndSignals();
  m.on = true;
}

int PowerDown(int exit_code) {
  auto& m = M();
  if (!m.on) return exit_code;
  m.on = false;
  auto& o = Options();
  if (!o.snapshot_png.empty()) WriteSnapshotPng(o.snapshot_png);
  if (!o.dump_screen.empty()) WriteScreenDump(o.dump_screen);
  RestoreEndSignals();
  if (m.frontend) m.frontend->Stop();
  StopPrinters();
  StopSerial();
  m.frontend.reset();
  ReportToHostNow();
  // A snapshot or dump that was asked for and is missing makes a run that went well a failure.
  if (exit_code == 0 && FailedScreenWrites() > 0) exit_code = 1;
  return exit_code;
}

bool IsOn() {
  return M().on;
}

}  // namespace platform
