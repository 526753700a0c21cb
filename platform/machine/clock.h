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

// What an idle program waits for. The program polls, as a DOS program does; on the host clock
// the machine's idle wait then blocks until input arrives (a key, a byte on a line, a back
// end's deadline) or until the program next has something to do with the time, and nothing
// wakes it in between. The program tells the machine through the way it reads the clock:
// every read counts as a need to look again when the value read can next change, unless the
// reader says when it next matters. The needs are gathered between two idle waits; a program
// that read no clock at all sleeps until input. The simulated clock keeps its own pace.
//  - TickCount(): the next tick.
//  - TickCountFor(due): a wait that has nothing to do before the count reaches `due` (its
//    time-out, say); the next tick when `due` is behind.
//  - TickStamp(): a read that only notes when something happened; it needs no wake-up.
//  - GetTime(): the next tick (DOS time moves with the tick); GetTimeToSecond(): a reader
//    that shows whole seconds, the next second; GetDate(): midnight.
//  - WakeAtTick(due), WakeBy(micros): wake no later than when the count reaches `due`, or
//    than that machine time, without reading.
// A wait announces what it waits for before its first poll: by reading the clock as it
// starts (TickCount), or with WakeAtTick after a TickStamp.
uint32_t TickCountFor(uint32_t due_tick);
uint32_t TickStamp();
void WakeAtTick(uint32_t due_tick);
void WakeBy(uint64_t machine_micros);
// The machine time by which the program asked to be woken since the last idle wait
// (UINT64_MAX: no time at all), and starting afresh (the idle wait does this).
uint64_t WakeDue();
void ClearWakeDue();
// The machine time at which TickCount() first shows `ticks_ahead` more than now.
uint64_t MicrosOfTicksAhead(uint32_t ticks_ahead);

struct DosDate {
  int year, month, day, weekday;
};
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate GetDate();
DosTime GetTime();
DosTime GetTimeToSecond();

// The console library's Delay: waits that many milliseconds of machine time.
void Delay(uint32_t ms);

// Start of the simulated clock's calendar (for deterministic screens): 5 Jan 1994 09:05:07.
void SetSimulatedStart(int year, int month, int day, int hour, int minute, int second);

}  // namespace platform
