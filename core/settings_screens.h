// The two setting screens of the function-key menu: the settings (display adapter, dial mode,
// dial prefix, download folder, dial attempts, 9600 bit/s link switch) and the modem commands,
// with the folder field they use. F9 saves VIDEOTEX.SYS; every other way out forgets the
// changes.
#pragma once

#include <string>

namespace core {

// F2 of the menu. Leaves LastKey as the menu expects it: F7 after Esc or F9 (back to the
// directory), else the function key that left the screen.
void SettingsScreen();

// F5 of the menu: the commands sent to the modem and the port.
void ModemCommandScreen();

// Edits a folder name at column 50 of row 10 and checks that it can be entered. Gives back
// the name with a final "\" (empty stays empty) when it was checked and found good, otherwise
// the name that came in; LastKey holds the key that ended the field.
std::string DirectoryField(const std::string& name);

// The labels of the display adapter choice 0..6, 13 cells each.
std::string AdapterLabel(uint8_t choice);

// A modem command as the modem command screen keeps it: spaces trimmed at both ends, and "AT"
// when it holds no "AT" (in capitals or small letters) at all.
std::string CorrectedModemCommand(const std::string& command);

}  // namespace core
