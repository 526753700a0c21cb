// The telnet codec against arbitrary network bytes, and a round trip: what one side sends as
// line data must reach the other side's line unchanged, whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/hayes/telnet_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = size * data[0] / 256;
  // Arbitrary bytes from the network, in two pieces.
  {
    platform::TelnetCodec c;
    c.Start();
    c.FromNet(data + 1, split > 0 ? split - 1 : 0);
    c.FromNet(data + split, size - split);
    c.TakeData();
    c.TakeToNet();
    c.FromLine(data, size);
    c.TakeToNet();
  }
  // Round trip of the same bytes as line data.
  platform::TelnetCodec a, b;
  a.Start();
  b.Start();
  a.FromLine(data, split);
  a.FromLine(data + split, size - split);
  std::vector<uint8_t> wire = a.TakeToNet();
  b.FromNet(wire.data(), wire.size());
  std::vector<uint8_t> got = b.TakeData();
  if (got != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
