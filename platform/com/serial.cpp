// The serial half of the machine: brings up one UART and back end per configured COM port,
// the BIOS COM table, int 14h, and the int 66h slot of the serial driver.
#include "platform/com/serial.h"

#include <cstdio>

#include "platform/com/async_driver.h"
#include "platform/com/serial_backends.h"
#include "platform/machine/host_io.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace platform {
namespace {

constexpr uint16_t kBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

AsyncEntry g_vector = nullptr;

ComPort* PortOfBios(uint16_t dx) {
  if (dx > 3) return nullptr;
  uint16_t base = Read16(0x40, uint16_t(bda::kComTable + 2 * dx));
  return base ? ComPortByBase(base) : nullptr;
}

// BIOS serial services. Function 3 (status) is what the program uses for the carrier test;
// 0 (initialise) is there for completeness; 1 and 2 go to the UART directly.
void Int14(Regs& r) {
  ComPort* com = PortOfBios(r.dx);
  if (!com) {
    r.ax = 0x8000;  // time-out: no port
    return;
  }
  Uart& u = com->uart();
  com->Service();
  switch (r.ah()) {
    case 0: {
      static const uint32_t speeds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
      uint8_t al = r.al();
      u.SetBps(speeds[al >> 5]);
      int parity = (al & 0x08) ? ((al & 0x10) ? 2 : 1) : 0;
      u.SetFormat(5 + (al & 3), parity, (al & 4) ? 2 : 1);
      r.set_ah(u.LineStatus());
      r.set_al(u.ReadModemStatus());
      break;
    }
    case 1:
      u.Out(u.Base(), r.al());
      r.set_ah(u.LineStatus());
      break;
    case 2: {
      uint8_t lsr = u.LineStatus();
      if (lsr & 1) {
        r.set_al(u.In(u.Base()));
        r.set_ah(uint8_t(lsr & 0x1E));
      } else {
        r.set_ah(0x80);
      }
      break;
    }
    case 3:
      r.set_ah(u.LineStatus());
      r.set_al(u.ReadModemStatus());
      break;
    default:
      break;
  }
}

void StopPorts() {
  for (int n = 1; n <= 4; ++n) {
    if (ComPort* c = ComPortByNumber(n)) {
      RemoveEventSource(c);
      RegisterPorts(c->uart().Base(), uint16_t(c->uart().Base() + 7), nullptr, nullptr);
    }
  }
  ResetDriver();
  for (int n = 1; n <= 4; ++n) SetComPort(n, nullptr);
}

}  // namespace

void Int66(AsyncCall& call) {
  if (g_vector)
    g_vector(call);
  else
    call.result = 4;  // nothing installed on the vector
}
AsyncEntry GetAsyncVector() {
  return g_vector;
}
void SetAsyncVector(AsyncEntry e) {
  g_vector = e;
}

void StartSerial() {
  StopPorts();
  g_vector = nullptr;  // the program installs the driver itself
  auto& o = Options();
  for (int n = 1; n <= 4; ++n) {
    std::string error;
    auto backend = MakeBackend(o.com[n - 1], n, &error);
    Write16(0x40, uint16_t(bda::kComTable + 2 * (n - 1)), 0);
    if (!backend) {
      if (!error.empty())
        std::fprintf(stderr, "kolvane: COM%d: %s\n", n, PrintableText(error).c_str());
      continue;
    }
    std::string pty = PtyPath(backend.get());
    if (!pty.empty()) std::fprintf(stderr, "kolvane: COM%d is %s\n", n, pty.c_str());
    uint16_t base = kBases[n - 1];
    auto port = std::make_unique<ComPort>(n, base, std::move(backend));
    ComPort* p = port.get();
    SetComPort(n, std::move(port));
    RegisterPorts(
        base, uint16_t(base + 7), [p](uint16_t a) { return p->uart().In(a); },
        [p](uint16_t a, uint8_t v) { p->uart().Out(a, v); });
    // What a BIOS puts in the COM table for a UART it found; the program's probe rewrites it.
    Write16(0x40, uint16_t(bda::kComTable + 2 * (n - 1)), base);
    AddEventSource(p);
  }
  SetIntVec(0x14, Int14);
}

void StopSerial() {
  StopPorts();
  g_vector = nullptr;
}

ModemLines SerialLines(int port) {
  ModemLines m;
  ComPort* c = ComPortByNumber(port);
  if (!c) return m;
  Uart& u = c->uart();
  m.dtr = u.Dtr();
  m.rts = u.Rts();
  m.out2 = u.Out2();
  LineInputs in = u.Inputs();
  m.dcd = in.dcd;
  m.cts = in.cts;
  m.dsr = in.dsr;
  m.ri = in.ri;
  return m;
}

}  // namespace platform
