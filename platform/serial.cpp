// Placeholder: the UARTs, the serial driver and the back ends are being built.
#include "platform/serial.h"

namespace platform {
namespace {
AsyncEntry g_vector = nullptr;
}

void AsyncDriverEntry(AsyncCall& call) { call.result = 2; }
void Int66(AsyncCall& call) {
  if (g_vector) g_vector(call); else call.result = 4;
}
AsyncEntry GetAsyncVector() { return g_vector; }
void SetAsyncVector(AsyncEntry e) { g_vector = e; }
void StartSerial() {}
void StopSerial() {}
ModemLines SerialLines(int) { return {}; }

}  // namespace platform
