// Sockets on 127.0.0.1 for tests and benchmarks: a free TCP port (bound, read and closed, for a
// peer to listen on, or for a call that is to be refused), a listener of the caller's own, and
// whether something listens on a port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace peer_test {

// A TCP socket bound to 127.0.0.1 at a port the system chose; `port` is set to it.
inline int BindLoopback(int& port, bool reuse_address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (reuse_address) {
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A listening socket on 127.0.0.1 at a port the system chose; `port` is set to it.
inline int ListenLoopback(int& port, int backlog = 4) {
  const int fd = BindLoopback(port, true);
  ::listen(fd, backlog);
  return fd;
}

// A port of 127.0.0.1 that was free a moment ago: nobody listens on it until a peer does.
inline int FreePort() {
  int port = 0;
  ::close(BindLoopback(port, false));
  return port;
}

// True once something listens on 127.0.0.1:port (read from /proc, without connecting).
inline bool Listening(int port) {
  std::ifstream f("/proc/net/tcp");
  std::string line;
  char want[16];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(f, line))
    if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
}

}  // namespace peer_test
