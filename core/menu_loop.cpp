// The function-key menu: each screen returns the function key that left it, which picks the
// next screen, until Esc, F7 or F9 goes back to the main loop.
#include "core/menu_loop.h"

#include "core/settings_screens.h"
#include "directory/direct_dial.h"
#include "platform/dos/dos.h"
#include "screens/dos_shell.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/page_files.h"

namespace core {

namespace k = toolkit::key;
using toolkit::KeyCode;

void ShowNotThereYet() {
  toolkit::Beep();
  screens::ShowMessage(63, 23, true);
}

void MenuLoop() {
  auto& keys = toolkit::keys;
  screens::ShowMenuHelp(0);
  keys.LastKey = k::kF1;
  keys.ExtendedKey = true;
  screens::ShowTitle(3);
  screens::ShowHelpText(6);
  for (;;) {
    screens::UpdateCarrierMark(1);
    screens::HighlightMenuItem(true, 0);
    KeyCode key = keys.LastKey;
    // A key handed over by a screen is a function key when it is one of the extended codes;
    // a key read here is one when the keyboard says so.
    bool ext = key >= 128;
    const bool passed = ext && ((key >= k::kF1 && key <= k::kF5) || key == k::kF7);
    if (!passed) {
      screens::MenuReadKey(key, 5);
      keys.LastKey = key;
      ext = keys.ExtendedKey;
    }
    if (!ext) {
      if (key != 0 && key != k::kEnter && key != k::kEsc) {
        toolkit::Beep();
        toolkit::FlushKeyboard();
      }
      if (key == k::kEsc) break;
      continue;
    }
    switch (key) {
      case k::kF1:
        directory::DirectDialScreen();
        break;
      case k::kF2:
        SettingsScreen();
        break;
      case k::kF3:
        if (serial::CarrierDetect(serial::line.CurrentPort)) {
          keys.LastKey = 0;  // the replay needs the line free
        } else {
          screens::HighlightMenuItem(true, 3);
          videotex::ReplayPageFile();
          // Back from the replay: the menu as it was.
          screens::ShowTitle(3);
          screens::ShowHelpText(6);
        }
        break;
      case k::kF4:
        screens::HighlightMenuItem(true, 4);
        if (serial::line.SerialLogOn && serial::line.SerialLog >= 0)
          platform::dos::Commit(serial::line.SerialLog);
        screens::DosShell();
        keys.LastKey = k::kF1;
        break;
      case k::kF5:
        ModemCommandScreen();
        break;
      case k::kF10:
        screens::ShowInfoPage(2);
        break;
      case k::kAltF10:
        serial::ResetPort();
        keys.LastKey = 0;
        break;
      case k::kF7:
      case k::kF9:
        break;
      default:
        if (key != 0) {
          toolkit::Beep();
          toolkit::FlushKeyboard();
        }
        break;
    }
    key = keys.LastKey;
    const bool leaves = (key == k::kEsc && !keys.ExtendedKey) || key == k::kF7 || key == k::kF9;
    if (leaves) break;
    // A screen that ended on a key of no screen (Esc in a form) waits for the next key here.
    if (key < 128) keys.LastKey = 0;
  }
  screens::ShowMenuHelp(1);
  if (keys.LastKey == k::kF7) keys.LastKey = 0;
  toolkit::SetCursorShape(2);
  screens::ShowTitle(2);
  screens::ClearWorkArea();
  screens::HighlightMenuItem(true, 0);
  serial::line.EscPressed = false;
}

}  // namespace core
