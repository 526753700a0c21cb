// The echo side of the demo host ("demo:echo"): every byte comes back as it was sent, Enter
// (CR) as CR LF. A plain loop-back for testing the line, the modem and the terminal's echo.
#include "platform/hayes/demo_service.h"

namespace platform {
namespace {

class EchoSide : public DemoSide {
 public:
  void Start(DemoSession&, const std::string&) override {}
  void Receive(DemoSession& session, uint8_t b) override {
    char c = char(b);
    session.Send(std::string_view(&c, 1));
    if (b == '\r') session.Send("\n");
  }
};

}  // namespace

std::unique_ptr<DemoSide> MakeEchoDemoSide() {
  return std::make_unique<EchoSide>();
}

}  // namespace platform
