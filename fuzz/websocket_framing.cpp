// WebSocket frames from a peer, arbitrary bytes after a good opening handshake, on the client
// and the server side.
#include <cstddef>
#include <cstdint>

#include "platform/hayes/websocket_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FuzzWebSocketFrames(data, size);
  return 0;
}
