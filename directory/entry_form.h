// The form of one directory entry in the work area: name, number and log-on script (rows 7 to
// 9), then the five line-settings rows (rows 10 to 14: terminal mode, speed, data bits, stop
// bits, parity) whose values Space steps through. The direct-dial form uses the same rows.
#pragma once

#include <string>

#include "directory/directory_files.h"

namespace directory {

// Fields of the form: 0 name, 1 number, 2 script, 3..7 the line-settings rows.
constexpr int kNameField = 0, kNumberField = 1, kScriptField = 2, kModeField = 3, kSpeedField = 4,
              kDataBitsField = 5, kStopBitsField = 6, kParityField = 7;

// The line settings of an entry, five digits long (a short field is filled from "47122").
std::string LineDigits(const DirectoryEntry& e);
// "300", "1200", "1200/75", "2400" ... for a speed code digit.
std::string SpeedText(char code);
// What Space does on a line-settings field (kModeField..kParityField), for the modem in use.
void StepLineSetting(DirectoryEntry& e, int field);

// Shows the entry: name, number and script (the name with the searched prefix in bright), then
// the line-settings rows with `current` (a field number) inverted.
void ShowEntry(const DirectoryEntry& e, int current = -1);
void ShowSettingsRows(const DirectoryEntry& e, int current);

// Edits the line-settings rows from `field` on. Up from the first row goes to `above`, Down
// from the last to `below` (those keys are consumed: LastKey 0). Leaves on Enter, Esc, F1-F7,
// F9, F10, PgUp, PgDn with the key in LastKey and `field` on the row left.
void SettingsRows(DirectoryEntry& e, int& field, int above, int below);

// Edits the entry until Esc, F6, F7 or F9 (in LastKey). Every way out but F9 puts the entry
// back as it was. `first_entry`: the directory is empty and this is its first entry (the form
// says so and waits for a key first). When the user chose to record a new log-on script over
// an existing one, `script_to_delete` names the file to delete once the entry is stored (empty
// otherwise).
void EntryForm(DirectoryEntry& e, bool first_entry, std::string& script_to_delete);

}  // namespace directory
