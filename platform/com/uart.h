// An 8250/16450-style UART at one base address: the divisor latch, line control, modem
// control (DTR, RTS, OUT1, OUT2, loopback), line status and modem status with its delta bits,
// interrupt identification (always "no interrupt pending") and the scratch register. Data
// written to the transmit register or read from the receive register goes through hooks of
// the COM port that owns it; the serial driver moves its queued bytes through the same port.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/com/serial_backends.h"

namespace platform {

class Uart {
 public:
  static constexpr uint32_t kClock = 115200;  // 1.8432 MHz / 16

  explicit Uart(uint16_t base) : base_(base) {}
  uint16_t Base() const { return base_; }

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t v);

  // Bits per second from the divisor latch (0 when the divisor is 0).
  uint32_t Bps() const { return divisor_ ? kClock / divisor_ : 0; }
  void SetBps(uint32_t bps);
  int DataBits() const { return 5 + (lcr_ & 3); }
  int StopBits() const { return (lcr_ & 4) ? 2 : 1; }
  int Parity() const;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void SetFormat(int data_bits, int parity, int stop_bits);

  uint8_t Mcr() const { return mcr_; }
  void SetMcr(uint8_t v);
  bool Dtr() const { return mcr_ & 1; }
  bool Rts() const { return mcr_ & 2; }
  bool Out2() const { return mcr_ & 8; }

  // The modem-status inputs as the back end drives them; changes latch the delta bits.
  void SetInputs(const LineInputs& in);
  LineInputs Inputs() const;  // as the register shows them (loopback applied)
  // Modem status register; reading it clears the delta bits, as the hardware does.
  uint8_t ReadModemStatus();
  uint8_t LineStatus() const;

  // Hooks of the owning port.
  std::function<void(uint8_t)> on_transmit;  // byte written to THR
  std::function<int()> on_receive;           // RBR read: a byte or -1
  std::function<bool()> data_ready;          // LSR bit 0
  std::function<void()> on_format_change;    // divisor or line control changed
  std::function<void()> on_outputs_change;   // MCR changed

  void Reset();

 private:
  uint8_t Msr() const;
  void LatchDeltas(uint8_t before, uint8_t after);
  uint16_t base_;
  uint16_t divisor_ = 12;  // 9600 bit/s until someone sets it
  uint8_t lcr_ = 0x03, mcr_ = 0, ier_ = 0, scr_ = 0;
  LineInputs inputs_;
  uint8_t deltas_ = 0;
  uint8_t last_rbr_ = 0;
};

}  // namespace platform
