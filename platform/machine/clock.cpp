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

bool ClockIsSimulated() { return State().simulated; }

void ConfigureClock(ClockKind kind) {
  auto& s = State();
  s.simulated = kind == ClockKind::Simulated;
  s.sim_now = 0;
  s.host_start = std::chrono::steady_clock::now();
  s.base_set = false;
}

uint32_t TickCount() {
  auto& s = State();
  if (!s.base_set) {
    s.base_ticks = TicksOfDay();
    s.base_micros = NowMicros();
    s.base_set = true;
  }
  uint64_t elapsed = NowMicros() - s.base_micros;
  uint64_t ticks = s.base_ticks + uint64_t(double(elapsed) * kTicksPerSecond / 1e6);
  return uint32_t(ticks % kTicksPerDay);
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
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

DosTime GetTime() {
  int us = 0;
  std::tm t = CalendarNow(&us);
  return {t.tm_hour, t.tm_min, t.tm_sec, us / 10000};
}

void Delay(uint32_t ms) {
  uint64_t end = NowMicros() + uint64_t(ms) * 1000;
  for (uint64_t now = NowMicros(); now < end; now = NowMicros()) {
    Poll();
    IdleWait(end - now);
  }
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
