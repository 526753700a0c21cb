// A call to a service: the line and the modem set for the entry's speed, the dial command, the
// wait for the modem's result with its progress dots, redial, and the hang-up (which is
// serial::ResetPort: DTR drops, the modem clears the call).
#pragma once

#include <cstdint>
#include <string>

namespace modem {

// What a call needs of a directory entry.
struct CallEntry {
  std::string number;  // empty: nothing is dialled, the modem goes back on-line ("ATO")
  std::string script;  // log-on script name without ".SCR", empty for none
  // Five digits: speed code ("1" 300, "2" 1200, "3" 1200/75, "4" 2400, "5" 4800, "6" 9600,
  // "7" 19200), data bits, stop bits, parity code, terminal type ("1" ASCII/ANSI,
  // "2" Prestel, "3" Teletel).
  std::string line_settings = "47122";
};

struct CallState {
  bool NewCallPrepared = false;  // set for every prepared call; the Videotex terminal clears it
  std::string ScriptName;        // script + ".SCR" when the entry names one
  std::string DialCommand;       // the command of the last call
  uint16_t Attempts = 0;         // attempts made by the last DialEntry
};
extern CallState call;

// Speed in bit/s of a speed code digit; 0 for a digit that names no speed.
uint16_t SpeedOfCode(char code);

// "ATD " + dial mode + [prefix + ","] + number, with the dial mode letter after every ","
// and "-"; "ATO" for an empty number.
std::string BuildDialCommand(const std::string& number, char dial_mode, const std::string& prefix);

// The whole call with redial; returns with the carrier present or not.
void DialEntry(const CallEntry& entry);
void PrepareCall(const CallEntry& entry, const std::string& dial_command);
void WaitForConnection();

}  // namespace modem
