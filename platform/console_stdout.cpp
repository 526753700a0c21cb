// Placeholder: the ANSI console driver for standard output is being built.
#include "platform/dos.h"

namespace platform::dos {

void WriteStdout(const std::string&) {}
void CloseStdout() {}

}  // namespace platform::dos
