// The one way the program ends on an error it cannot go on from: the text of the error in
// yellow on a cleared screen, the console reset, exit code 0.
#pragma once

#include <string>

namespace screens {

// 1 support file missing, 2 directory files, 4 no modem, 7 graphics driver, 10 memory.
std::string FatalErrorText(int code);
[[noreturn]] void FatalError(int code);

}  // namespace screens
