// The one way the program ends on an error it cannot go on from: the text of the error in
// yellow on a cleared screen, the console reset, exit code 0.
#pragma once

#include <cstdint>
#include <string>

namespace screens {

// 1 support file missing, 2 directory files, 4 no modem, 7 graphics driver, 10 memory.
std::string FatalErrorText(int code);
[[noreturn]] void FatalError(int code);

// The directory engine's file errors: the file's name and the engine's code (100 and 101 a
// record that cannot be read or written, 1000 to 1007 the engine's own codes, others the
// I/O error codes of DOS). Start-up installs it as the engine's DbFailProc.
std::string DatabaseErrorText(const std::string& file_name, uint16_t code);
[[noreturn]] void FatalDatabaseError(const std::string& file_name, uint16_t code);

// The fatal-error routine as the program's exit hook: while installed, a program end that
// does not come through FatalError or the end of Run still resets the console.
void InstallFatalHook();
void RemoveFatalHook();

}  // namespace screens
