// Placeholder: the serial port layer is being built. Only what the screens need to link.
#include "serial/port_layer.h"

namespace serial {

LineState line;

bool CarrierDetect(uint8_t) {
  return false;
}
void ClearLineFlags() {
  line.StopRequest = false;
  line.EscPressed = false;
}

}  // namespace serial
