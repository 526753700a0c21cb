// The function-key menu (F6 on the directory): the direct-dial form, the settings, the replay of
// page files, the DOS shell and the modem commands, each left with the key of the next screen.
#pragma once

namespace core {

// Opens on the direct-dial form; returns to the main loop on Esc, F7 or F9.
void MenuLoop();

// Says in row 23 that a function of the menus is not in this version yet.
void ShowNotThereYet();

}  // namespace core
