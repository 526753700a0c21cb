// The parallel printer ports of the emulated PC: int 17h status and output.
#pragma once

#include <cstdint>

namespace platform {

// int 17h function 2 status byte of printer 0..2. Until a printer back end exists every port
// answers "not ready" (time-out and I/O error, not selected).
uint8_t PrinterStatus(int printer);

}  // namespace platform
