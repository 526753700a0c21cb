// The Videotex terminal: while a Prestel or Télétel call is up (or a page file is replayed) it
// owns the screen, the keyboard and the line. It enters graphics, resets the engine, plays a
// log-on script when one is due, then alternates between keys (sent as the dialect's service
// expects) and receive polls (each byte to the dialect's decoder), with the flash and cursor
// ticks while the line is quiet. It ends on F7, hang-up, loss of carrier or an in-band switch.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/keys.h"

namespace videotex {

// Everything that differs between the two dialects, in one place: index 0 is Prestel, 1
// Télétel. The terminal, the replay, the scripts and the text interlude reach the decoders only
// through this table. A null entry does nothing (a Télétel entry stays null until the Télétel
// decoder fills it in).
struct Dialect {
  void (*DecodeByte)(uint8_t b) = nullptr;  // one received byte
  void (*IdleRedraw)() = nullptr;           // the line fell quiet: show what is pending
  void (*FlashTick)() = nullptr;
  void (*CursorTick)() = nullptr;
  bool (*CursorShown)() = nullptr;  // the service asked for a visible cursor
  void (*SetCursorShown)(bool) = nullptr;
  void (*PageReset)() = nullptr;          // terminal start, after the engine reset
  void (*ResetPageState)() = nullptr;     // as at a clear-screen code (the text interlude)
  void (*RedrawPage)() = nullptr;         // page rows 1 to 24 from the page store
  void (*Reveal)() = nullptr;             // F6
  void (*RedrawCursorCell)() = nullptr;   // takes a blinking cursor block off the page
  void (*RedrawCurrentRow)() = nullptr;   // the row of the cursor (scripts, replay pauses)
  void (*EchoNext)() = nullptr;           // the next character from the host is a typed one
  bool (*FlashZonesPresent)() = nullptr;  // flash zones have been recorded
  int help_page = 4;                      // information page shown over a page by F10
};
extern Dialect dialects[2];
Dialect& CurrentDialect();  // by TeletelDialect

// Work of other parts that the terminal's keys start. Null entries beep.
struct TerminalHooks {
  void (*PrintPage)(bool graphics_mode) = nullptr;  // Shift-F7, Ctrl-F7
  void (*SavePageText)() = nullptr;                 // Shift-F8
  // Telesoftware: the decoder hands it the bytes between ESC ">" and ESC "?" through
  // prestel.TelesoftAppend/Start/Stop; these are the terminal's side of it.
  void (*TelesoftProcessNow)() = nullptr;  // F5
  void (*TelesoftReset)() = nullptr;       // abort: its state back to the start
  void (*TelesoftCloseFile)() = nullptr;   // close the telesoftware file if one is open
  bool (*TelesoftInProgress)() = nullptr;  // a transfer is running
  void (*TelesoftStatusLine)() = nullptr;  // show the transfer's status line
  // The ASCII/ANSI terminal, for the replay of .ANS page files.
  void (*RunAnsiTerminal)() = nullptr;
};
extern TerminalHooks terminal_hooks;

struct VideotexTerminalState {
  uint16_t IdleCount = 0;  // receive polls that timed out since the last tick
  bool TickDue = false;
  bool Running = false;  // inside RunVideotexTerminal
};
extern VideotexTerminalState vtx;

// Module start-up: hooks of the engine into the display, and the page file closed at every
// program end.
void InitVideotexEngine();

// The terminal loop. Reads TeletelDialect, ScriptActive and ReplayOn; writes LeaveTerminal,
// ModeSwitched, CaptureActive and TerminalMode.
void RunVideotexTerminal();
// One receive poll with a time-out in seconds, plus the idle ticks. Returns the byte received
// (already decoded), or 0 when none came.
uint8_t PollLine(double seconds);
// The per-page engine reset (clear screen, pen, draw cursor, flash table, status lines).
void ResetEngine();
// Terminal start: graphics with the dialect's font, decoder flags, line settings, the engine
// reset, a cleared page store.
void TerminalStart();

// One key read by the terminal, handled by the dialect's key table.
void HandleTerminalKey(toolkit::KeyCode key, bool extended);
// Sends bytes to the service, each with the time-out.
void SendToService(const std::string& bytes, double seconds);
// Writes the page separator 255 to the page file while capturing.
void MarkPageRequest();
// Alt-F10: hangs up; true when the line is down afterwards.
bool HangUpLine();
// The text interlude with the dialect's help page over the page.
void ShowHelpOverPage();

}  // namespace videotex
