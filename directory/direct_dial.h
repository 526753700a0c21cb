// The direct-dial form (F1 of the function-key menu): a number and its line settings, dialled
// with F9 without being stored in the directory; what was typed stays for the next time.
#pragma once

#include "directory/directory_files.h"

namespace directory {

// Zero-filled with the line settings of a new entry at start-up; keeps what the user enters
// until the program ends.
extern DirectoryEntry DirectDialEntry;

// Resets DirectDialEntry (start-up).
void ResetDirectDialEntry();

// Returns with LastKey Esc, F2 to F5, F7, or F9 when the call is up.
void DirectDialScreen();

}  // namespace directory
