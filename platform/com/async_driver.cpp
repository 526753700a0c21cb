/*
 * Answers the program's serial requests and moves bytes between a UART's back end and the queues
 * the program lent the driver. AsyncDriverEntry checks a request and hands it to Open, Close,
 * Send, Receive, SetParam or Control, which work on a DriverPort and its ComPort. Open ties the
 * two together through com and bound; while unbound, a ComPort serves direct register access.
 * Service pumps the back end, refreshes the input lines, sends, receives and then publishes the
 * status word. Pacing and flow control sit in ServiceTx and ServiceRx, and NextDeadline reports
 * when they next have timed work.
 */
#include "platform/com/async_driver.h"

#include <algorithm>

#include "platform/machine/clock.h"
#include "platform/machine/memory.h"

namespace platform {
namespace {

constexpr uint8_t kXon = 0x11, kXoff = 0x13;
constexpr uint32_t kSpeeds[9] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};

struct DriverState {
  DriverPort ports[4];
  std::unique_ptr<ComPort> com[4];
};

DriverState& D() {
  static DriverState d;
  return d;
}

}  // namespace

ComPort* ComPortByNumber(int n) {
  return n >= 1 && n <= 4 ? D().com[n - 1].get() : nullptr;
}

ComPort* ComPortByBase(uint16_t base) {
  for (auto& c : D().com)
    if (c && c->uart().Base() == base) return c.get();
  return nullptr;
}

// Driver ports still pointing at the outgoing ComPort are reset first, since the assignment
// destroys it and would leave them dangling. n must be 1 to 4; it is not checked here.
void SetComPort(int n, std::unique_ptr<ComPort> p) {
  auto& d = D();
  if (d.com[n - 1]) {
    for (auto& dp : d.ports)
      if (dp.com == d.com[n - 1].get()) {
        dp = DriverPort{};
      }
  }
  d.com[n - 1] = std::move(p);
}

void ResetDriver() {
  for (auto& dp : D().ports) {
    // Unbind before clearing the record: the com pointer needed for it is lost on the next line.
    if (dp.com) dp.com->bound = nullptr;
    dp = DriverPort{};
  }
}

ComPort::ComPort(int number, uint16_t base, std::unique_ptr<Backend> backend)
    : number_(number), uart_(base), backend_(std::move(backend)) {
  uart_.on_format_change = [this] {
    backend_->SetLineFormat(uart_.Bps(), uart_.DataBits(), uart_.Parity(), uart_.StopBits());
  };
  uart_.on_outputs_change = [this] { backend_->SetOutputs(uart_.Dtr(), uart_.Rts()); };
  // Direct register access when the driver does not own the UART.
  uart_.on_transmit = [this](uint8_t b) { backend_->Tx(b); };
  uart_.on_receive = [this]() -> int {
    // While the driver has the UART open, received bytes belong to its queue, so a direct register
    // read gets -1 (nothing) instead of stealing one.
    if (bound || !backend_->HasRx()) return -1;
    uint8_t b = backend_->FrontRx();
    backend_->PopRx();
    return b;
  };
  uart_.data_ready = [this] {
    if (bound) return !bound->rx.Empty();
    return backend_->HasRx();
  };
  // The UART already had its format before the callbacks were attached, so the back end is told
  // the starting state explicitly.
  backend_->SetLineFormat(uart_.Bps(), uart_.DataBits(), uart_.Parity(), uart_.StopBits());
  backend_->SetOutputs(false, false);
  uart_.SetInputs(backend_->Inputs());
}

ComPort::~ComPort() = default;

void ComPort::OnReady() {
  backend_->OnReady();
  Service();
}

void ComPort::Service() {
  backend_->Pump();
  // Must precede ServiceTx, whose CTS test reads these inputs.
  uart_.SetInputs(backend_->Inputs());
  if (!bound) {
    // Nobody reads the UART through the driver: what arrives overruns and is lost, except the
    // one byte a direct register read may still take.
    if (backend_->RxPending() > 1) {
      uint8_t last = 0;
      while (backend_->HasRx()) {
        last = backend_->FrontRx();
        backend_->PopRx();
      }
      (void)last;
    }
    return;
  }
  ServiceTx();
  ServiceRx();
  LineInputs in = uart_.Inputs();
  // The modem lines go into the high byte: with CTS, DSR and DCD up and RI down it is 0x10 + 0x20
  // + 0x80 = 0xB0.
  bound->status_word = uint16_t(
      uart_.LineStatus() |
      ((in.cts ? 0x10 : 0) | (in.dsr ? 0x20 : 0) | (in.ri ? 0x40 : 0) | (in.dcd ? 0x80 : 0)) << 8);
}

void ComPort::ServiceTx() {
  DriverPort* d = bound;
  if (!d) return;
  uint32_t rate = backend_->TxRate();
  for (;;) {
    int b;
    // A waiting XON or XOFF goes ahead of the queue and ignores both a received XOFF and CTS;
    // otherwise two stopped ends could wait for each other.
    if (d->pending_ctrl >= 0) {
      b = d->pending_ctrl;
    } else if (!d->tx.Empty() && !d->xoff_received && (!d->cts || uart_.Inputs().cts)) {
      b = d->tx.Front();
    } else {
      break;
    }
    uint64_t now = NowMicros();
    if (rate && now < tx_busy_until_) break;
    // A refused byte stays where it is, in pending_ctrl or at the queue's front, and is tried
    // again at the next service.
    if (!backend_->Tx(uint8_t(b))) break;
    if (d->pending_ctrl >= 0)
      d->pending_ctrl = -1;
    else
      d->tx.Pop();
    // A byte counts as ten bits: at 1200 bps the next one waits 10000000 / 1200 = 8333
    // microseconds. Taking the later of now and the old deadline means idle time earns no burst.
    if (rate) tx_busy_until_ = std::max(now, tx_busy_until_) + ByteTime(rate);
  }
}

void ComPort::ServiceRx() {
  DriverPort* d = bound;
  if (!d) return;
  uint32_t rate = backend_->RxRate();
  while (backend_->HasRx()) {
    uint8_t b = backend_->FrontRx();
    // The test sees the raw byte, before the strip below: with strip on, 0x91 is no flow character
    // and is stored as 0x11.
    bool flow = d->xon_out && (b == kXon || b == kXoff);
    if (!flow && d->rx.Full()) break;  // stays with the back end until there is room
    if (rate) {
      uint64_t now = NowMicros();
      // Zero means no byte is being timed. The arrival time is fixed once per byte, so repeated
      // calls before it is due do not push it back.
      if (!rx_ready_at_) rx_ready_at_ = std::max(now, rx_last_done_) + ByteTime(rate);
      if (now < rx_ready_at_) break;
      rx_last_done_ = rx_ready_at_;
      rx_ready_at_ = 0;
    }
    backend_->PopRx();
    if (flow) {
      d->xoff_received = (b == kXoff);
      if (b == kXon) ServiceTx();
      continue;
    }
    if (d->strip) b &= 0x7F;
    d->rx.Push(b);
    // XOFF goes out at half full, at 128 bytes of a 256-byte queue, leaving the other half for
    // what the remote sends before it stops. xoff_sent prevents repeats.
    if (d->xon_in && !d->xoff_sent && d->rx.count >= d->rx.size / 2) {
      d->xoff_sent = true;
      d->pending_ctrl = kXoff;
      ServiceTx();
    }
  }
}

uint64_t ComPort::NextDeadline() const {
  uint64_t next = backend_->NextDeadline();
  if (!bound) return next;
  uint64_t now = NowMicros();
  // A full queue gives no receive deadline: room comes from the program reading, not from time
  // passing.
  if (backend_->HasRx() && !bound->rx.Full()) {
    uint32_t rate = backend_->RxRate();
    uint64_t at =
        rate ? (rx_ready_at_ ? rx_ready_at_ : std::max(now, rx_last_done_) + ByteTime(rate)) : now;
    next = std::min(next, at);
  }
  if ((!bound->tx.Empty() || bound->pending_ctrl >= 0) && backend_->TxRate())
    next = std::min(next, std::max(now, tx_busy_until_));
  return next;
}

// ---------------------------------------------------------------------------------------------
// The driver's entry.

namespace {

uint8_t Open(DriverPort& d, AsyncCall& c) {
  if (d.open) return 9;
  if (c.reserved != 0 || c.reserved_word != 0 || !c.block || c.rx_size < 2 || c.tx_size < 2)
    return 4;
  uint16_t base = c.base;
  // The BIOS table holds one 16-bit base per port, so port 3 is read at kComTable + 4.
  if (base == 0) base = Read16(0x40, uint16_t(bda::kComTable + 2 * (c.port - 1)));
  if (base == 0) return 6;
  ComPort* com = ComPortByBase(base);
  // One UART can serve one driver port at a time, even if two port numbers lead to the same base.
  if (!com || com->bound) return 6;  // no UART answers at that address
  d = DriverPort{};
  d.com = com;
  d.rx.buf = c.block;
  d.rx.size = c.rx_size;
  // The caller's block must hold rx_size + tx_size bytes and stay valid until the port is closed;
  // the driver makes no copy.
  d.tx.buf = c.block + c.rx_size;
  d.tx.size = c.tx_size;
  d.open = true;
  Uart& u = com->uart();
  // The driver keeps the UART's current speed and format until told otherwise.
  uint32_t bps = u.Bps();
  // A speed outside the table leaves the default index 4 (1200) in the record, while the UART
  // itself keeps its speed.
  for (int i = 0; i < 9; ++i)
    if (kSpeeds[i] == bps) d.speed_index = uint8_t(i);
  d.data_code = uint8_t(u.DataBits() - 5);
  d.stop_code = uint8_t(u.StopBits() - 1);
  d.parity = uint8_t(u.Parity());
  // Service returns early on an unbound port, so this has to come before the call below.
  com->bound = &d;
  while (com->backend()->HasRx()) com->backend()->PopRx();  // stale bytes before the open
  u.SetMcr(0x0B);                                           // DTR, RTS, OUT2 (interrupts enabled)
  com->Service();
  return 0;
}

uint8_t Close(DriverPort& d) {
  ComPort* com = d.com;
  // Saved before the record is wiped. The mask keeps DTR and RTS as parameter 15 asked and drops
  // OUT2; bytes still queued for sending are discarded.
  uint8_t after = d.after_close;
  d = DriverPort{};
  if (com) {
    com->bound = nullptr;
    com->uart().SetMcr(uint8_t(after & 3));
  }
  return 0;
}

uint8_t Send(DriverPort& d, AsyncCall& c) {
  if (c.mode != 1) return 4;
  uint8_t b = c.byte;
  // Strip comes before force, so with both on 0x41 leaves as 0xC1.
  if (d.strip) b &= 0x7F;
  if (d.force) b |= 0x80;
  if (d.tx.Full()) {
    d.com->ServiceTx();
    if (d.tx.Full()) return 7;
  }
  d.tx.Push(b);
  d.com->ServiceTx();  // an idle UART takes it at once
  NoteWork();
  return 0;
}

uint8_t Receive(DriverPort& d, AsyncCall& c) {
  if (d.rx.Empty()) d.com->Service();
  if (d.rx.Empty()) {
    c.byte = 0;
    NoteEmptyPoll();
    return 10;
  }
  c.byte = d.rx.Front();
  d.rx.Pop();
  // XON waits until the queue is empty although XOFF went out at half full; the gap keeps the two
  // from alternating on every few bytes.
  if (d.xon_in && d.xoff_sent && d.rx.Empty()) {
    d.xoff_sent = false;
    d.pending_ctrl = kXon;
    d.com->ServiceTx();
  }
  NoteActivity();
  return 0;
}

uint8_t SetParam(DriverPort& d, uint8_t param, uint8_t v) {
  Uart& u = d.com->uart();
  switch (param) {
    case 1:
      if (v > 8) return 4;
      d.speed_index = v;
      u.SetBps(kSpeeds[v]);
      return 0;
    case 2:
      // Parity, data bits and stop bits share the SetFormat call after the switch, which needs all
      // three; the other parameters return from their own case.
      if (v > 4) return 4;
      d.parity = v;
      break;
    case 3:
      if (v > 3) return 4;
      d.data_code = v;
      break;
    case 4:
      if (v > 1) return 4;
      d.stop_code = v;
      break;
    case 5:
      d.xon_out = v != 0;
      // With the option off an XON would be stored as data and could no longer release the output,
      // so the stop is lifted here.
      if (!d.xon_out) d.xoff_received = false;
      d.com->ServiceTx();
      return 0;
    case 6:
      d.xon_in = v != 0;
      // The remote is still stopped by our XOFF, and Receive sends no XON once the option is off,
      // so it is released now.
      if (!d.xon_in && d.xoff_sent) {
        d.xoff_sent = false;
        d.pending_ctrl = kXon;
        d.com->ServiceTx();
      }
      return 0;
    case 7:
      d.strip = v != 0;
      return 0;
    case 8:
      d.force = v != 0;
      return 0;
    case 9:
      d.cts = v != 0;
      d.com->ServiceTx();
      return 0;
    case 15:
      if (v > 3) return 4;
      d.after_close = v;
      return 0;
    default:
      return 4;
  }
  u.SetFormat(d.data_code + 5, d.parity, d.stop_code + 1);
  return 0;
}

uint8_t Control(DriverPort& d, AsyncCall& c) {
  switch (c.sub) {
    case 2:
      d.rx.Clear();
      return 0;
    case 3:
      d.tx.Clear();
      return 0;
    case 4:
      c.status_addr = reinterpret_cast<uintptr_t>(&d.status_word);
      return 0;
    default:
      return 4;
  }
}

}  // namespace

void AsyncDriverEntry(AsyncCall& c) {
  // The operation is checked before the port, so an unknown operation on port 9 gives 4, not 2.
  switch (c.op) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 9:
      break;
    default:
      c.result = 4;
      return;
  }
  if (c.port < 1 || c.port > 4) {
    c.result = 2;
    return;
  }
  DriverPort& d = D().ports[c.port - 1];
  if (c.op == 9) {
    c.result = Open(d, c);
    return;
  }
  // The query reports whether the port is open, 0 or 3, and takes no byte. It is answered before
  // the general test for a closed port.
  if (c.op == 3 && c.mode == 0) {
    c.result = (c.count == 0) ? (d.open ? 0 : 3) : 4;
    return;
  }
  if (!d.open) {
    c.result = 3;
    if (c.op == 3) {
      c.byte = 0;
      NoteEmptyPoll();
    }
    return;
  }
  switch (c.op) {
    case 1:
      c.result = Close(d);
      break;
    case 2:
      c.result = Send(d, c);
      break;
    case 3:
      c.result = c.mode == 1 ? Receive(d, c) : 4;
      break;
    case 4:
      c.result = SetParam(d, c.param, c.value);
      break;
    case 6:
      c.result = Control(d, c);
      break;
  }
}

}  // namespace platform
