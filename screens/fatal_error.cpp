// Fatal errors: the text of the error in yellow on a cleared screen, the console reset for
// whatever runs next, exit code 0.
#include "screens/fatal_error.h"

#include "core/config.h"
#include "platform/video/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"

namespace screens {

namespace {

// The cut-off of 22 is the highest colour code MessageCodeAttr knows. Codes are dropped without
// leaving a gap, and everything from 23 up stays, spaces included.
std::string PlainMessage(int n) {
  std::string s = core::support.MessageTable[size_t(n)];
  std::string out;
  // Read as unsigned so that characters from 128 up pass the test; as negative signed values they
  // would be dropped with the codes.
  for (unsigned char c : s)
    if (c > 22) out += char(c);  // colour codes mean nothing on the console
  return out;
}

// Arms ExitHook. RemoveFatalHook clears only this flag and does not take the procedure off the
// exit list, so ExitHook has to test it.
bool hook_installed = false;

void ResetConsole() {
  platform::dos::WriteStdout("\x1b[0;37;40m");
  platform::dos::CloseStdout();
  // A handle of 0 or more means the log is open. Setting it to -1 afterwards keeps a second call
  // from closing the same handle again.
  if (serial::line.SerialLog >= 0) {
    platform::dos::Close(serial::line.SerialLog);
    serial::line.SerialLog = -1;
  }
}

void ExitHook() {
  if (!hook_installed) return;
  // Disarmed before the reset, so that another call finds nothing left to do.
  hook_installed = false;
  ResetConsole();
}

}  // namespace

void InstallFatalHook() {
  hook_installed = true;
  platform::AddExitProcedure(ExitHook);
}

void RemoveFatalHook() {
  hook_installed = false;
}

// The texts for codes 1 and 3 are literals because they report trouble with SUPPORT.DAT itself, so
// they need nothing from the message table.
std::string FatalErrorText(int code) {
  switch (code) {
    case 1:
      return "File SUPPORT.DAT not found !";
    case 2:
      return PlainMessage(96);
    case 3:
      return "File SUPPORT.DAT is incomplete !";
    case 4:
      return PlainMessage(97);
    case 7:
      return PlainMessage(98);
    case 10:
      return PlainMessage(99);
    default:
      return "Help !!!";
  }
}

namespace {

[[noreturn]] void EndWith(const std::string& text) {
  namespace crt = platform::crt;
  crt::TextColor(14);
  crt::ClrScr();
  toolkit::SetCursorShape(1);
  crt::WriteLn(text);
  ResetConsole();
  // The console has just been reset, so ExitHook is disarmed before the exit; otherwise it could
  // write the reset and close standard output a second time.
  RemoveFatalHook();
  throw platform::ProgramExit{0};
}

}  // namespace

void FatalError(int code) {
  EndWith(FatalErrorText(code));
}

// The number stays in the text because several codes share a wording, such as 1003 and 1004. For
// example, "X.DAT" with 1006 gives "Directory file X.DAT: the file is damaged (error 1006) !".
std::string DatabaseErrorText(const std::string& file_name, uint16_t code) {
  std::string what;
  switch (code) {
    case 100:
      what = "a record cannot be read";
      break;
    case 101:
      what = "a record cannot be written (is the disk full?)";
      break;
    case 1000:
    case 1001:
      what = "record length out of range";
      break;
    case 1002:
      what = "key length out of range";
      break;
    case 1003:
    case 1004:
      what = "the record length stored in the file is not the expected one";
      break;
    case 1005:
      what = "not enough memory for the directory";
      break;
    case 1006:
      what = "the file is damaged";
      break;
    case 1007:
      what = "the index is full";
      break;
    case 2:
    case 3:
      what = "file or folder not found";
      break;
    case 5:
      what = "access denied";
      break;
    default:
      what = "file error";
      break;
  }
  return "Directory file " + file_name + ": " + what + " (error " + std::to_string(code) + ") !";
}

void FatalDatabaseError(const std::string& file_name, uint16_t code) {
  EndWith(DatabaseErrorText(file_name, code));
}

}  // namespace screens
