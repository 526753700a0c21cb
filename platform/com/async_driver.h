// The COM ports of the emulated PC and the serial driver that the program reaches on int 66h.
// A ComPort is one UART with its back end; it is an EventSource of the machine, and its
// Service() is what the UART interrupt handler of a PC would do: move bytes between the back
// end and the driver's queues (paced at the line speed when the back end asks for it), watch
// the modem-status inputs, and obey XON/XOFF and CTS.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/machine/machine.h"
#include "platform/com/serial.h"
#include "platform/com/serial_backends.h"
#include "platform/com/uart.h"

namespace platform {

// A ring buffer inside memory the program gave the driver.
struct DriverQueue {
  uint8_t* buf = nullptr;
  uint16_t size = 0, head = 0, count = 0;
  bool Empty() const { return count == 0; }
  bool Full() const { return count >= size; }
  void Clear() { head = count = 0; }
  void Push(uint8_t b) {
    buf[(head + count) % size] = b;
    ++count;
  }
  uint8_t Front() const { return buf[head]; }
  void Pop() {
    head = uint16_t((head + 1) % size);
    --count;
  }
};

// The driver's state of one of its ports (1..4).
struct DriverPort {
  bool open = false;
  DriverQueue rx, tx;
  uint8_t speed_index = 4, parity = 0, data_code = 3, stop_code = 0;
  bool xon_out = false, xon_in = false, strip = false, force = false, cts = true;
  uint8_t after_close = 0;     // parameter 15: bit 0 DTR, bit 1 RTS stay up after close
  bool xoff_received = false;  // the remote stopped our output
  bool xoff_sent = false;      // we stopped the remote
  int pending_ctrl = -1;       // XON or XOFF to send ahead of the queue
  uint16_t status_word = 0;    // line status low, modem status high (its address marks open)
  class ComPort* com = nullptr;
};

class ComPort : public EventSource {
 public:
  ComPort(int number, uint16_t base, std::unique_ptr<Backend> backend);
  ~ComPort() override;

  int Number() const { return number_; }
  Uart& uart() { return uart_; }
  Backend* backend() { return backend_.get(); }
  DriverPort* bound = nullptr;  // the driver port open on this UART

  // The interrupt handler's work; cheap when there is nothing to do.
  void Service();
  void ServiceTx();
  void ServiceRx();

  int Fd() const override { return backend_->Fd(); }
  bool WantsWrite() const override { return backend_->WantsWrite(); }
  void OnReady() override;
  uint64_t NextDeadline() const override;
  void Pump() override { Service(); }
  bool Live() const override { return backend_->Live(); }

 private:
  uint64_t ByteTime(uint32_t bps) const { return bps ? 10000000ull / bps : 0; }
  int number_;
  Uart uart_;
  std::unique_ptr<Backend> backend_;
  uint64_t rx_ready_at_ = 0;   // machine time the staged byte is fully received (0: none)
  uint64_t rx_last_done_ = 0;  // when the previous byte was
  uint64_t tx_busy_until_ = 0;
};

// The COM port objects of the running machine (nullptr for ports with back end none).
ComPort* ComPortByNumber(int n);
ComPort* ComPortByBase(uint16_t base);
void SetComPort(int n, std::unique_ptr<ComPort> p);  // serial.cpp's start and stop
void ResetDriver();                                  // forgets every driver port

}  // namespace platform
