// What sits behind one COM port on the host: the built-in modem, a real serial device, a
// pseudo-terminal, a TCP link, a spawned program, or nothing. The UART and the serial driver
// move bytes through this interface from the machine poll; no back end runs a thread that
// touches the machine.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace platform {

// Modem-status inputs of the UART as the back end drives them.
struct LineInputs {
  bool dcd = false, cts = false, dsr = false, ri = false;
  bool operator==(const LineInputs&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Describe() const = 0;

  // Host side, as an EventSource of the machine sees it.
  virtual int Fd() const { return -1; }
  virtual bool WantsWrite() const { return false; }
  virtual void OnReady() {}
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }
  virtual void Pump() {}
  virtual bool Live() const { return false; }

  // Bytes toward the PC (what the UART receives). Back ends fill rx_; the driver takes from it.
  bool HasRx() const { return !rx_.empty(); }
  uint8_t FrontRx() const { return rx_.front(); }
  void PopRx() { rx_.pop_front(); }
  void DropRx() { rx_.clear(); }
  size_t RxPending() const { return rx_.size(); }

  // A byte from the PC (what the UART transmits). False when the back end cannot take it now.
  virtual bool Tx(uint8_t b) = 0;

  virtual LineInputs Inputs() const = 0;
  // Modem-control outputs of the UART (MCR) changed.
  virtual void SetOutputs(bool dtr, bool rts) {}
  // Line format of the UART changed (divisor or line control).
  virtual void SetLineFormat(uint32_t bps, int data_bits, int parity, int stop_bits) {}
  // Bits per second at which bytes move toward the PC and from it; 0 = as fast as the host
  // allows. The driver paces on machine time with 10 bits per byte.
  virtual uint32_t RxRate() const { return 0; }
  virtual uint32_t TxRate() const { return 0; }

 protected:
  std::deque<uint8_t> rx_;
};

// A back end on a host descriptor (tty, pty, tcp, exec): non-blocking reads into rx_ (up to a
// limit, so a full receive queue pushes back on the host), writes from a small buffer.
class FdBackend : public Backend {
 public:
  ~FdBackend() override;
  int Fd() const override { return fd_; }
  bool WantsWrite() const override { return !tx_.empty() || connecting_; }
  void OnReady() override;
  void Pump() override;
  bool Tx(uint8_t b) override;
  bool Live() const override { return fd_ >= 0; }

 protected:
  void CloseFd();
  virtual void OnClosed() {}  // the other side went away (EOF or error)
  virtual void OnConnected() {}
  void Transfer();
  int fd_ = -1;
  bool connecting_ = false;  // non-blocking connect in progress (tcp)
  bool is_socket_ = false;
  std::deque<uint8_t> tx_;
  static constexpr size_t kRxLimit = 4096, kTxLimit = 4096;
};

// Builds the back end named by a port's setting: "modem", "tty:/dev/NAME", "pty",
// "tcp:HOST:PORT", "exec:COMMAND" or "none" (nullptr, also for an empty setting). An unknown
// setting gives nullptr and an error text.
std::unique_ptr<Backend> MakeBackend(const std::string& setting, int com_port, std::string* error);

// What is wrong with the form of a port's setting (an unknown kind, a tcp: without HOST:PORT,
// an exec: without a command), or "" for a setting MakeBackend can try. The options refuse a
// bad one before the machine starts.
std::string BackendSettingError(const std::string& setting);

// Splits "HOST:PORT" (also "[v6]:PORT"); false when malformed.
bool SplitHostPort(const std::string& s, std::string* host, std::string* port);

// The slave path of a pty back end (empty for other kinds), for tests and the start message.
std::string PtyPath(const Backend* b);

}  // namespace platform
