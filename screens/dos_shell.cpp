// implementation of `dos_shell.h`.
#include "screens/dos_shell.h"

#include <optional>

#include "core/config.h"
#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/dos/exec.h"
#include "platform/machine/keyboard.h"
#include "platform/video/crt.h"
#include "screens/main_screen.h"
#include "toolkit/keys.h"

namespace screens {
namespace {

constexpr int kFailureHelp = 5;
constexpr int kPressAnyKey = 42;
constexpr int kPromptText = 44;
const char* const kConsoleReset = "\x1b[0;37;40m";

// Waits for a key and takes it.
void WaitForKey() {
  while (!platform::KeyWaiting()) platform::BeginKeyWait();
  toolkit::KeyCode k = 0;
  toolkit::ReadKeyTimeout(k, 0.01, nullptr, 0);
}

}  // namespace

std::string ShellPromptSetting() {
  return "PROMPT=" + core::support.MessageTable[kPromptText] + "VIDEOTEX" + ") " + "$P$_$G";
}

std::string HomeDirectoryToReturnTo(const std::string& home) {
  std::string dir = home;
  const bool root = dir == "\\" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\');
  if (!root && dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  return dir;
}

int RunSwapped(const std::string& command, bool use_shell, const std::string& swap_file) {
  // Memory is virtual: the program stays in it while the child runs, and swap_file is not made.
  (void)swap_file;
  namespace dos = platform::dos;
  dos::WriteStderr("Swapping out...\r\n");
  const std::string comspec = dos::GetEnv("COMSPEC").value_or("");
  int result;
  if (command.empty()) {
    result = dos::Exec(comspec, "");
  } else if (use_shell) {
    result = dos::Exec(comspec, "/C " + command);
  } else {
    const size_t space = command.find(' ');
    result = dos::Exec(command.substr(0, space),
                       space == std::string::npos ? "" : command.substr(space + 1));
  }
  dos::WriteStderr("Swapping in...\r\n");
  return result;
}

void DosShell() {
  namespace dos = platform::dos;
  // 1. The screen and where the cursor stands.
  toolkit::ScreenImage saved;
  toolkit::SaveTextScreen(saved);
  uint8_t col = 1, row = 1;
  toolkit::GetCursorPos(col, row);
  // 2. The prompt goes into the environment the interpreter gets.
  const std::string setting = ShellPromptSetting();
  const std::optional<std::string> prompt_before = dos::GetEnv("PROMPT");
  dos::SetEnv("PROMPT", setting.substr(setting.find('=') + 1));
  // 3. Grey on black for the shell, whatever colours the console was left in (the ANSI
  //    terminal hands its colours to the console driver).
  const uint8_t attr_before = platform::crt::TextAttr();
  dos::WriteStdout(kConsoleReset);
  platform::crt::SetTextAttr(0x07);
  platform::crt::ClrScr();
  platform::crt::SetTextAttr(attr_before);
  toolkit::SetCursorShape(1);
  // 4.
  const int result = RunSwapped("", false, kSwapFileName);
  dos::SetEnv("PROMPT", prompt_before.value_or(""));
  // 5.
  toolkit::SetCursorShape(2);
  dos::WriteStdout(kConsoleReset);
  dos::ChDir(HomeDirectoryToReturnTo(core::app.HomeDirectory));
  // 6.
  toolkit::RestoreTextScreen(saved);
  platform::crt::GotoXY(col, row);
  // 7.
  if (result != 0) {
    ShowHelpText(kFailureHelp);
    toolkit::Beep();
    ShowMessage(kPressAnyKey, 23, true);
    WaitForKey();
    toolkit::RestoreTextScreen(saved);
  }
  // 8.
  toolkit::keys.LastKey = 0;
}

}  // namespace screens
