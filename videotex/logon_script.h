// Log-on scripts: a small text file named by a directory entry (NAME.SCR in the home directory)
// that types for the user when the call comes up: "," presses Enter, "." waits for a key,
// ":n:" waits n seconds, "=text=" waits until the service has sent text, "{...}" is a comment,
// anything else is typed. When the file does not exist yet, the terminal learns one from what
// the user types and what the service shows. The page keeps being decoded and drawn throughout.
#pragma once

#include <cstdint>
#include <string>

namespace videotex {

struct ScriptState {
  // What the service sent since the last match. Cut down when it grows long, always keeping
  // enough for the wait text being looked for.
  std::string ReceivedTail;
  bool LearningScript = false;
  bool Stopped = false;  // F9 (or the carrier) ended the last script
};
extern ScriptState script;

constexpr size_t kTailLimit = 100, kTailKeep = 16;

// Appends a received byte (NUL is not kept), cutting the text when it reaches its limit but
// never below wait_length - 1 characters, so a wait text that straddles the cut is still found.
void AppendReceived(std::string& tail, uint8_t b, size_t wait_length);
// The wait text a learned script records for what the service showed: its last five
// characters, without anything up to the last "=" in them (a "=" would end the wait text
// early). Empty when nothing is left.
std::string LearnedWaitText(const std::string& tail);

// Plays the entry's script (or learns it when the file is missing). Called by the terminal
// while ScriptActive; clears it.
void PlayScript();
void LearnScript();

}  // namespace videotex
