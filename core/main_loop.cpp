// The main loop: the service directory is the main screen, F6 opens the function-key menu, F7
// asks whether to quit, and whenever the line carries a call at the end of a turn the loop
// enters the terminal of the call's mode.
#include "core/main_loop.h"

#include "core/config.h"
#include "core/menu_loop.h"
#include "core/startup.h"
#include "directory/directory_screen.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace core {

namespace {

namespace k = toolkit::key;

void QuitPrompt() {
  screens::ShowMessage(14, 23, true);
  toolkit::KeyCode key = screens::MenuPrompt(15, 23, support.MessageTable[88]);
  const char yes = char(toolkit::UpperCase(std::string(1, support.YesKey))[0]);
  app.QuitRequested = key == k::kEnter || key == toolkit::KeyCode(yes);
  toolkit::keys.LastKey = 0;
  serial::line.EscPressed = false;
  if (!app.QuitRequested) screens::ClearMessageArea();
}

// The terminal of TerminalMode, while the call is up.
void EnterTerminal() {
  auto& term = videotex::terminal;
  toolkit::SetCursorShape(1);
  switch (term.TerminalMode) {
    case videotex::kModeAnsi:
      if (videotex::terminal_hooks.RunAnsiTerminal) {
        videotex::terminal_hooks.RunAnsiTerminal();
      } else {
        // No ASCII/ANSI terminal in this version: say so and hang up, so that the line is
        // free for the next call.
        ShowNotThereYet();
        screens::MenuReadKey(toolkit::keys.LastKey, 5);
        serial::ResetPort();
        toolkit::keys.LastKey = 0;
        term.ModeSwitched = false;
      }
      break;
    case videotex::kModePrestel:
      term.TeletelDialect = 0;
      videotex::RunVideotexTerminal();
      break;
    case videotex::kModeTeletel:
      term.TeletelDialect = 1;
      videotex::RunVideotexTerminal();
      break;
    default:
      break;
  }
  toolkit::SetCursorShape(2);
  if (!term.ModeSwitched) screens::DrawMainScreen();
  toolkit::FlushKeyboard();
}

}  // namespace

void MainLoop() {
  auto& keys = toolkit::keys;
  auto& term = videotex::terminal;
  do {
    screens::UpdateCarrierMark(1);
    // A service that switched dialect in-band goes straight into the new terminal; without the
    // line there is nothing to switch to, and the directory comes back.
    if (!term.ModeSwitched || keys.LastKey == k::kF7 ||
        !serial::CarrierDetect(serial::line.CurrentPort)) {
      term.ModeSwitched = false;
      screens::HighlightMenuItem(true, 0);
      directory::DirectoryScreen();
      toolkit::KeyCode key = keys.LastKey;
      // The directory hands over a function key, or Enter/Esc; anything else is followed by
      // one more key.
      bool ext = key >= 128;
      if (!(key == k::kEnter || key == k::kEsc || key == k::kF6 || key == k::kF7 ||
            key == k::kF9)) {
        screens::MenuReadKey(key, 5);
        keys.LastKey = key;
        ext = keys.ExtendedKey;
      }
      if (ext && key == k::kF6) {
        MenuLoop();
      } else if (ext && key == k::kF7) {
        QuitPrompt();
      } else if (ext && key == k::kF10) {
        screens::ShowInfoPage(1);
      } else if (ext && key == k::kAltF10) {
        serial::ResetPort();
      } else if (key != 0 && key != k::kEnter && key != k::kEsc && key != k::kF9) {
        toolkit::FlushKeyboard();
      }
    }
    if (serial::CarrierDetect(serial::line.CurrentPort) && !app.QuitRequested) EnterTerminal();
  } while (!app.QuitRequested);
  Shutdown();
}

}  // namespace core
