// The built-in Hayes-style modem: hardware behind a COM port's UART. In command state it
// takes AT command lines at whatever speed the UART runs (with echo, verbose or numeric
// results, S-registers, identification), dials numbers through the phonebook, and in the
// on-line state passes data between the line and the link, with the +++ escape and its guard
// time, DCD while a call is up, and the DTR behaviour of AT&D. Paced, it carries the call at
// its speed on machine time (1200/75 split speed included), and its own answers at the UART's.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/serial_backends.h"
#include "platform/hayes/paced_line.h"
#include "platform/hayes/phonebook.h"

namespace platform {

class HayesModem : public Backend {
 public:
  // Turns a dialled number (normalised) into a link; nullptr: nobody has that number.
  using Dialer = std::function<std::unique_ptr<Link>(const std::string& number, std::string* why)>;
  enum class State { Command, Dialling, Online, OnlineCommand };
  enum class Protocol { Auto, V21, V22, V22bis, V23 };

  HayesModem();
  ~HayesModem() override;
  void SetDialer(Dialer d) { dialer_ = std::move(d); }
  // Pacing of the line at the call speed (and of the modem's own answers at the UART speed).
  // Off, bytes pass as fast as the host allows.
  void SetPacing(bool on) { pace_ = on; }

  std::string Describe() const override { return "modem"; }
  int Fd() const override;
  bool WantsWrite() const override;
  void OnReady() override { Pump(); }
  uint64_t NextDeadline() const override;
  void Pump() override;
  bool Live() const override;
  bool Tx(uint8_t b) override;
  LineInputs Inputs() const override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetLineFormat(uint32_t bps, int data_bits, int parity, int stop_bits) override;
  uint32_t RxRate() const override;
  uint32_t TxRate() const override;

  State state() const { return state_; }
  bool Carrier() const { return carrier_; }
  uint8_t S(int n) const { return s_[n]; }
  uint32_t CallRxBps() const { return call_rx_; }
  uint32_t CallTxBps() const { return call_tx_; }
  const std::string& LastNumber() const { return last_number_; }

 private:
  enum Result {
    kOk = 0,
    kConnect = 1,
    kRing = 2,
    kNoCarrier = 3,
    kError = 4,
    kNoDialtone = 6,
    kBusy = 7,
    kNoAnswer = 8
  };
  void FactoryReset();
  void CommandByte(uint8_t c);
  void Execute(const std::string& line);
  void ResultCode(Result r);
  void ConnectResult();
  void Info(const std::string& text);
  void Emit(const std::string& s);
  void StartDial(const std::string& dial);
  void EndCall(bool say_no_carrier);
  void GoOnline();
  void PumpLink();
  // Moves bytes along both directions of the line up to now.
  void RunLines();
  uint64_t Now() const;
  uint64_t GuardMicros() const { return uint64_t(s_[12]) * 20000; }

  Dialer dialer_;
  bool pace_ = true;
  State state_ = State::Command;
  // command line assembly
  enum class Scan { WaitA, WaitT, Line } scan_ = Scan::WaitA;
  std::string cmd_, last_cmd_;
  bool cmd_overflow_ = false;
  // settings
  std::array<uint8_t, 32> s_{};
  bool echo_ = true, verbose_ = true, quiet_ = false;
  int x_level_ = 4, c_mode_ = 1, d_mode_ = 2;
  bool link_e_ = false;
  Protocol protocol_ = Protocol::Auto;
  bool pulse_ = false;
  // the UART side
  uint32_t dte_bps_ = 9600;
  bool dtr_ = false;
  // the call
  std::unique_ptr<Link> link_;
  bool carrier_ = false;
  std::string last_number_;
  uint64_t dial_done_at_ = 0;  // dialling (tones, pauses) finished
  uint64_t give_up_at_ = 0;    // NO ANSWER / NO CARRIER deadline
  Result fail_result_ = kNoAnswer;
  uint32_t call_rx_ = 0, call_tx_ = 0;
  bool stay_in_command_ = false;  // dial string ended in ';'
  // escape sequence
  uint64_t last_tx_at_ = 0;
  int plus_count_ = 0;
  uint64_t last_plus_at_ = 0;
  uint64_t escape_at_ = 0;  // guard after the third '+' ends here (0: none)
  // loss of carrier after the bytes still queued for the PC
  bool drop_pending_ = false;
  bool link_drained_ = false;  // the link has gone away and nothing of it is left to read
  // The two directions. Toward the PC: the modem's own answers (at the UART speed), then in
  // the on-line state the link's bytes (at the call speed), taken from the link only as the
  // line carries them, so that a service's backlog stays with the service. Toward the
  // service: what the PC sent, buffered here while the call's slower speed carries it.
  std::deque<uint8_t> answers_;
  std::deque<uint8_t> to_line_;
  PacedLine down_, up_;
};

}  // namespace platform
