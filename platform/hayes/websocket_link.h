// WebSocket links of the built-in modem (ws:// and wss://), built on Boost.Beast and OpenSSL.
// Every message from the service, binary or text, is a run of bytes on the line; what the
// terminal sends goes out as one binary message per chunk. wss:// sends SNI and verifies the
// certificate against the system store (and an extra trusted file when the phonebook entry
// names one). All of Beast lives in the .cpp: it is slow to compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hayes/phonebook.h"

namespace platform {

struct WebSocketUrl {
  bool secure = false;
  std::string host, port, path;
};
// ws://HOST[:PORT]/PATH or wss://...; HOST may be [v6]. False when malformed.
bool ParseWebSocketUrl(const std::string& url, WebSocketUrl* out);

struct WebSocketOptions {
  bool insecure = false;  // accept any certificate (local tests only)
  std::string ca_file;    // an extra trusted certificate file
};

std::unique_ptr<Link> MakeWebSocketLink(const std::string& url, const WebSocketOptions& opts,
                                        std::string* error);

// For the fuzz harness: runs the WebSocket frame reader over the bytes (the first byte picks
// the client or the server side of the connection), without a network.
void FuzzWebSocketFrames(const uint8_t* data, size_t size);

}  // namespace platform
