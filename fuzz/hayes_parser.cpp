// Feeds arbitrary bytes to the built-in modem as if the terminal sent them, with machine time
// passing and DTR moving in between. Calls never leave the machine: every number reaches the
// demo host or nobody.
#include <cstddef>
#include <cstdint>

#include "platform/hayes/demo_service.h"
#include "platform/hayes/hayes_modem.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ConfigureClock(platform::ClockKind::Simulated);
  platform::HayesModem modem;
  modem.SetDialer([](const std::string& number, std::string*) -> std::unique_ptr<platform::Link> {
    if (!number.empty() && number[0] == '1') return platform::MakeDemoLink();
    return nullptr;
  });
  modem.SetLineFormat(2400, 8, 0, 1);
  modem.SetOutputs(true, true);
  bool dtr = true;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b == 0xFF && i + 1 < size) {
      platform::AdvanceSimulated(uint64_t(data[++i]) * 50000);
    } else if (b == 0xFE) {
      dtr = !dtr;
      modem.SetOutputs(dtr, dtr);
    } else {
      modem.Tx(b);
    }
    modem.Pump();
    if (modem.RxPending() > 4096) modem.DropRx();
  }
  // Let every timer of the call run out.
  for (int k = 0; k < 200; ++k) {
    platform::AdvanceSimulated(500000);
    modem.Pump();
    modem.DropRx();
  }
  return 0;
}
