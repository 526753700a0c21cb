/*
 * Connects an emulated COM port to something on the host: a serial device, a pseudo-terminal, a
 * TCP link or a spawned program, with the built-in modem created here too. MakeBackend checks the
 * setting's form, builds the matching object and returns it ready for use, or null. FdBackend
 * carries the shared work for descriptors: Transfer fills rx_ and drains tx_ without blocking, and
 * calls OnClosed when the other side is gone. The derived classes decide what a close means, how
 * the modem lines look and whether a rise of DTR starts the link again. Pump is the regular entry
 * that drives transfers and notices peers coming and going.
 */
#include "platform/com/serial_backends.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hayes/hayes_modem.h"
#include "platform/hayes/telnet_link.h"
#include "platform/machine/clock.h"
#include "platform/machine/host_io.h"
#include "platform/machine/machine.h"

namespace platform {

// Splits at the last colon, or after the closing bracket for IPv6: "[::1]:23" gives "::1" and
// "23". An unbracketed "::1:23" is refused because the host part still has a colon. On false the
// outputs may already have been written.
bool SplitHostPort(const std::string& s, std::string* host, std::string* port) {
  if (s.empty()) return false;
  if (s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    *port = s.substr(close + 2);
  } else {
    size_t colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    *host = s.substr(0, colon);
    *port = s.substr(colon + 1);
    if (host->find(':') != std::string::npos) return false;
  }
  return !host->empty() && !port->empty();
}

// --- FdBackend ----------------------------------------------------------------------------

FdBackend::~FdBackend() {
  CloseFd();
}

// Unsent bytes are dropped with the descriptor, but rx_ is left alone so that what had already
// arrived can still be read.
void FdBackend::CloseFd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  tx_.clear();
}

void FdBackend::Transfer() {
  uint8_t buf[4096];
  // Reading stops at kRxLimit and the rest waits in the kernel, which in turn holds back the
  // sender. The size passed to each read keeps rx_ from going over the limit.
  while (fd_ >= 0 && rx_.size() < kRxLimit) {
    ssize_t n = is_socket_ ? ::recv(fd_, buf, std::min(sizeof buf, kRxLimit - rx_.size()), 0)
                           : ::read(fd_, buf, std::min(sizeof buf, kRxLimit - rx_.size()));
    if (n > 0) {
      rx_.insert(rx_.end(), buf, buf + n);
      continue;
    }
    // Zero is end of file; errno counts when the call failed. "Nothing now" and an interrupted
    // call just end the loop until the next transfer, and other errors are a close.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) OnClosed();
    break;
  }
  // OnClosed must leave fd_ at -1: that is what skips this loop after the read side found the link
  // gone.
  while (fd_ >= 0 && !tx_.empty()) {
    size_t k = 0;
    for (auto it = tx_.begin(); it != tx_.end() && k < sizeof buf; ++it) buf[k++] = *it;
    // MSG_NOSIGNAL turns a write to a broken socket into an error return, where SIGPIPE could end
    // the whole process.
    ssize_t n = is_socket_ ? ::send(fd_, buf, k, MSG_NOSIGNAL) : ::write(fd_, buf, k);
    if (n > 0) {
      // The kernel may take fewer bytes than offered; exactly those are removed and the rest is
      // offered again in order.
      tx_.erase(tx_.begin(), tx_.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    OnClosed();
    break;
  }
}

void FdBackend::OnReady() {
  Transfer();
}
void FdBackend::Pump() {
  Transfer();
}

bool FdBackend::Tx(uint8_t b) {
  if (fd_ < 0) return true;  // no one listening: the byte goes nowhere, as on an open line
  // A full buffer gets one attempt to drain. False then tells ComPort::ServiceTx to keep the byte
  // in its own queue and retry.
  if (tx_.size() >= kTxLimit) {
    Transfer();
    if (tx_.size() >= kTxLimit) return false;
  }
  tx_.push_back(b);
  Transfer();
  return true;
}

namespace {

// Pacing is off unless the setting is exactly "on" or "1". Each back end reads it once, when it is
// constructed.
bool PaceLinks() {
  auto it = Options().extra.find("pace_links");
  return it != Options().extra.end() && (it->second == "on" || it->second == "1");
}

void SetRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  // CLOCAL makes the terminal ignore the carrier line, so losing carrier does not hang it up;
  // CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;  // the program on the other side blocks as usual; ours is non-blocking
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// B0 stands for a speed not in the list. Callers must test for it, because setting B0 on a real
// line means hang up.
speed_t SpeedConstant(uint32_t bps) {
  switch (bps) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

// --- tty:/dev/NAME -------------------------------------------------------------------------

class TtyBackend : public FdBackend {
 public:
  explicit TtyBackend(std::string path) : path_(std::move(path)) {}
  bool Open(std::string* error) {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
    // becoming our controlling terminal.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *error = "cannot open " + path_ + ": " + std::strerror(errno);
      return false;
    }
    if (!isatty(fd_)) {
      *error = path_ + " is not a terminal device";
      CloseFd();
      return false;
    }
    SetRaw(fd_);
    int bits = 0;
    // A device that cannot report modem lines is remembered here; ReadLines then shows fixed
    // levels and SetOutputs does nothing.
    has_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
    ReadLines();
    return true;
  }
  std::string Describe() const override { return "tty:" + path_; }
  // The lines are polled on each pump, after the transfer. If the transfer closed the device,
  // ReadLines returns at once and the cleared lines stay down.
  void Pump() override {
    FdBackend::Pump();
    ReadLines();
  }
  LineInputs Inputs() const override { return in_; }
  void SetOutputs(bool dtr, bool rts) override {
    if (fd_ < 0 || !has_lines_) return;
    // Reads the current bits and changes DTR and RTS alone, since TIOCMSET writes the whole set.
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return;
    bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    ioctl(fd_, TIOCMSET, &bits);
  }
  void SetLineFormat(uint32_t bps, int data_bits, int parity, int stop_bits) override {
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    // An unlisted speed leaves the device at its present one, while the data bits, parity and stop
    // bits are still applied.
    speed_t sp = SpeedConstant(bps);
    if (sp != B0) {
      cfsetispeed(&t, sp);
      cfsetospeed(&t, sp);
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    t.c_cflag |= data_bits == 5 ? CS5 : data_bits == 6 ? CS6 : data_bits == 7 ? CS7 : CS8;
    if (stop_bits == 2) t.c_cflag |= CSTOPB;
    // Codes 1 to 4 are odd, even, mark and space. With CMSPAR the parity bit is constant, and
    // PARODD then selects 1 (mark) instead of 0 (space). Other codes mean no parity.
    switch (parity) {
      case 1:
        t.c_cflag |= PARENB | PARODD;
        break;
      case 2:
        t.c_cflag |= PARENB;
        break;
      case 3:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
      case 4:
        t.c_cflag |= PARENB | CMSPAR;
        break;
      default:
        break;
    }
    tcsetattr(fd_, TCSANOW, &t);
  }

 protected:
  void OnClosed() override {
    CloseFd();
    in_ = {};
  }

 private:
  void ReadLines() {
    if (fd_ < 0) return;
    if (!has_lines_) {
      // A pseudo-terminal has no modem lines: the device is there, so the lines are up.
      in_ = {true, true, true, false};
      return;
    }
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return;
    in_.dcd = bits & TIOCM_CAR;
    in_.cts = bits & TIOCM_CTS;
    in_.dsr = bits & TIOCM_DSR;
    in_.ri = bits & TIOCM_RNG;
  }
  std::string path_;
  bool has_lines_ = false;
  LineInputs in_;
};

// --- pty -----------------------------------------------------------------------------------

class PtyBackend : public FdBackend {
 public:
  bool Open(std::string* error) {
    // The master lives in master_ for the object's whole life; fd_ borrows it while someone has
    // the other side open. After a failure below, the destructor closes it.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      *error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
      *error = "no pseudo-terminal name";
      return false;
    }
    path_ = name;
    SetRaw(master_);
    // Opening and closing the slave once makes the master report a hang-up until someone
    // else opens it; before the first open it would look connected.
    int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s >= 0) ::close(s);
    return true;
  }
  ~PtyBackend() override {
    // Without this the FdBackend destructor would close the same descriptor a second time.
    fd_ = -1;  // the master is ours to close
    if (master_ >= 0) ::close(master_);
  }
  std::string Describe() const override { return "pty:" + path_; }
  const std::string& path() const { return path_; }
  // The peer is checked first because reading a master whose slave side is closed fails, which
  // Transfer would take for a close.
  void Pump() override {
    CheckPeer();
    if (peer_) FdBackend::Pump();
  }
  void OnReady() override { Pump(); }
  uint64_t NextDeadline() const override {
    // While nobody has the slave open, this asks for a wake-up every 20 ms so that Pump can run
    // CheckPeer.
    return peer_ ? UINT64_MAX : NowMicros() + 20000;  // look for the other side now and then
  }
  bool Live() const override { return true; }
  LineInputs Inputs() const override { return {peer_, peer_, peer_, false}; }
  uint32_t RxRate() const override { return pace_ ? bps_ : 0; }
  uint32_t TxRate() const override { return pace_ ? bps_ : 0; }
  void SetLineFormat(uint32_t bps, int, int, int) override { bps_ = bps; }

 protected:
  // Does not call CloseFd as the other back ends do: the master must stay open for the next
  // program that opens the slave.
  void OnClosed() override {
    peer_ = false;
    fd_ = -1;
    tx_.clear();
  }

 private:
  void CheckPeer() {
    // POLLHUP is reported whether asked for or not, and it is set while the slave side is closed.
    // The zero timeout makes this a plain look, without waiting.
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 0);
    bool up = !(p.revents & POLLHUP);
    if (up != peer_) {
      peer_ = up;
      fd_ = up ? master_ : -1;
      // Bytes meant for the peer that left must not reach the next one.
      if (!up) tx_.clear();
    }
  }
  int master_ = -1;
  std::string path_;
  bool peer_ = false;
  bool pace_ = PaceLinks();
  uint32_t bps_ = 9600;
};

// --- tcp:HOST:PORT -------------------------------------------------------------------------

class TcpBackend : public Backend {
 public:
  TcpBackend(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {
    Connect();
  }
  std::string Describe() const override { return "tcp:" + host_ + ":" + port_; }
  int Fd() const override { return link_ ? link_->Fd() : -1; }
  bool WantsWrite() const override { return link_ && link_->WantsWrite(); }
  void OnReady() override { Pump(); }
  uint64_t NextDeadline() const override { return link_ ? link_->NextDeadline() : UINT64_MAX; }
  bool Live() const override { return link_ != nullptr; }
  void Pump() override {
    if (!link_) return;
    link_->Pump();
    uint8_t buf[4096];
    // The limit is tested before each read, so rx_ can pass it: 4095 bytes held plus a full read
    // of 4096 makes 8191.
    while (rx_.size() < 4096) {
      size_t n = link_->Read(buf, sizeof buf);
      if (!n) break;
      rx_.insert(rx_.end(), buf, buf + n);
    }
    // The state is looked at after reading, so bytes that arrived just before the hang-up are
    // already in rx_ when the link is dropped.
    auto st = link_->state();
    if (st != Link::State::Up && st != Link::State::Connecting) link_.reset();
  }
  bool Tx(uint8_t b) override { return link_ ? link_->Write(&b, 1) : true; }
  LineInputs Inputs() const override {
    bool up = link_ && link_->state() == Link::State::Up;
    // DCD follows the connection, but CTS and DSR stay up, so a program waiting for CTS can send
    // even without a link.
    return {up, true, true, false};
  }
  void SetOutputs(bool dtr, bool) override {
    // Raising DTR again calls the other end back after it hung up.
    if (dtr && !dtr_ && !link_) Connect();
    // Remembering the level makes the test above fire on a rise of DTR, not on each call with DTR
    // up.
    dtr_ = dtr;
  }
  uint32_t RxRate() const override { return pace_ ? bps_ : 0; }
  uint32_t TxRate() const override { return pace_ ? bps_ : 0; }
  void SetLineFormat(uint32_t bps, int, int, int) override { bps_ = bps; }

 private:
  void Connect() {
    link_ = std::make_unique<TcpLink>(host_, port_);
    link_->Pump();
  }
  std::string host_, port_;
  std::unique_ptr<TcpLink> link_;
  bool dtr_ = false;
  bool pace_ = PaceLinks();
  uint32_t bps_ = 9600;
};

// --- exec:COMMAND --------------------------------------------------------------------------

class ExecBackend : public FdBackend {
 public:
  explicit ExecBackend(std::string command) : command_(std::move(command)) {}
  ~ExecBackend() override { Stop(); }
  bool Start(std::string* error) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      *error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    // Made raw before the fork, so the program starts on a terminal that neither echoes nor
    // translates line ends.
    SetRaw(slave);
    pid_t pid = fork();
    if (pid < 0) {
      *error = std::string("cannot start the program: ") + std::strerror(errno);
      ::close(master);
      ::close(slave);
      return false;
    }
    if (pid == 0) {
      // A process must lead its own session before TIOCSCTTY can give it a controlling terminal,
      // so the order matters. Standard error is not redirected and still goes where ours goes.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      if (slave > 2) ::close(slave);
      ::close(master);
      // An ignored signal stays ignored across exec, so the default is restored for the new
      // program.
      signal(SIGPIPE, SIG_DFL);
      execl("/bin/sh", "sh", "-c", command_.c_str(), static_cast<char*>(nullptr));
      // Reached when exec failed. _exit skips the exit handlers and output buffers copied from the
      // parent, which would otherwise run or be written twice.
      _exit(127);
    }
    ::close(slave);
    // Set on our side after the fork: reads must not block the machine, and close-on-exec keeps
    // programs started later from holding this terminal open.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fd_ = master;
    pid_ = pid;
    return true;
  }
  std::string Describe() const override { return "exec:" + command_; }
  bool Live() const override { return pid_ > 0 || fd_ >= 0; }
  void Pump() override {
    FdBackend::Pump();
    Reap();
  }
  // The lines follow the process, not the descriptor: a program that closed its terminal but still
  // runs keeps them up until Reap collects it.
  LineInputs Inputs() const override {
    bool up = pid_ > 0;
    return {up, up, up, false};
  }
  void SetOutputs(bool dtr, bool) override {
    // Starts the program again on a rise of DTR, once the old process has been collected and its
    // terminal closed. A failed start is silent and leaves the lines down.
    if (dtr && !dtr_ && pid_ <= 0 && fd_ < 0) {
      std::string ignored;
      Start(&ignored);
    }
    dtr_ = dtr;
  }
  uint32_t RxRate() const override { return pace_ ? bps_ : 0; }
  uint32_t TxRate() const override { return pace_ ? bps_ : 0; }
  void SetLineFormat(uint32_t bps, int, int, int) override { bps_ = bps; }
  uint64_t NextDeadline() const override {
    // With the terminal closed and the process still running, no descriptor can signal its end, so
    // Reap is given a chance every 20 ms.
    return pid_ > 0 && fd_ < 0 ? NowMicros() + 20000 : UINT64_MAX;
  }

 protected:
  void OnClosed() override {
    // The program closed its end (or ended): what it wrote has been read.
    CloseFd();
  }

 private:
  void Reap() {
    if (pid_ <= 0) return;
    int status = 0;
    // WNOHANG returns 0 while the program runs, so this does not wait. A match also clears the
    // finished process from the system's table.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Take what it wrote last before the line goes down.
      Transfer();
      CloseFd();
    }
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Allows 100 waits of 10 ms, about one second, for a normal end before SIGKILL. The wait
      // after that may block, but it collects the process.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(10000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    CloseFd();
  }
  std::string command_;
  pid_t pid_ = -1;
  bool dtr_ = false;
  bool pace_ = PaceLinks();
  uint32_t bps_ = 9600;
};

}  // namespace

// Gives an empty string for null and for the other back end types; StartSerial uses that to decide
// whether there is a name to print.
std::string PtyPath(const Backend* b) {
  auto* p = dynamic_cast<const PtyBackend*>(b);
  return p ? p->path() : std::string();
}

// Checks the form alone and returns "" when it is acceptable. A missing device or unreachable host
// shows up later, when the back end is opened or connects.
std::string BackendSettingError(const std::string& setting) {
  if (setting.empty() || setting == "none" || setting == "modem" || setting == "pty") return "";
  if (setting.rfind("tty:", 0) == 0)
    return setting.size() > 4 ? "" : "tty: wants a device, for example tty:/dev/ttyUSB0";
  if (setting.rfind("tcp:", 0) == 0) {
    std::string host, port;
    return SplitHostPort(setting.substr(4), &host, &port)
               ? ""
               : "tcp: wants HOST:PORT, not " + PrintableText(setting.substr(4), 80);
  }
  if (setting.rfind("exec:", 0) == 0) return setting.size() > 5 ? "" : "exec: wants a command";
  return "unknown back end \"" + PrintableText(setting, 80) +
         "\" (modem, tty:/dev/NAME, pty, tcp:HOST:PORT, exec:COMMAND, none)";
}

// Null with an empty error means no port is wanted; null with a text means it failed. error must
// point to a string, as it is written in either case.
std::unique_ptr<Backend> MakeBackend(const std::string& setting, int, std::string* error) {
  *error = BackendSettingError(setting);
  if (!error->empty() || setting.empty() || setting == "none") return nullptr;
  if (setting == "modem") {
    auto m = std::make_unique<HayesModem>();
    m->SetPacing(Options().pace_line);
    return m;
  }
  if (setting.rfind("tty:", 0) == 0) {
    auto t = std::make_unique<TtyBackend>(setting.substr(4));
    if (!t->Open(error)) return nullptr;
    return t;
  }
  if (setting == "pty") {
    auto p = std::make_unique<PtyBackend>();
    if (!p->Open(error)) return nullptr;
    return p;
  }
  if (setting.rfind("tcp:", 0) == 0) {
    std::string host, port;
    // The result can be ignored because BackendSettingError has already accepted this same text.
    SplitHostPort(setting.substr(4), &host, &port);
    return std::make_unique<TcpBackend>(host, port);
  }
  // The check at the top leaves exec: as the one form not handled yet, so the prefix is cut off
  // without another test.
  auto e = std::make_unique<ExecBackend>(setting.substr(5));
  if (!e->Start(error)) return nullptr;
  return e;
}

}  // namespace platform
