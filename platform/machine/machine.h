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
  std::string home;                   // host folder that is drive C:
  FrontendKind frontend = FrontendKind::Auto;
  ClockKind clock = ClockKind::Host;
  std::string keys_file;              // key script
  std::string snapshot_png;           // headless: final PNG
  std::string dump_screen;            // headless: final text dump
  Adapter adapter = Adapter::Vga;
  std::string com[4] = {"modem", "none", "none", "none"};  // back end per COM port
  std::string lpt[3] = {"spool", "none", "none"};          // back end per LPT port
  std::string tty_graphics = "auto";  // auto | sixel | kitty | mosaic
  uint32_t free_memory = 400 * 1024;  // what DOS reports as the largest free block
  bool pace_line = true;              // pace the built-in modem's line at the call speed
  std::string modem_ati3 = "";        // ATI3 answer of the built-in modem ("" = the default)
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
  virtual int Fd() const { return -1; }        // host descriptor to poll for input, or -1
  virtual bool WantsWrite() const { return false; }  // poll Fd() for output too
  virtual void OnReady() {}                     // Fd() is readable/writable (never blocks)
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }  // machine time, microseconds
  virtual void Pump() {}                        // called on every machine poll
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
// one waits: on the host clock it blocks on host input for a few milliseconds, on the
// simulated clock it advances time to the next event or by a small quantum.
void NoteEmptyPoll();
// The program got something (a key, a byte): the next empty poll does not wait.
void NoteActivity();
// Waits unconditionally as an empty poll does (used by Delay and tone playing).
void IdleWait(uint64_t max_micros);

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
