/*
 * Emulates the registers of an 8250-style serial port: In and Out decode a port number as an
 * offset from the base address, and bit 7 of line control switches offsets 0 and 1 between data
 * and divisor. Data bytes go straight through the owner's hooks, so nothing queues here. SetMcr
 * and SetInputs both compare the modem status before and after a change and leave delta bits that
 * the next status read clears.
 */
#include "platform/com/uart.h"

namespace platform {

// Divisor 12 gives 115200 / 12 = 9600 bit/s; 0x03 is 8 data bits, no parity, 1 stop bit. The
// inputs keep their state and no hook runs.
void Uart::Reset() {
  divisor_ = 12;
  lcr_ = 0x03;
  mcr_ = ier_ = scr_ = 0;
  deltas_ = 0;
  last_rbr_ = 0;
}

int Uart::Parity() const {
  if (!(lcr_ & 0x08)) return 0;
  bool even = lcr_ & 0x10, stick = lcr_ & 0x20;
  if (stick) return even ? 4 : 3;
  return even ? 2 : 1;
}

void Uart::SetFormat(int data_bits, int parity, int stop_bits) {
  // Keeps the divisor latch and break bits. 7 data bits with even parity and 1 stop bit add 0x02 |
  // 0x18 = 0x1A.
  uint8_t v = uint8_t(lcr_ & 0xC0);
  v |= uint8_t((data_bits - 5) & 3);
  if (stop_bits == 2) v |= 4;
  switch (parity) {
    case 1:
      v |= 0x08;
      break;
    case 2:
      v |= 0x18;
      break;
    case 3:
      v |= 0x28;
      break;
    case 4:
      v |= 0x38;
      break;
    default:
      break;
  }
  lcr_ = v;
  if (on_format_change) on_format_change();
}

void Uart::SetBps(uint32_t bps) {
  // Integer division: 56000 gives divisor 2, which Bps() reports as 57600.
  divisor_ = uint16_t(bps ? kClock / bps : 0);
  if (on_format_change) on_format_change();
}

void Uart::SetMcr(uint8_t v) {
  uint8_t old = mcr_;
  uint8_t before = Msr();
  mcr_ = uint8_t(v & 0x1F);
  if (old != mcr_) {
    // In loopback the inputs follow the outputs, with their deltas.
    LatchDeltas(before, Msr());
    if (on_outputs_change) on_outputs_change();
  }
}

LineInputs Uart::Inputs() const {
  // Loopback feeds OUT2, RTS, DTR and OUT1 back as DCD, CTS, DSR and RI: an MCR of 0x1B shows as
  // status 0xB0.
  if (mcr_ & 0x10) return {bool(mcr_ & 8), bool(mcr_ & 2), bool(mcr_ & 1), bool(mcr_ & 4)};
  return inputs_;
}

uint8_t Uart::Msr() const {
  LineInputs in = Inputs();
  return uint8_t((in.cts ? 0x10 : 0) | (in.dsr ? 0x20 : 0) | (in.ri ? 0x40 : 0) |
                 (in.dcd ? 0x80 : 0));
}

void Uart::SetInputs(const LineInputs& in) {
  // In loopback both snapshots come from the MCR, so new inputs are stored without deltas until
  // loopback ends.
  uint8_t before = Msr();
  inputs_ = in;
  LatchDeltas(before, Msr());
}

void Uart::LatchDeltas(uint8_t before, uint8_t after) {
  uint8_t changed = before ^ after;
  if (changed & 0x10) deltas_ |= 0x01;
  if (changed & 0x20) deltas_ |= 0x02;
  if ((before & 0x40) && !(after & 0x40)) deltas_ |= 0x04;  // trailing edge of RI
  if (changed & 0x80) deltas_ |= 0x08;
}

uint8_t Uart::ReadModemStatus() {
  uint8_t v = uint8_t(Msr() | deltas_);
  deltas_ = 0;
  return v;
}

uint8_t Uart::LineStatus() const {
  uint8_t v = 0x60;  // transmit holding register and shift register empty
  if (data_ready && data_ready()) v |= 0x01;
  return v;
}

uint8_t Uart::In(uint16_t port) {
  bool dlab = lcr_ & 0x80;
  switch (port - base_) {
    case 0:
      if (dlab) return uint8_t(divisor_);
      if (on_receive) {
        // -1 means no byte is waiting; the read then repeats the last one.
        int b = on_receive();
        if (b >= 0) last_rbr_ = uint8_t(b);
      }
      return last_rbr_;
    case 1:
      return dlab ? uint8_t(divisor_ >> 8) : ier_;
    case 2:
      return 0x01;  // no interrupt pending; no FIFO (bits 6-7 clear)
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5:
      return LineStatus();
    case 6:
      return ReadModemStatus();
    case 7:
      return scr_;
    default:
      return 0xFF;
  }
}

void Uart::Out(uint16_t port, uint8_t v) {
  bool dlab = lcr_ & 0x80;
  switch (port - base_) {
    case 0:
      if (dlab) {
        divisor_ = uint16_t((divisor_ & 0xFF00) | v);
        if (on_format_change) on_format_change();
      } else if (on_transmit) {
        on_transmit(v);
      }
      break;
    case 1:
      if (dlab) {
        divisor_ = uint16_t((divisor_ & 0x00FF) | (v << 8));
        if (on_format_change) on_format_change();
      } else {
        ier_ = uint8_t(v & 0x0F);
      }
      break;
    case 2:
      break;  // FIFO control: an 8250 has none
    case 3: {
      uint8_t old = lcr_;
      lcr_ = v;
      // Switching only the divisor latch bit leaves the line format as it was, so the hook stays
      // quiet.
      if ((old & 0x7F) != (v & 0x7F) && on_format_change) on_format_change();
      break;
    }
    case 4:
      SetMcr(v);
      break;
    case 7:
      scr_ = v;
      break;
    default:
      break;  // line and modem status are read-only
  }
}

}  // namespace platform
