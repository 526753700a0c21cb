// The serial side of the emulated PC: UARTs at their I/O ports (the registers a probe touches),
// the BIOS COM address table, int 14h status, and the interrupt-driven serial driver on int 66h
// with receive and transmit queues. Each COM port has a back end on the host: the built-in
// modem, a real serial device, a pseudo-terminal, a TCP link, a spawned program, or none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/memory.h"

namespace platform {

// One request to the serial driver (int 66h). The fields used depend on the operation:
//  9 open:    rx_size, tx_size, irq, base, block (rx queue first, then tx queue)
//  1 close
//  2 send:    byte, mode = 1
//  3 receive: mode = 1 -> byte; query: mode = 0, count = 0
//  4 set parameter: param, value
//  6 control: sub (2 discard rx, 3 discard tx, 4 status word address -> status_addr)
struct AsyncCall {
  uint8_t op = 0;
  uint8_t port = 0;  // 1..4
  uint16_t rx_size = 0, tx_size = 0;
  uint8_t irq = 0;
  uint8_t reserved = 0;
  uint16_t base = 0;
  uint8_t* block = nullptr;
  uint16_t reserved_word = 0;
  uint8_t byte = 0;
  uint8_t mode = 0;
  uint16_t count = 0;
  uint8_t param = 0, value = 0;
  uint8_t sub = 0;
  uintptr_t status_addr = 0;
  uint8_t result = 0;
};

// The driver's entry, reached through int 66h: installing means pointing the vector at it.
void AsyncDriverEntry(AsyncCall& call);
// What the program calls: goes through whatever handler the int 66h slot holds.
void Int66(AsyncCall& call);
using AsyncEntry = void (*)(AsyncCall&);
AsyncEntry GetAsyncVector();
void SetAsyncVector(AsyncEntry e);

// Brings up the UARTs and back ends from the machine options (called at power on), and takes
// them down (power off).
void StartSerial();
void StopSerial();

// Modem-control lines as the program sets them (for tests and the back ends).
struct ModemLines {
  bool dtr = false, rts = false, out2 = false;
  bool dcd = false, cts = false, dsr = false, ri = false;
};
ModemLines SerialLines(int port);

}  // namespace platform
