// Log-on scripts of the ASCII/ANSI terminal: playing a .SCR file once at the start of a call
// (",", ":seconds:", "=text=", "{comment}", other characters sent as they stand), and learning
// one from what the user types when the file does not exist yet.
#pragma once

#include <cstdint>
#include <string>

namespace ansi {

struct ScriptState {
  std::string ReceivedText;  // what arrived while a script plays or is learned
  size_t WaitLength = 0;     // length of the text an "=" wait looks for (0: none)
};
extern ScriptState script_state;

// Plays the pending script (falls back to learning when the file cannot be opened).
void AnsiPlayScript();
// Records a new script; F9 ends it.
void AnsiLearnScript();

// One receive step of the terminal, with the received byte added to the received text.
void ScriptReceiveStep();
// Adds a byte to the received text (cut to its tail when it grows long).
void AppendReceived(uint8_t byte);

}  // namespace ansi
