/*
 * Plays the modem end of a serial port: bytes the PC writes become AT commands or call data,
 * depending on the call state, and bytes for the PC are paced into the receive queue. A dial
 * string opens a link at once, but its outcome is held until the dialling time has run out on the
 * machine clock. Answers and call data share one line toward the PC, with answers going first.
 * Most steps only queue bytes or change state; RunLines must then move the bytes, and Pump must be
 * called by the time NextDeadline gives for calls, escapes and carrier loss to advance.
 */
#include "platform/hayes/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// Spaces are dropped before counting; a 41st character turns the whole line into ERROR.
constexpr size_t kMaxCommand = 40;  // characters after AT, as the modems of the time had
// At this limit the delivery step in RunLines refuses the byte, which waits on the line, so
// nothing more is read from the link.
constexpr size_t kRxLimit = 4096;   // bytes waiting for the PC before the line stops delivering
constexpr size_t kLineBuffer = 64;  // bytes from the PC the modem holds while the line is slower
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kUnknownNumberDelay = 5 * kSecond;  // ringing out, then NO CARRIER

const char* kDefaultIdent = "2400";  // a V.22bis modem that also does V.21, V.22 and V.23

// Returns nullptr with `why` untouched when the phonebook lacks the number; StartDial then lets it
// ring out to NO CARRIER.
std::unique_ptr<Link> DialThroughPhonebook(const std::string& number, std::string* why) {
  Phonebook book = LoadPhonebook();
  auto target = LookUpNumber(book, number);
  if (!target) return nullptr;
  return MakeLink(*target, why);
}

// Reads a decimal number at line[i]; absent digits give 0.
int Number(const std::string& line, size_t& i) {
  // Reading stops once the value reaches 1000, so it cannot overflow: "12345" gives 1234 and
  // leaves `i` on the 5, which the caller then meets as the next command. Range checks are left to
  // the callers.
  int v = 0;
  bool any = false;
  while (i < line.size() && std::isdigit(uint8_t(line[i])) && v < 1000) {
    v = v * 10 + (line[i++] - '0');
    any = true;
  }
  return any ? v : 0;
}

}  // namespace

HayesModem::HayesModem() : dialer_(DialThroughPhonebook) {
  FactoryReset();
}

HayesModem::~HayesModem() {
  if (link_) link_->Close();
}

uint64_t HayesModem::Now() const {
  return NowMicros();
}

// Resets settings only. The call, the UART speed, the last number and the last command line stay,
// so callers that also want the line cleared run EndCall first.
void HayesModem::FactoryReset() {
  s_.fill(0);
  s_[0] = 0;    // rings before auto-answer (off)
  s_[2] = 43;   // escape character '+'
  s_[3] = 13;   // carriage return
  s_[4] = 10;   // line feed
  s_[5] = 8;    // backspace
  s_[6] = 2;    // wait for dial tone, s
  s_[7] = 50;   // wait for carrier, s
  s_[8] = 2;    // comma pause, s
  s_[9] = 6;    // carrier detect response, 1/10 s
  s_[10] = 14;  // lost carrier delay, 1/10 s
  s_[11] = 95;  // tone duration, ms
  s_[12] = 50;  // escape guard time, 1/50 s
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  x_level_ = 4;
  c_mode_ = 1;
  d_mode_ = 2;
  link_e_ = false;
  protocol_ = Protocol::Auto;
  pulse_ = false;
}

// --- the UART side -------------------------------------------------------------------------

LineInputs HayesModem::Inputs() const {
  LineInputs in;
  in.cts = true;
  in.dsr = true;
  // AT&C0 holds DCD on for good; otherwise it follows the carrier, which stays up during an escape
  // to command state.
  in.dcd = c_mode_ == 0 ? true : carrier_;
  return in;
}

void HayesModem::SetLineFormat(uint32_t bps, int, int, int) {
  // A zero speed keeps the previous one, since this value paces the answers and picks the call
  // speed in Protocol::Auto.
  if (bps) dte_bps_ = bps;
}

void HayesModem::SetOutputs(bool dtr, bool rts) {
  // Only a drop from on to off counts; repeated calls with DTR low do nothing.
  bool fell = dtr_ && !dtr;
  dtr_ = dtr;
  if (!fell) return;
  switch (d_mode_) {
    case 1:
      // AT&D1 leaves the call up: ATO can take it on line again.
      if (state_ == State::Online) {
        state_ = State::OnlineCommand;
        ResultCode(kOk);
      }
      break;
    case 2:
      if (state_ != State::Command) EndCall(true);
      break;
    case 3:
      // The call ends before the reset so that NO CARRIER still obeys the user's Q, V and X
      // settings. The reset also puts AT&D back to 2, which governs the next drop of DTR.
      if (state_ != State::Command) EndCall(true);
      FactoryReset();
      break;
    default:
      break;
  }
  RunLines();
}

// The modem paces what it hands the UART itself (RunLines); the UART's own hop toward the
// modem runs at the UART speed.
uint32_t HayesModem::RxRate() const {
  return 0;
}

uint32_t HayesModem::TxRate() const {
  return pace_ ? dte_bps_ : 0;
}

// False means the byte was not taken and has to be offered again; this happens only on line, with
// the 64-byte buffer full.
bool HayesModem::Tx(uint8_t b) {
  uint64_t now = Now();
  switch (state_) {
    case State::Dialling:
      // Any character from the terminal abandons the call.
      EndCall(true);
      RunLines();
      return true;
    case State::Online: {
      if (to_line_.size() >= kLineBuffer) return false;
      to_line_.push_back(b);
      uint8_t esc = s_[2];
      // The first escape character needs a full guard time of silence before it, and each later
      // one must come within a guard time of the one before. With S12=50 the guard is 50 * 20000
      // us, one second. A fourth '+', or any other byte during the closing guard, cancels the
      // escape. The characters were already queued above, so the service receives them too. An S2
      // of 128 or more turns the escape off.
      if (esc < 128 && b == esc &&
          (plus_count_ == 0 ? now - last_tx_at_ >= GuardMicros() || last_tx_at_ == 0
                            : now - last_plus_at_ < GuardMicros()) &&
          plus_count_ < 3) {
        ++plus_count_;
        last_plus_at_ = now;
        escape_at_ = plus_count_ == 3 ? now + GuardMicros() : 0;
      } else {
        plus_count_ = 0;
        escape_at_ = 0;
      }
      last_tx_at_ = now;
      RunLines();
      return true;
    }
    case State::Command:
    case State::OnlineCommand:
      CommandByte(b);
      RunLines();
      return true;
  }
  return true;
}

// --- command state -------------------------------------------------------------------------

void HayesModem::Emit(const std::string& s) {
  // Only queues the text; it starts toward the PC at the next RunLines.
  for (char c : s) answers_.push_back(uint8_t(c));
}

void HayesModem::ResultCode(Result r) {
  if (quiet_) return;
  // X0 folds all three call failures into NO CARRIER, X1 folds BUSY and NO DIALTONE, X2 only BUSY,
  // and X3 and X4 report each as it is.
  if (x_level_ == 0 && (r == kBusy || r == kNoAnswer || r == kNoDialtone)) r = kNoCarrier;
  if (x_level_ < 3 && r == kBusy) r = kNoCarrier;
  if (x_level_ < 2 && r == kNoDialtone) r = kNoCarrier;
  // Indexed by the Result value, so the unused code 5 keeps an empty place.
  static const char* texts[] = {"OK", "CONNECT",     "RING", "NO CARRIER", "ERROR",
                                "",   "NO DIALTONE", "BUSY", "NO ANSWER"};
  std::string cr(1, char(s_[3])), lf(1, char(s_[4]));
  if (verbose_)
    Emit(cr + lf + texts[r] + cr + lf);
  else
    Emit(std::to_string(int(r)) + cr);
}

void HayesModem::ConnectResult() {
  if (quiet_) return;
  std::string cr(1, char(s_[3])), lf(1, char(s_[4]));
  std::string speed;
  int code = 1;
  if (x_level_ > 0) {
    // The split speed is tested before plain 1200, which would match it too. A 300 bps call, or
    // X0, gets a bare CONNECT with code 1.
    if (call_rx_ == 1200 && call_tx_ == 75) {
      speed = "1200/75";
      code = 22;
    } else if (call_rx_ == 2400) {
      speed = "2400";
      code = 10;
    } else if (call_rx_ == 1200) {
      speed = "1200";
      code = 5;
    }
  }
  if (verbose_)
    Emit(cr + lf + "CONNECT" + (speed.empty() ? "" : " " + speed) + cr + lf);
  else
    Emit(std::to_string(code) + cr);
}

// Requested information is sent even under Q1 and takes the same form under V0, unlike result
// codes.
void HayesModem::Info(const std::string& text) {
  std::string cr(1, char(s_[3])), lf(1, char(s_[4]));
  Emit(cr + lf + text + cr + lf);
}

void HayesModem::CommandByte(uint8_t b) {
  // Dropping the top bit lets a terminal that sends seven bits with parity be understood.
  uint8_t c = b & 0x7F;
  // Echo comes before parsing, so the line that carries E0 is itself still echoed, its carriage
  // return included.
  if (echo_) answers_.push_back(c);
  switch (scan_) {
    case Scan::WaitA:
      if (c == 'A' || c == 'a') scan_ = Scan::WaitT;
      break;
    case Scan::WaitT:
      if (c == 'T' || c == 't') {
        scan_ = Scan::Line;
        cmd_.clear();
        cmd_overflow_ = false;
      } else if (c == '/') {
        // A/ repeats the last line as soon as the slash arrives, with no carriage return.
        scan_ = Scan::WaitA;
        Execute(last_cmd_);
      } else if (c != 'A' && c != 'a') {
        scan_ = Scan::WaitA;
      }
      break;
    case Scan::Line:
      if (c == s_[3]) {
        scan_ = Scan::WaitA;
        if (cmd_overflow_) {
          ResultCode(kError);
        } else {
          // Stored before it runs, so A/ also repeats a line that ended in ERROR; an overlong line
          // leaves the earlier one in place.
          last_cmd_ = cmd_;
          Execute(cmd_);
        }
      } else if (c == s_[5] || c == 0x7F) {
        if (!cmd_.empty())
          cmd_.pop_back();
        else
          scan_ = Scan::WaitA;  // backed over the T
      } else if (c >= 32) {
        if (c == ' ') break;  // spaces are ignored anywhere in a command line
        // The overflow mark lasts until the next AT: backspacing does not clear it.
        if (cmd_.size() >= kMaxCommand)
          cmd_overflow_ = true;
        else
          cmd_.push_back(char(c));
      }
      break;
  }
}

// Runs the commands from left to right and stops at the first bad one, keeping what was already
// set: "E0X9" turns echo off, then answers ERROR because 9 is above 4. A, D, O and Z end the line
// with their own result, so they return before the final OK.
void HayesModem::Execute(const std::string& raw) {
  std::string line;
  for (char ch : raw) line.push_back(char(std::toupper(uint8_t(ch))));
  size_t i = 0;
  auto error = [this] { ResultCode(kError); };
  while (i < line.size()) {
    char c = line[i++];
    switch (c) {
      case 'A':  // answer: nobody is calling
        ResultCode(kNoCarrier);
        return;
      case 'B': {
        int v = Number(line, i);
        if (v > 15) return error();
        if (v == 1)
          protocol_ = Protocol::V23;
        else if (v == 4)
          protocol_ = Protocol::V21;
        else if (v == 8)
          protocol_ = Protocol::V22;
        else if (v == 0)
          protocol_ = Protocol::Auto;
        break;
      }
      case 'D':
        if (state_ == State::OnlineCommand) return error();  // a call is already up
        // The whole remainder is the dial string, so no command can follow D on a line.
        StartDial(line.substr(i));
        return;
      case 'E': {
        int v = Number(line, i);
        if (v > 1) return error();
        echo_ = v == 1;
        break;
      }
      case 'H': {
        int v = Number(line, i);
        if (v > 1) return error();
        // No NO CARRIER here: the OK at the end of the line reports the hang-up. H1 is accepted
        // and changes nothing.
        if (v == 0 && state_ == State::OnlineCommand) EndCall(false);
        break;
      }
      case 'I': {
        int v = Number(line, i);
        switch (v) {
          case 0:
            Info("2400");
            break;
          case 1:
            Info("255");
            break;
          case 2:
            break;  // ROM test passed: just the OK below
          case 3: {
            const std::string& s = Options().modem_ati3;
            Info(s.empty() ? kDefaultIdent : s);
            break;
          }
          default:
            return error();
        }
        break;
      }
      case 'L':
      case 'M': {
        // L, M, N and Y are accepted without effect, but their digit must be consumed or it would
        // be read as a command.
        if (Number(line, i) > 3) return error();
        break;
      }
      case 'N':
      case 'Y': {
        if (Number(line, i) > 1) return error();
        break;
      }
      case 'O': {
        int v = Number(line, i);
        if (v > 1) return error();
        if (state_ != State::OnlineCommand) {
          ResultCode(kNoCarrier);
          return;
        }
        GoOnline();
        return;
      }
      case 'P':
        // P and T set the default for later calls; a P or T inside a dial string holds for that
        // call only.
        pulse_ = true;
        break;
      case 'T':
        pulse_ = false;
        break;
      case 'Q': {
        int v = Number(line, i);
        if (v > 1) return error();
        quiet_ = v == 1;
        break;
      }
      case 'S': {
        int n = Number(line, i);
        if (n >= int(s_.size())) return error();
        if (i < line.size() && line[i] == '=') {
          ++i;
          int v = Number(line, i);
          if (v > 255) return error();
          // Incoming characters are compared after losing their top bit, so S3=141 is stored as
          // 13; left at 141 it would never match and no line could end.
          if (n == 3 || n == 4 || n == 5) v &= 0x7F;
          s_[n] = uint8_t(v);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          char buf[8];
          std::snprintf(buf, sizeof buf, "%03d", s_[n]);
          Info(buf);
        } else {
          return error();
        }
        break;
      }
      case 'V': {
        int v = Number(line, i);
        if (v == 0 || v == 1) {
          verbose_ = v == 1;
        } else if (v == 21) {
          protocol_ = Protocol::V21;
        } else if (v == 22) {
          protocol_ = Protocol::V22;
          // The B has to be consumed here. Left in the line it would run as a B command with no
          // digits, which means B0 and would put the protocol back to Auto.
          if (i < line.size() && line[i] == 'B') {
            ++i;
            protocol_ = Protocol::V22bis;
          }
        } else if (v == 23) {
          protocol_ = Protocol::V23;
        } else {
          return error();
        }
        break;
      }
      case 'X': {
        int v = Number(line, i);
        if (v > 4) return error();
        x_level_ = v;
        break;
      }
      case 'Z': {
        Number(line, i);
        if (state_ != State::Command) EndCall(false);
        // Reset before the OK, so that the answer comes out in words even after Q1 or V0.
        FactoryReset();
        ResultCode(kOk);
        return;  // the rest of the line is not read
      }
      case '&': {
        if (i >= line.size()) return error();
        char a = line[i++];
        int v = Number(line, i);
        switch (a) {
          case 'C':
            if (v > 1) return error();
            c_mode_ = v;
            break;
          case 'D':
            if (v > 3) return error();
            d_mode_ = v;
            break;
          case 'E':
            if (v > 1) return error();
            link_e_ = v == 1;
            break;
          case 'F':
            // Unlike Z, this lets the rest of the line run on top of the factory settings.
            if (state_ != State::Command) EndCall(false);
            FactoryReset();
            break;
          case 'W':
          case 'Y':
            if (v > 1) return error();
            break;
          case 'K':
          case 'Q':
          case 'S':
            if (v > 9) return error();
            break;
          default:
            return error();
        }
        break;
      }
      default:
        return error();
    }
  }
  ResultCode(kOk);
}

// --- calls ---------------------------------------------------------------------------------

void HayesModem::StartDial(const std::string& dial) {
  std::string number;
  // Any nonzero S6 costs one second, whatever its value; zero skips the wait.
  uint64_t t = uint64_t(s_[6] > 0 ? 1 : 0) * kSecond;  // dial tone
  bool pulse = pulse_;
  stay_in_command_ = false;
  std::string d = dial;
  // The stored dial string keeps its pauses and tone or pulse letters, so a redial takes the same
  // time again.
  if (!d.empty() && d[0] == 'L') d = last_number_;  // redial
  for (char c : d) {
    if (std::isdigit(uint8_t(c)) || c == '*' || c == '#' || (c >= 'A' && c <= 'D' && !pulse)) {
      number.push_back(c);
      // A pulsed digit takes 100 ms a pulse plus a 700 ms gap, and 0 is ten pulses: 1 takes 0.8 s,
      // 0 takes 1.7 s. A tone takes S11 twice, for sound and silence, with S11 counted as at least
      // 50: 95 gives 190 ms. Seven tones after the dial tone thus take 2.33 s.
      if (pulse && std::isdigit(uint8_t(c))) {
        int pulses = c == '0' ? 10 : c - '0';
        t += uint64_t(pulses) * 100000 + 700000;
      } else {
        t += uint64_t(std::max<int>(s_[11], 50)) * 2000;
      }
    } else if (c == 'P') {
      pulse = true;
    } else if (c == 'T') {
      pulse = false;
    } else if (c == ',') {
      t += uint64_t(s_[8]) * kSecond;
    } else if (c == 'W') {
      t += kSecond;
    } else if (c == '!') {
      t += kSecond / 2;
    } else if (c == ';') {
      stay_in_command_ = true;
      break;
    }
    // '@', 'R', 'S', '-', '(', ')', '.' and the like change nothing here
  }
  if (d.empty() || (!d.empty() && d[0] != 'L')) last_number_ = d.empty() ? last_number_ : d;
  uint64_t now = Now();
  // A string ending in ';' answers OK at once and opens no link, but is already kept for
  // redialling.
  if (stay_in_command_) {
    ResultCode(kOk);
    return;
  }
  switch (protocol_) {
    case Protocol::V21:
      call_rx_ = call_tx_ = 300;
      break;
    case Protocol::V22:
      call_rx_ = call_tx_ = 1200;
      break;
    case Protocol::V22bis:
      call_rx_ = call_tx_ = 2400;
      break;
    case Protocol::V23:
      call_rx_ = 1200;
      call_tx_ = 75;
      break;
    case Protocol::Auto:
      // Auto follows the UART speed: 9600 gives a 2400 call, 1200 gives 1200, and anything below
      // gives 300.
      call_rx_ = call_tx_ = dte_bps_ >= 2400 ? 2400 : dte_bps_ >= 1200 ? 1200 : 300;
      break;
  }
  state_ = State::Dialling;
  dial_done_at_ = now + t;
  std::string norm = NormaliseNumber(number);
  std::string why;
  // The link starts connecting now, while the tones are still being timed; Pump looks at the
  // outcome only from dial_done_at_ on.
  link_ = norm.empty() ? nullptr : dialer_(norm, &why);
  if (link_) {
    give_up_at_ = dial_done_at_ + uint64_t(s_[7]) * kSecond;
    fail_result_ = kNoAnswer;
  } else {
    give_up_at_ = dial_done_at_ + kUnknownNumberDelay;
    fail_result_ = kNoCarrier;
  }
}

// Bytes not yet sent to the service are lost, but queued answers stay and still reach the PC.
// Callers pass false when they give a result of their own.
void HayesModem::EndCall(bool say_no_carrier) {
  if (link_) {
    link_->Close();
    link_.reset();
  }
  // Noted before the state changes, so that ending a call that does not exist says nothing.
  bool had = state_ != State::Command;
  state_ = State::Command;
  carrier_ = false;
  drop_pending_ = false;
  link_drained_ = false;
  to_line_.clear();
  up_.Reset();
  plus_count_ = 0;
  escape_at_ = 0;
  scan_ = Scan::WaitA;
  if (say_no_carrier && had) ResultCode(kNoCarrier);
}

void HayesModem::GoOnline() {
  state_ = State::Online;
  plus_count_ = 0;
  escape_at_ = 0;
  // The guard time counts from here, so an escape typed right after CONNECT must also be preceded
  // by silence.
  last_tx_at_ = Now();
  ConnectResult();
}

int HayesModem::Fd() const {
  return link_ ? link_->Fd() : -1;
}
bool HayesModem::WantsWrite() const {
  return link_ && link_->WantsWrite();
}
bool HayesModem::Live() const {
  return link_ && link_->Live();
}

// The earliest time at which Pump has something to do; UINT64_MAX means that no timer is running.
uint64_t HayesModem::NextDeadline() const {
  uint64_t next = UINT64_MAX;
  if (state_ == State::Dialling) {
    next = std::min(next, give_up_at_);
    // While the link is still connecting, the end of dialling changes nothing, so only the give-up
    // time is a deadline.
    if (link_ && link_->state() != Link::State::Connecting) next = std::min(next, dial_done_at_);
  }
  if (escape_at_) next = std::min(next, escape_at_);
  if (link_) next = std::min(next, link_->NextDeadline());
  next = std::min({next, down_.NextDeadline(), up_.NextDeadline()});
  // Something waits to go on an idle line: the next pump puts it there.
  if ((!down_.Busy() && !answers_.empty()) || (!up_.Busy() && !to_line_.empty() && link_))
    next = std::min(next, Now());
  return next;
}

void HayesModem::PumpLink() {
  if (!link_) return;
  link_->Pump();
  if ((state_ == State::Online || state_ == State::OnlineCommand) && !drop_pending_ &&
      link_->state() != Link::State::Up) {
    // What the remote sent before it went away is still delivered; the carrier drops after it.
    drop_pending_ = true;
  }
}

void HayesModem::RunLines() {
  uint64_t now = Now();
  // Toward the service: the call's transmit speed.
  up_.Run(
      now,
      [this]() -> std::optional<PacedLine::Byte> {
        // On-line command state is let through on purpose: what the PC sent before the escape
        // still goes out.
        if (to_line_.empty() || !link_ || state_ == State::Command || state_ == State::Dialling)
          return std::nullopt;
        uint8_t b = to_line_.front();
        to_line_.pop_front();
        return PacedLine::Byte{b, pace_ ? call_tx_ : 0};
      },
      [this](uint8_t b) { return !link_ || link_->Write(&b, 1); });
  // Toward the PC: the modem's answers at the UART speed, the call's bytes at its receive
  // speed (no faster than the UART takes them).
  down_.Run(
      now,
      [this]() -> std::optional<PacedLine::Byte> {
        // Answers come first, so CONNECT, queued on going on line, precedes the service's first
        // byte.
        if (!answers_.empty()) {
          uint8_t b = answers_.front();
          answers_.pop_front();
          return PacedLine::Byte{b, pace_ ? dte_bps_ : 0};
        }
        // After an escape the service's bytes stay in the link until ATO.
        if (state_ != State::Online || !link_) return std::nullopt;
        uint8_t b;
        if (link_->Read(&b, 1) == 0) {
          // Pump waits for this mark before it drops the carrier on line, so the last bytes sent
          // are not cut off.
          if (drop_pending_) link_drained_ = true;
          return std::nullopt;
        }
        // A 2400 call on a UART set to 1200 arrives at 1200.
        return PacedLine::Byte{b, pace_ ? std::min(call_rx_, dte_bps_) : 0};
      },
      [this](uint8_t b) {
        if (rx_.size() >= kRxLimit) return false;
        rx_.push_back(b);
        return true;
      });
}

// The link is pumped first so that the state checks see its latest condition; the RunLines at the
// end starts the results those checks queue.
void HayesModem::Pump() {
  uint64_t now = Now();
  PumpLink();
  RunLines();
  switch (state_) {
    case State::Dialling: {
      // An unknown number has no link and counts as still connecting, so only the give-up time can
      // end it.
      Link::State st = link_ ? link_->state() : Link::State::Connecting;
      // A service that answered and already hung up while the number was still being dialled
      // is connected all the same: what it sent is delivered, then the carrier drops.
      if (now >= dial_done_at_ && link_ && (st == Link::State::Up || st == Link::State::Closed)) {
        carrier_ = true;
        GoOnline();
        // The first PumpLink ran while dialling and could not note a hang-up; this one, now on
        // line, does.
        PumpLink();
        RunLines();
      } else if (now >= dial_done_at_ && link_ && st == Link::State::Refused) {
        link_.reset();
        state_ = State::Command;
        ResultCode(kBusy);
      } else if (now >= dial_done_at_ && link_ && st == Link::State::Failed) {
        if (std::getenv("KOLVANE_MODEM_DEBUG"))
          std::fprintf(stderr, "kolvane: modem: call failed: %s\n", link_->error().c_str());
        link_.reset();
        state_ = State::Command;
        ResultCode(kNoCarrier);
      } else if (now >= give_up_at_) {
        if (link_) {
          link_->Close();
          link_.reset();
        }
        state_ = State::Command;
        ResultCode(fail_result_);
      }
      break;
    }
    case State::Online:
      // The guard after the third '+' passed in silence; the link stays open behind command state.
      if (escape_at_ && now >= escape_at_) {
        escape_at_ = 0;
        plus_count_ = 0;
        state_ = State::OnlineCommand;
        ResultCode(kOk);
      }
      [[fallthrough]];
    case State::OnlineCommand:
      // NO CARRIER waits until the line is idle, the answers are out and the PC has read
      // everything, so it cannot overtake data. On line the link must also be read empty; in
      // command state nothing reads it, so the remainder is dropped.
      if (drop_pending_ && (link_drained_ || state_ != State::Online) && !down_.Busy() &&
          answers_.empty() && rx_.empty()) {
        link_.reset();
        state_ = State::Command;
        carrier_ = false;
        drop_pending_ = false;
        link_drained_ = false;
        to_line_.clear();
        up_.Reset();
        scan_ = Scan::WaitA;
        ResultCode(kNoCarrier);
      }
      break;
    case State::Command:
      break;
  }
  RunLines();
}

}  // namespace platform
