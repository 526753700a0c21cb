#include "platform/machine/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/machine/machine.h"

namespace platform {
namespace {

struct ClockState {
  bool simulated = false;
  uint64_t sim_now = 0;  // microseconds since power on
  std::chrono::steady_clock::time_point host_start = std::chrono::steady_clock::now();
  // Tick count base: ticks at machine time base_micros.
  uint32_t base_ticks = 0;
  uint64_t base_micros = 0;
  bool base_set = false;
  // Calendar of the simulated clock at machine time 0.
  std::tm sim_start{};
  // The earliest machine time the program asked to be woken by since the last idle wait.
  uint64_t wake_due = UINT64_MAX;
};

ClockState& State() {
  static ClockState s = [] {
    ClockState c;
    c.sim_start.tm_year = 94;
    c.sim_start.tm_mon = 0;
    c.sim_start.tm_mday = 5;
    c.sim_start.tm_hour = 9;
    c.sim_start.tm_min = 5;
    c.sim_start.tm_sec = 7;
    return c;
  }();
  return s;
}

// Calendar time now, as broken-down local time plus microseconds within the second.
std::tm CalendarNow(int* micros) {
  auto& s = State();
  if (s.simulated) {
    std::tm t = s.sim_start;
    t.tm_isdst = -1;
    time_t base = timegm(&t);
    uint64_t now = s.sim_now;
    time_t secs = base + time_t(now / 1000000);
    *micros = int(now % 1000000);
    std::tm out{};
    gmtime_r(&secs, &out);
    return out;
  }
  auto now = std::chrono::system_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  time_t secs = time_t(us / 1000000);
  *micros = int(us % 1000000);
  std::tm out{};
  localtime_r(&secs, &out);
  return out;
}

uint32_t TicksOfDay() {
  int us = 0;
  std::tm t = CalendarNow(&us);
  double secs = t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + us / 1e6;
  return uint32_t(secs * kTicksPerSecond) % kTicksPerDay;
}

}  // namespace

uint64_t NowMicros() {
  auto& s = State();
  if (s.simulated) return s.sim_now;
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - s.host_start)
                      .count());
}

void AdvanceSimulated(uint64_t micros) {
  if (State().simulated) State().sim_now += micros;
}

bool ClockIsSimulated() {
  return State().simulated;
}

void ConfigureClock(ClockKind kind) {
  auto& s = State();
  s.simulated = kind == ClockKind::Simulated;
  s.sim_now = 0;
  s.host_start = std::chrono::steady_clock::now();
  s.base_set = false;
  s.wake_due = UINT64_MAX;
}

namespace {

void EnsureTickBase() {
  auto& s = State();
  if (!s.base_set) {
    s.base_ticks = TicksOfDay();
    s.base_micros = NowMicros();
    s.base_set = true;
  }
}

// Ticks since the base, and the machine time at which a given number of them has passed.
uint64_t TicksSinceBase(uint64_t now) {
  auto& s = State();
  return uint64_t(double(now - s.base_micros) * kTicksPerSecond / 1e6);
}

uint64_t MicrosOfTicksSinceBase(uint64_t ticks) {
  auto& s = State();
  // The first whole microsecond at which the count shows `ticks` (rounding up, plus one for
  // the floating point: a wake a microsecond late is harmless, one early costs a wake more).
  return s.base_micros + uint64_t(std::ceil(double(ticks) * 1e6 / kTicksPerSecond)) + 1;
}

uint32_t TickValue(uint64_t ticks_since_base) {
  return uint32_t((State().base_ticks + ticks_since_base) % kTicksPerDay);
}

void NeedWakeAt(uint64_t micros) {
  auto& s = State();
  if (micros < s.wake_due) s.wake_due = micros;
}

}  // namespace

uint32_t TickCount() {
  EnsureTickBase();
  const uint64_t n = TicksSinceBase(NowMicros());
  NeedWakeAt(MicrosOfTicksSinceBase(n + 1));
  return TickValue(n);
}

void WakeAtTick(uint32_t due_tick) {
  (void)TickCountFor(due_tick);
}

uint32_t TickCountFor(uint32_t due_tick) {
  EnsureTickBase();
  const uint64_t n = TicksSinceBase(NowMicros());
  const uint32_t now = TickValue(n);
  // How far ahead the due tick is, across midnight; a due tick behind the count (more than
  // half a day "ahead") is taken as passed.
  const uint32_t ahead = (due_tick % kTicksPerDay + kTicksPerDay - now) % kTicksPerDay;
  NeedWakeAt(MicrosOfTicksSinceBase(n + (ahead == 0 || ahead > kTicksPerDay / 2 ? 1 : ahead)));
  return now;
}

uint32_t TickStamp() {
  EnsureTickBase();
  return TickValue(TicksSinceBase(NowMicros()));
}

uint64_t MicrosOfTicksAhead(uint32_t ticks_ahead) {
  EnsureTickBase();
  return MicrosOfTicksSinceBase(TicksSinceBase(NowMicros()) + ticks_ahead);
}

void WakeBy(uint64_t machine_micros) {
  NeedWakeAt(machine_micros);
}
uint64_t WakeDue() {
  return State().wake_due;
}
void ClearWakeDue() {
  State().wake_due = UINT64_MAX;
}

void SetTickCount(uint32_t ticks) {
  auto& s = State();
  s.base_ticks = ticks % kTicksPerDay;
  s.base_micros = NowMicros();
  s.base_set = true;
}

DosDate GetDate() {
  int us = 0;
  std::tm t = CalendarNow(&us);
  const uint64_t to_midnight =
      uint64_t(((23 - t.tm_hour) * 3600 + (59 - t.tm_min) * 60 + (59 - t.tm_sec))) * 1000000u +
      uint64_t(1000000 - us);
  NeedWakeAt(NowMicros() + to_midnight);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

DosTime GetTime() {
  int us = 0;
  std::tm t = CalendarNow(&us);
  EnsureTickBase();
  NeedWakeAt(MicrosOfTicksSinceBase(TicksSinceBase(NowMicros()) + 1));
  return {t.tm_hour, t.tm_min, t.tm_sec, us / 10000};
}

DosTime GetTimeToSecond() {
  int us = 0;
  std::tm t = CalendarNow(&us);
  NeedWakeAt(NowMicros() + uint64_t(1000000 - us));
  return {t.tm_hour, t.tm_min, t.tm_sec, us / 10000};
}

void Delay(uint32_t ms) {
  uint64_t end = NowMicros() + uint64_t(ms) * 1000;
  for (uint64_t now = NowMicros(); now < end; now = NowMicros()) {
    Poll();
    IdleWait(end - now);
  }
  NoteWork();
}

void SetSimulatedStart(int year, int month, int day, int hour, int minute, int second) {
  auto& t = State().sim_start;
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  State().base_set = false;
}

}  // namespace platform
