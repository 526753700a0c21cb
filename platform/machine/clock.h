// Time of the emulated PC: the BIOS tick count, time of day, date and delays, on the host
// clock or on a simulated clock that only moves when the program waits.
#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace platform {

constexpr double kTicksPerSecond = 18.2065;  // 1193180 / 65536
constexpr uint32_t kTicksPerDay = 0x1800B0;

// Machine time in microseconds since power on.
uint64_t NowMicros();

// Simulated clock only: moves time forward (the idle wait calls this).
void AdvanceSimulated(uint64_t micros);
bool ClockIsSimulated();
// Chooses the clock (at power on); resets machine time to 0.
void ConfigureClock(ClockKind kind);

// BIOS timer tick count at 0040:006C (since midnight, wraps at kTicksPerDay).
uint32_t TickCount();
void SetTickCount(uint32_t ticks);  // what the BIOS "set tick count" service does

struct DosDate {
  int year, month, day, weekday;
};
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate GetDate();
DosTime GetTime();

// The console library's Delay: waits that many milliseconds of machine time.
void Delay(uint32_t ms);

// Start of the simulated clock's calendar (for deterministic screens): 5 Jan 1994 09:05:07.
void SetSimulatedStart(int year, int month, int day, int hour, int minute, int second);

}  // namespace platform
