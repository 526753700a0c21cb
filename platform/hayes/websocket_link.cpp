/*
 * Carries a modem line over a WebSocket, plain or TLS, with asynchronous operations that are
 * polled. Link handlers run inside ioc_.poll(), called from Pump(), Write() and Close(), so a
 * connection advances only while its owner keeps pumping, and the queues need no lock. Look-up,
 * connect, TLS where used and the WebSocket handshake each start the next step from their handler,
 * until the link is Up or Fail() records the end. From then on one chain of reads fills in_ and
 * one chain of writes drains out_. The factory parses the address and picks the stream type, while
 * the fuzz entry drives Beast over in-memory streams.
 */
#include "platform/hayes/websocket_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <deque>

namespace platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Checked only before a read starts, so one message may overshoot it: with 65535 bytes queued, a
// message of the full 1 MiB is still taken, leaving 1114111.
constexpr size_t kInLimit = 65536;
constexpr size_t kChunk = 4096;

// The error_code overload reports a host name through ec instead of throwing.
bool IsIpLiteral(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// One connection; Stream is websocket::stream<beast::tcp_stream> or the same over TLS.
template <class Stream>
class WsLink : public Link {
 public:
  // Starts the look-up at once, but its handler cannot run before the first poll. The handlers
  // capture this, so the object must stay at one address while operations are pending.
  WsLink(WebSocketUrl url, const WebSocketOptions& opts)
      : url_(std::move(url)), ctx_(ssl::context::tls_client), resolver_(ioc_) {
    if constexpr (kSecure) {
      ctx_.set_default_verify_paths();
      if (!opts.ca_file.empty()) {
        boost::system::error_code ec;
        ctx_.load_verify_file(opts.ca_file, ec);
      }
      // Must come before the stream is built: a new TLS session takes its verify mode from the
      // context when it is created.
      ctx_.set_verify_mode(opts.insecure ? ssl::verify_none : ssl::verify_peer);
      ws_ = std::make_unique<Stream>(ioc_, ctx_);
      // verify_peer alone checks the certificate chain; this callback also requires the
      // certificate to match the host from the URL.
      if (!opts.insecure)
        ws_->next_layer().set_verify_callback(ssl::host_name_verification(url_.host));
    } else {
      ws_ = std::make_unique<Stream>(ioc_);
    }
    ws_->binary(true);
    // A message over 1 MiB makes the read fail, which closes the link.
    ws_->read_message_max(1 << 20);
    resolver_.async_resolve(url_.host, url_.port,
                            [this](beast::error_code ec, tcp::resolver::results_type r) {
                              OnResolve(ec, std::move(r));
                            });
  }
  ~WsLink() override { Close(); }

  State state() const override { return state_; }
  std::string error() const override { return error_; }
  // There is no descriptor during the look-up, because the socket opens only when connecting
  // begins.
  int Fd() const override {
    auto& sock = beast::get_lowest_layer(*ws_).socket();
    return sock.is_open() ? int(sock.native_handle()) : -1;
  }
  bool WantsWrite() const override { return state_ == State::Connecting && Fd() >= 0; }
  uint64_t NextDeadline() const override {
    // Look-up (on Asio's resolver thread, with no descriptor for us) and the handshakes take
    // real time: while they run, let machine time pass in small steps so that a simulated
    // clock does not run out the modem's wait before the network has had its chance.
    return state_ == State::Connecting ? NowMicrosFn() + 1000 : UINT64_MAX;
  }
  void Pump() override {
    // A poll that runs out of work leaves the context stopped, and a stopped context runs no
    // handlers until it is restarted.
    if (ioc_.stopped()) ioc_.restart();
    ioc_.poll();
    // Read() does not restart reading after it drains a full in_, so this call resumes it. The
    // second poll lets operations started here finish in the same pass when they can.
    StartRead();
    StartWrite();
    ioc_.poll();
  }
  // Does not look at the state, so bytes received before the link closed can still be fetched.
  size_t Read(uint8_t* buf, size_t n) override {
    size_t k = std::min(n, in_.size());
    std::copy_n(in_.begin(), k, buf);
    in_.erase(in_.begin(), in_.begin() + long(k));
    return k;
  }
  // Outside Up the bytes are dropped yet reported as taken. While Up, a write is queued whole or
  // refused whole: with 16000 bytes waiting, 384 more fit the 16384 limit and 385 do not. The
  // chunk already in wbuf_ is not counted.
  bool Write(const uint8_t* buf, size_t n) override {
    if (state_ != State::Up) return true;
    if (out_.size() + n > 4 * kChunk) return false;
    out_.insert(out_.end(), buf, buf + n);
    StartWrite();
    ioc_.poll();
    return true;
  }
  void Close() override {
    if (closed_) return;
    // Set before anything is cancelled, so that the aborted handlers return early instead of
    // recording an error or starting another step.
    closed_ = true;
    resolver_.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(*ws_).socket().close(ec);
    if (ioc_.stopped()) ioc_.restart();
    ioc_.poll();  // let the aborted handlers run while we still exist
    // Refused and Failed are kept, so the reason for a failed call survives closing.
    if (state_ == State::Up || state_ == State::Connecting) state_ = State::Closed;
  }

 private:
  // Any stream type other than the plain one counts as TLS.
  static constexpr bool kSecure = !std::is_same_v<Stream, websocket::stream<beast::tcp_stream>>;
  static uint64_t NowMicrosFn();

  // The first ending wins: once the link has left Connecting and Up, later errors change neither
  // the state nor the text.
  void Fail(beast::error_code ec, State s) {
    if (state_ != State::Connecting && state_ != State::Up) return;
    error_ = ec.message();
    state_ = s;
  }

  void OnResolve(beast::error_code ec, tcp::resolver::results_type r) {
    if (closed_) return;
    if (ec) return Fail(ec, State::Failed);
    // Given the whole result list, the connect tries the addresses in turn until one accepts.
    beast::get_lowest_layer(*ws_).async_connect(
        r, [this](beast::error_code e, const tcp::endpoint&) { OnConnect(e); });
  }

  void OnConnect(beast::error_code ec) {
    if (closed_) return;
    if (ec == asio::error::connection_refused) return Fail(ec, State::Refused);
    if (ec) return Fail(ec, State::Failed);
    // Turns off Nagle's algorithm, so that single keystrokes are not held back to be merged with
    // later ones.
    beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true));
    if constexpr (kSecure) {
      // SNI carries host names only, so an IP address is not sent.
      if (!IsIpLiteral(url_.host))
        SSL_set_tlsext_host_name(ws_->next_layer().native_handle(), url_.host.c_str());
      ws_->next_layer().async_handshake(ssl::stream_base::client,
                                        [this](beast::error_code e) { OnTls(e); });
    } else {
      OnTls({});
    }
  }

  void OnTls(beast::error_code ec) {
    if (closed_) return;
    if (ec) return Fail(ec, State::Failed);
    // Builds the Host header. The parser stripped the brackets of an IPv6 host, so they go back
    // on: host ::1 with port 8080 gives [::1]:8080, while the scheme's default port is left out.
    std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
    bool default_port = url_.port == (kSecure ? "443" : "80");
    if (!default_port) host += ":" + url_.port;
    ws_->async_handshake(host, url_.path, [this](beast::error_code e) { OnHandshake(e); });
  }

  void OnHandshake(beast::error_code ec) {
    if (closed_) return;
    if (ec) return Fail(ec, State::Failed);
    state_ = State::Up;
    StartRead();
    StartWrite();
  }

  // Keeps at most one read outstanding, as Beast requires. A full in_ stops the chain, which
  // leaves further data to TCP flow control until Pump() finds room.
  void StartRead() {
    if (state_ != State::Up || reading_ || in_.size() >= kInLimit) return;
    reading_ = true;
    ws_->async_read(buffer_, [this](beast::error_code ec, size_t) {
      reading_ = false;
      if (closed_) return;
      if (ec) return Fail(ec, State::Closed);
      auto data = buffer_.data();
      // One pointer covers the whole message because flat_buffer keeps its bytes contiguous.
      auto* p = static_cast<const uint8_t*>(data.data());
      in_.insert(in_.end(), p, p + data.size());
      buffer_.consume(buffer_.size());
      StartRead();
    });
  }

  // Beast allows one write at a time, so writing_ holds back the next chunk until the handler
  // clears it. With 10000 bytes queued, the messages carry 4096, 4096 and 1808.
  void StartWrite() {
    if (state_ != State::Up || writing_ || out_.empty()) return;
    writing_ = true;
    size_t k = std::min(out_.size(), kChunk);
    // The bytes move to a contiguous buffer that must stay untouched until the write completes;
    // out_ may grow meanwhile.
    wbuf_.assign(out_.begin(), out_.begin() + long(k));
    out_.erase(out_.begin(), out_.begin() + long(k));
    ws_->async_write(asio::buffer(wbuf_), [this](beast::error_code ec, size_t) {
      writing_ = false;
      if (closed_) return;
      if (ec) return Fail(ec, State::Closed);
      StartWrite();
    });
  }

  WebSocketUrl url_;
  // Declared before the resolver and the stream, which use it and so must be destroyed first.
  asio::io_context ioc_;
  ssl::context ctx_;
  tcp::resolver resolver_;
  std::unique_ptr<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<uint8_t> in_, out_;
  std::vector<uint8_t> wbuf_;
  bool reading_ = false, writing_ = false, closed_ = false;
  State state_ = State::Connecting;
  std::string error_;
};

}  // namespace
}  // namespace platform

#include "platform/machine/clock.h"

namespace platform {
namespace {
// Reopens the same unnamed namespace, so this defines the member declared in the class above.
template <class Stream>
uint64_t WsLink<Stream>::NowMicrosFn() {
  return NowMicros();
}
}  // namespace

bool ParseWebSocketUrl(const std::string& url, WebSocketUrl* out) {
  WebSocketUrl u;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    u.secure = true;
    rest = url.substr(6);
  } else {
    return false;
  }
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  u.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty()) return false;
  if (authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    u.host = authority.substr(1, close - 1);
    std::string tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail[0] != ':') return false;
      u.port = tail.substr(1);
    }
  } else {
    // The first colon splits host from port, so an IPv6 address without brackets fails: fe80::1
    // would leave ":1" as the port, which is not all digits.
    size_t colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) u.port = authority.substr(colon + 1);
  }
  if (u.host.empty()) return false;
  for (char c : u.host)
    if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == ':' || c == '_')) return false;
  if (u.port.empty()) u.port = u.secure ? "443" : "80";
  // The length and digit checks keep std::stoi from throwing on the text.
  if (u.port.size() > 5) return false;
  for (char c : u.port)
    if (!std::isdigit(uint8_t(c))) return false;
  int p = std::stoi(u.port);
  if (p <= 0 || p > 65535) return false;
  // The path goes into the HTTP request line, where a space or line break would end it early.
  for (char c : u.path)
    if (uint8_t(c) <= 32 || uint8_t(c) >= 127) return false;
  *out = u;
  return true;
}

std::unique_ptr<Link> MakeWebSocketLink(const std::string& url, const WebSocketOptions& opts,
                                        std::string* error) {
  WebSocketUrl u;
  if (!ParseWebSocketUrl(url, &u)) {
    if (error) *error = "bad WebSocket address " + url;
    return nullptr;
  }
  if (u.secure)
    return std::make_unique<WsLink<websocket::stream<ssl::stream<beast::tcp_stream>>>>(u, opts);
  return std::make_unique<WsLink<websocket::stream<beast::tcp_stream>>>(u, opts);
}

void FuzzWebSocketFrames(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // Bit 0 of the first byte picks the side; the remaining bytes are the peer's frames.
  bool client = data[0] & 1;
  asio::io_context ioc;
  beast::test::stream local(ioc), remote(ioc);
  local.connect(remote);
  websocket::stream<beast::test::stream&> ws(local);
  ws.read_message_max(1 << 16);
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  beast::error_code ec;
  if (client) {
    // The client side: our handshake, the server's answer, then the fuzzed frames.
    bool done = false;
    ws.async_handshake("127.0.0.1", "/", [&](beast::error_code e) {
      ec = e;
      done = true;
    });
    // Sends the request into the remote stream, where its key can be read back.
    ioc.poll();
    std::string request(remote.str());
    std::string key;
    // Beast generates a key for each handshake and checks the answer against it, so the accept
    // value has to be computed from this request. The 19 below is the length of the search text.
    size_t k = request.find("Sec-WebSocket-Key: ");
    if (k != std::string::npos) {
      size_t e = request.find("\r\n", k);
      key = request.substr(k + 19, e - k - 19);
    }
    websocket::detail::sec_ws_accept_type accept;
    websocket::detail::sec_ws_key_type key_buf(key);
    websocket::detail::make_sec_ws_accept(accept, key_buf);
    std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        std::string(accept.data(), accept.size()) + "\r\n\r\n";
    local.append(response + input);
    // Ends the stream after the appended bytes, so a read that wants more gets an error instead of
    // waiting.
    remote.close();
    ioc.poll();
    if (!done || ec) return;
  } else {
    local.append(
        "GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" +
        input);
    remote.close();
    bool done = false;
    ws.async_accept([&](beast::error_code e) {
      ec = e;
      done = true;
    });
    ioc.poll();
    if (!done || ec) return;
  }
  beast::flat_buffer buf;
  // Reads message by message until an error, a read that does not complete, or 10000 rounds.
  for (int i = 0; i < 10000; ++i) {
    bool got = false;
    ws.async_read(buf, [&](beast::error_code e, size_t) {
      ec = e;
      got = true;
    });
    // Without the restart, a context stopped by the previous poll would never run this read.
    ioc.restart();
    ioc.poll();
    if (!got || ec) break;
    buf.consume(buf.size());
  }
}

}  // namespace platform
