// The emulated PC as a whole: its options, its main pump and idle wait, and how it is
// switched on and off. The program never talks to the host; it polls the machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

enum class ClockKind { Host, Simulated };
enum class FrontendKind { Auto, Sdl, Tty, Headless };
enum class Adapter { Vga, Ega, Cga, Cga16, Mcga, Herc };

// Everything that describes the machine, from the command line and the machine settings file.
struct MachineOptions {
  std::string home;  // host folder that is drive C:
  FrontendKind frontend = FrontendKind::Auto;
  ClockKind clock = ClockKind::Host;
  std::string keys_file;     // key script
  std::string snapshot_png;  // headless: final PNG
  std::string dump_screen;   // headless: final text dump
  Adapter adapter = Adapter::Vga;
  std::string com[4] = {"modem", "none", "none", "none"};  // back end per COM port
  std::string lpt[3] = {"spool", "none", "none"};          // back end per LPT port
  std::string tty_graphics = "auto";                       // auto | sixel | kitty | mosaic
  uint32_t free_memory = 400 * 1024;         // what DOS reports as the largest free block
  bool pace_line = true;                     // pace the built-in modem's line at the call speed
  std::string modem_ati3 = "";               // ATI3 answer of the built-in modem ("" = the default)
  std::map<std::string, std::string> extra;  // other settings, read by the pieces that own them
  std::vector<std::string> program_args;     // the program's own parameters (PORT SPEED)
};

MachineOptions& Options();

// Ends the program the way DOS "terminate with exit code" does. Thrown through the program's
// frames and caught by main(), which then runs the exit procedures and powers off.
struct ProgramExit {
  int code;
};

// The machine switches itself off (a headless run whose key script is used up, the window
// closed, or SIGTERM, SIGHUP or SIGINT: code 128 + the signal's number, thrown at the next
// poll).
struct PowerOff {
  int code;
};

// Something the machine waits on: a host file descriptor to watch and/or a deadline.
// Back ends (serial lines, the modem, front ends) register one.
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual int Fd() const { return -1; }              // host descriptor to poll for input, or -1
  virtual bool WantsWrite() const { return false; }  // poll Fd() for output too
  virtual void OnReady() {}                          // Fd() is readable/writable (never blocks)
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }  // machine time, microseconds
  virtual void Pump() {}                                        // called on every machine poll
  // True while the source talks to something real outside the machine (a socket, a child
  // process): the simulated clock then gives it a little real time on each idle wait.
  virtual bool Live() const { return false; }
};

void AddEventSource(EventSource* s);
void RemoveEventSource(EventSource* s);

// One pass of the machine: front end input, back ends, timers. Never blocks.
void Poll();

// The program polled and found nothing to do: key buffer empty, receive queue empty, or it
// is watching the clock. The first empty poll after some activity returns at once; the next
// one waits: on the host clock it blocks until host input, a source's deadline, the front
// end's next frame or what the program waits for on the clock (clock.h), with no fixed
// period; on the simulated clock it advances time to the next event or by one BIOS tick.
void NoteEmptyPoll();
// The same for a wait that ends only with input (a key wait with no time-out): on the host
// clock it blocks until input or a source's deadline, however long.
void NoteEmptyPollForInput();
// The program got something (a key, a byte): the next empty poll does not wait.
void NoteActivity();
// The program did work that is not an answer to a poll (it sent a byte, it slept a delay). On
// the host clock, empty polls amid such work are a key check in passing, not a wait: only a
// program that polls several times in a row with nothing done in between is waiting, and only
// then does the machine sleep. What the program said of the time before belonged to a wait
// that is over. The simulated clock is not affected, so that machine time stays as it was.
void NoteWork();
// Waits unconditionally as an empty poll does (used by Delay and tone playing).
void IdleWait(uint64_t max_micros);
// The machine time the program had asked to be woken by at the last idle wait (UINT64_MAX:
// it read no clock), as that wait saw it. For tests of what an idle program waits for.
uint64_t LastIdleDue();
// Until when an idle wait on the host clock blocks (UINT64_MAX: until input), from the time
// now, the sources' and front end's next deadline, what the program waits for on the clock
// (UINT64_MAX: it read none), whether it waits for input alone, and the caller's limit.
uint64_t HostWaitUntil(uint64_t now, uint64_t next_deadline, uint64_t due, bool input_only,
                       uint64_t max_micros);

// Switches the machine on (after the options are set) and off. PowerOn starts the front end.
void PowerOn();
// PowerDown writes the final snapshots, gives the host's terminal back and prints what was
// kept for it (ReportToHost); it does not exit. It returns the exit code to end with:
// exit_code, or 1 in place of 0 when a snapshot or dump could not be written.
int PowerDown(int exit_code);
bool IsOn();

// A message for the person at the host (a run-time error, say), printed on the host's standard
// error once the front end has given the terminal back, at power off.
void ReportToHost(const std::string& text);

// Functions run at program end, latest first (DOS exit procedure chain).
void AddExitProcedure(void (*fn)());
void RunExitProcedures();

}  // namespace platform
