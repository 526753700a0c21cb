/*
 * Carries modem data over a non-blocking TCP socket, raw or through the telnet protocol. Pump
 * drives TcpLink from name look-up through connecting to Up, and from then on Transfer moves bytes
 * between the socket and the in_ and out_ buffers. TelnetLink hooks in at OnUp, FromNet and Write
 * and passes the bytes through TelnetCodec, which wraps libtelnet. The codec does not touch the
 * socket: it collects its output in two buffers, and Flush has to follow a call into it to move
 * them on.
 */
#include "platform/hayes/telnet_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

// libtelnet's header needs size_t declared first.
#include <libtelnet.h>

#include "platform/machine/clock.h"

namespace platform {

// --- TcpLink -------------------------------------------------------------------------------

TcpLink::TcpLink(std::string host, std::string port)
    : host_(std::move(host)), port_(std::move(port)) {}

TcpLink::~TcpLink() {
  Close();
}

void TcpLink::StartResolve() {
  hints_.ai_family = AF_UNSPEC;
  hints_.ai_socktype = SOCK_STREAM;
  // A literal address needs no look-up: resolve it at once, without blocking.
  addrinfo numeric = hints_;
  numeric.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  if (getaddrinfo(host_.c_str(), port_.c_str(), &numeric, &list_) == 0) {
    next_ = list_;
    TryNextAddress();
    return;
  }
  list_ = nullptr;
  // The request holds pointers, not copies, so host_, port_, hints_ and req_ must stay in place
  // until the look-up ends; Close waits for that.
  req_.ar_name = host_.c_str();
  req_.ar_service = port_.c_str();
  req_.ar_request = &hints_;
  gaicb* reqs[1] = {&req_};
  if (getaddrinfo_a(GAI_NOWAIT, reqs, 1, nullptr) != 0) {
    Fail(State::Failed, "name look-up could not start");
    return;
  }
  resolving_ = true;
}

void TcpLink::PollResolve() {
  int rc = gai_error(&req_);
  if (rc == EAI_INPROGRESS) return;
  resolving_ = false;
  if (rc != 0) {
    Fail(State::Failed, std::string("name look-up failed: ") + gai_strerror(rc));
    return;
  }
  // From here on list_ owns the result and resolving_ is false, so Close frees it once, through
  // list_.
  list_ = req_.ar_result;
  list_from_async_ = true;
  next_ = list_;
  TryNextAddress();
}

void TcpLink::TryNextAddress() {
  while (next_) {
    addrinfo* a = next_;
    // Stepping on before the attempt lets PollConnect call in again after a failure and continue
    // with the following address.
    next_ = next_->ai_next;
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) {
      fd_ = fd;
      connecting_ = false;
      state_ = State::Up;
      OnUp();
      return;
    }
    if (errno == EINPROGRESS) {
      fd_ = fd;
      connecting_ = true;
      return;
    }
    // One refusal decides the final state: if one address refuses and another cannot be reached,
    // the link ends as Refused, not Failed.
    if (errno == ECONNREFUSED) any_refused_ = true;
    ::close(fd);
  }
  if (any_refused_)
    Fail(State::Refused, "connection refused");
  else
    Fail(State::Failed, "no address could be reached");
}

void TcpLink::PollConnect() {
  // The socket turns writable when the attempt is over, whether it worked or not, and SO_ERROR
  // tells which. The zero timeout keeps Pump from blocking.
  pollfd p{fd_, POLLOUT, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err == 0) {
    connecting_ = false;
    state_ = State::Up;
    OnUp();
    return;
  }
  if (err == ECONNREFUSED) any_refused_ = true;
  ::close(fd_);
  fd_ = -1;
  connecting_ = false;
  TryNextAddress();
}

void TcpLink::Transfer() {
  uint8_t buf[4096];
  // Reading pauses once in_ reaches its limit; the rest waits in the kernel, where TCP flow
  // control slows the sender. in_ is not cleared when the connection ends, so Read can still hand
  // out what came before.
  while (fd_ >= 0 && in_.size() < kInLimit) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      FromNet(buf, size_t(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      ::close(fd_);
      fd_ = -1;
      state_ = State::Closed;
      out_.clear();
    }
    break;
  }
  while (fd_ >= 0 && !out_.empty()) {
    size_t k = 0;
    for (auto it = out_.begin(); it != out_.end() && k < sizeof buf; ++it) buf[k++] = *it;
    // MSG_NOSIGNAL turns a broken connection into an error here instead of a SIGPIPE, which by
    // default ends the process. send may take fewer than k bytes, so just those n leave out_.
    ssize_t n = ::send(fd_, buf, k, MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(out_.begin(), out_.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
    out_.clear();
  }
}

void TcpLink::Pump() {
  if (!started_) {
    started_ = true;  // not in the constructor: OnUp may be called and is virtual
    StartResolve();
  }
  // These are separate tests, not an else chain, so a literal address can get from the start to
  // its first transfer in one call.
  if (resolving_) PollResolve();
  if (connecting_) PollConnect();
  if (state_ == State::Up) Transfer();
}

uint64_t TcpLink::NextDeadline() const {
  // gai_error has no descriptor to wait on: look again soon.
  return resolving_ || !started_ ? NowMicros() + 5000 : UINT64_MAX;
}

size_t TcpLink::Read(uint8_t* buf, size_t n) {
  size_t k = std::min(n, in_.size());
  for (size_t i = 0; i < k; ++i) buf[i] = in_[i];
  in_.erase(in_.begin(), in_.begin() + k);
  return k;
}

bool TcpLink::Write(const uint8_t* buf, size_t n) {
  if (state_ != State::Up) return true;  // nobody to hear it
  // All or nothing: after one try to drain out_, a chunk that still does not fit is refused whole,
  // and the caller has to offer it again.
  if (out_.size() + n > kOutLimit) {
    Transfer();
    if (out_.size() + n > kOutLimit) return false;
  }
  ToNet(buf, n);
  Transfer();
  return true;
}

void TcpLink::Fail(State s, const std::string& why) {
  state_ = s;
  error_ = why;
}

void TcpLink::Close() {
  if (resolving_) {
    // The look-up cannot always be cancelled; wait for it so its buffers are not freed under it.
    if (gai_cancel(&req_) != EAI_CANCELED) {
      const gaicb* reqs[1] = {&req_};
      while (gai_error(&req_) == EAI_INPROGRESS) gai_suspend(reqs, 1, nullptr);
    }
    // PollResolve has not taken this result over, so list_ does not hold it and it has to be freed
    // here.
    if (gai_error(&req_) == 0 && req_.ar_result) freeaddrinfo(req_.ar_result);
    resolving_ = false;
  }
  if (list_) {
    freeaddrinfo(list_);
    list_ = nullptr;
  }
  next_ = nullptr;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  connecting_ = false;
  // Refused and Failed are kept, so the outcome of a failed call survives Close.
  if (state_ == State::Up || state_ == State::Connecting) state_ = State::Closed;
}

// --- TelnetCodec ---------------------------------------------------------------------------

namespace {
// Each entry gives the option, what this side agrees to do and what the remote may do. The remote
// may echo, this side does not; -1 ends the table.
const telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

TelnetCodec::TelnetCodec() {
  // libtelnet keeps `this` for its callbacks, so a codec must stay at one address while t_ lives.
  t_ = telnet_init(kTelopts, &TelnetCodec::Handler, 0, this);
}

TelnetCodec::~TelnetCodec() {
  if (t_) telnet_free(t_);
}

void TelnetCodec::Start() {
  telnet_negotiate(t_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(t_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(t_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(t_, TELNET_DO, TELNET_TELOPT_SGA);
}

// Called by libtelnet from within telnet_recv, telnet_send and telnet_negotiate. WILL and WONT
// tell what the remote sends, DO and DONT what it wants from this side, hence a binary flag for
// each direction.
void TelnetCodec::Handler(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetCodec*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->data_.insert(self->data_.end(), ev->data.buffer, ev->data.buffer + ev->data.size);
      break;
    case TELNET_EV_SEND:
      self->to_net_.insert(self->to_net_.end(), ev->data.buffer, ev->data.buffer + ev->data.size);
      break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->remote_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->remote_binary_ = false;
      break;
    case TELNET_EV_DO:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->local_binary_ = true;
      break;
    case TELNET_EV_DONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->local_binary_ = false;
      break;
    default:
      break;  // errors and warnings of a confused peer: carry on with the data
  }
}

void TelnetCodec::FromNet(const uint8_t* buf, size_t n) {
  telnet_recv(t_, reinterpret_cast<const char*>(buf), n);
}

// telnet_send doubles a data byte FFh, which the remote would otherwise read as the start of a
// command.
void TelnetCodec::FromLine(const uint8_t* buf, size_t n) {
  telnet_send(t_, reinterpret_cast<const char*>(buf), n);
}

// The exchange leaves the buffer empty, so no byte is delivered twice.
std::vector<uint8_t> TelnetCodec::TakeData() {
  return std::exchange(data_, {});
}
std::vector<uint8_t> TelnetCodec::TakeToNet() {
  return std::exchange(to_net_, {});
}

// --- TelnetLink ----------------------------------------------------------------------------

TelnetLink::TelnetLink(std::string host, std::string port)
    : TcpLink(std::move(host), std::move(port)) {}

void TelnetLink::Flush() {
  auto net = codec_.TakeToNet();
  if (!net.empty()) ToNet(net.data(), net.size());
  auto data = codec_.TakeData();
  in_.insert(in_.end(), data.begin(), data.end());
}

void TelnetLink::OnUp() {
  codec_.Start();
  Flush();
}

void TelnetLink::FromNet(const uint8_t* buf, size_t n) {
  // Input without any data may still need an answer, since libtelnet replies to option requests;
  // Flush passes that reply on.
  codec_.FromNet(buf, n);
  Flush();
}

bool TelnetLink::Write(const uint8_t* buf, size_t n) {
  if (state() != State::Up) return true;
  // Room is asked for 2 * n because each byte may be an FFh that gets doubled: 100 bytes need 200
  // free. The test has to come before FromLine, as bytes given to the codec cannot be taken back.
  if (out_.size() + 2 * n > kOutLimit) {
    Pump();
    if (out_.size() + 2 * n > kOutLimit) return false;
  }
  codec_.FromLine(buf, n);
  Flush();
  Pump();
  return true;
}

}  // namespace platform
