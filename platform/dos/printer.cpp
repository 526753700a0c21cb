#include "platform/dos/printer.h"

namespace platform {

uint8_t PrinterStatus(int printer) {
  (void)printer;
  return 0x09;  // I/O error + time-out, not selected: nothing ready on any port
}

}  // namespace platform
