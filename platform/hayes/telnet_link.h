// Links of the built-in modem over TCP: a raw byte stream (TcpLink) and a telnet session
// (TelnetLink: option negotiation through libtelnet, BINARY both ways, SUPPRESS-GO-AHEAD,
// IAC escaping both ways, no CR-NUL translation). Name look-up runs asynchronously
// (getaddrinfo_a) and connecting is non-blocking; Pump() drives both from the machine poll.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/hayes/phonebook.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

class TcpLink : public Link {
 public:
  TcpLink(std::string host, std::string port);
  ~TcpLink() override;
  State state() const override { return state_; }
  std::string error() const override { return error_; }
  int Fd() const override { return fd_; }
  bool WantsWrite() const override { return fd_ >= 0 && (connecting_ || !out_.empty()); }
  void Pump() override;
  uint64_t NextDeadline() const override;
  size_t Read(uint8_t* buf, size_t n) override;
  bool Write(const uint8_t* buf, size_t n) override;
  void Close() override;

 protected:
  // Bytes from the socket; a protocol layer overrides this to decode them.
  virtual void FromNet(const uint8_t* buf, size_t n) { in_.insert(in_.end(), buf, buf + n); }
  virtual void OnUp() {}
  void ToNet(const uint8_t* buf, size_t n) { out_.insert(out_.end(), buf, buf + n); }
  std::deque<uint8_t> in_;   // for the line
  std::deque<uint8_t> out_;  // for the socket
  static constexpr size_t kInLimit = 65536, kOutLimit = 16384;

 private:
  void StartResolve();
  void PollResolve();
  void TryNextAddress();
  void PollConnect();
  void Transfer();
  void Fail(State s, const std::string& why);
  std::string host_, port_;
  State state_ = State::Connecting;
  std::string error_;
  int fd_ = -1;
  bool connecting_ = false;
  bool resolving_ = false;
  bool started_ = false;
  gaicb req_{};
  addrinfo hints_{};
  addrinfo* list_ = nullptr;
  bool list_from_async_ = false;
  addrinfo* next_ = nullptr;
  bool any_refused_ = false;
};

// The telnet protocol machine alone, so it can be tested and fuzzed without a socket.
class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;
  void Start();                                 // our opening negotiation
  void FromNet(const uint8_t* buf, size_t n);   // socket bytes in
  void FromLine(const uint8_t* buf, size_t n);  // line bytes out (escaped)
  std::vector<uint8_t> TakeData();              // decoded data for the line
  std::vector<uint8_t> TakeToNet();             // bytes for the socket
  bool RemoteBinary() const { return remote_binary_; }
  bool LocalBinary() const { return local_binary_; }

 private:
  static void Handler(telnet_t* t, telnet_event_t* ev, void* user);
  telnet_t* t_ = nullptr;
  std::vector<uint8_t> data_, to_net_;
  bool remote_binary_ = false, local_binary_ = false;
};

class TelnetLink : public TcpLink {
 public:
  TelnetLink(std::string host, std::string port);
  bool Write(const uint8_t* buf, size_t n) override;

 protected:
  void FromNet(const uint8_t* buf, size_t n) override;
  void OnUp() override;

 private:
  void Flush();
  TelnetCodec codec_;
};

}  // namespace platform
