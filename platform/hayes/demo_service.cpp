#include "platform/hayes/demo_service.h"

#include <algorithm>
#include <deque>

namespace platform {
namespace {

constexpr char ESC = 0x1B;

std::string Row(const std::string& s) {
  return s + "\r\n";
}
std::string Attr(char c) {
  return std::string(1, ESC) + c;
}

class DemoLink : public Link {
 public:
  DemoLink() {
    std::string f = DemoWelcomeFrame();
    out_.assign(f.begin(), f.end());
  }
  State state() const override { return closed_ ? State::Closed : State::Up; }
  void Pump() override {}
  bool Live() const override { return false; }
  size_t Read(uint8_t* buf, size_t n) override {
    size_t k = std::min(n, out_.size());
    for (size_t i = 0; i < k; ++i) {
      buf[i] = out_.front();
      out_.pop_front();
    }
    return k;
  }
  bool Write(const uint8_t* buf, size_t n) override {
    if (closed_) return true;
    if (out_.size() > 8192) return false;
    // Keys come back as they were typed; Enter starts a new row.
    for (size_t i = 0; i < n; ++i) {
      out_.push_back(buf[i]);
      if (buf[i] == '\r') out_.push_back('\n');
    }
    return true;
  }
  void Close() override { closed_ = true; }

 private:
  std::deque<uint8_t> out_;
  bool closed_ = false;
};

}  // namespace

std::string DemoWelcomeFrame() {
  std::string f;
  f += '\x0C';  // clear the page, cursor home
  // Row 1: a blue band with the service name in double height.
  f += Row(Attr('D') + Attr(']') + Attr('G') + Attr('M') + " kolvane demo host");
  f += Row("");
  // A mosaic bar in cyan.
  std::string bar = Attr('V');
  for (int i = 0; i < 38; ++i) bar += i % 2 ? '\x2C' : '\x7F';
  f += Row(bar.substr(0, 40));
  f += Row(Attr('C') + "Welcome to the machine's own viewdata");
  f += Row(Attr('C') + "host. It needs no network.");
  f += Row("");
  f += Row(Attr('G') + "Whatever you type is sent back, so");
  f += Row(Attr('G') + "you can see the line work both ways.");
  f += Row("");
  f += Row(Attr('F') + "Hang up with the terminal's own key.");
  f += Row("");
  f += Attr('B') + "> ";
  return f;
}

std::unique_ptr<Link> MakeDemoLink() {
  return std::make_unique<DemoLink>();
}

}  // namespace platform
