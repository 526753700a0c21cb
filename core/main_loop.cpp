// The main loop as far as the program has screens for it: the main screen waits for keys,
// F10 shows the information page, Alt-F10 hangs up, F7 asks whether to quit.
#include "core/main_loop.h"

#include "core/config.h"
#include "core/startup.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"

namespace core {

namespace {

void QuitPrompt() {
  screens::ShowMessage(14, 23, true);
  toolkit::KeyCode key = screens::MenuPrompt(15, 23, support.MessageTable[88]);
  const char yes = char(toolkit::UpperCase(std::string(1, support.YesKey))[0]);
  app.QuitRequested = key == toolkit::key::kEnter || key == toolkit::KeyCode(yes);
  toolkit::keys.LastKey = 0;
  serial::line.EscPressed = false;
  if (!app.QuitRequested) screens::ClearMessageArea();
}

}  // namespace

void MainLoop() {
  screens::ShowHelpText(0);
  do {
    screens::UpdateCarrierMark(1);
    toolkit::KeyCode key = 0;
    screens::MenuReadKey(key, 5);
    toolkit::keys.LastKey = key;
    const bool ext = toolkit::keys.ExtendedKey;
    if (ext && key == toolkit::key::kF10) {
      screens::ShowInfoPage(1);
    } else if (ext && key == toolkit::key::kF7) {
      QuitPrompt();
    } else if (ext && key == toolkit::key::kAltF10) {
      serial::ResetPort();  // hang up
    } else if (key != 0 && !(!ext && (key == toolkit::key::kEnter || key == toolkit::key::kEsc))) {
      toolkit::FlushKeyboard();
    }
  } while (!app.QuitRequested);
  Shutdown();
}

}  // namespace core
