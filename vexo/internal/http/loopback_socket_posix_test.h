// The loopback server's sockets on POSIX (see loopback_server_test.h).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace vexo::http::testing::detail {

// A listening socket on 127.0.0.1 at a port the system picks; -1 when none could be made.
inline int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

inline int acceptOne(int listener) { return ::accept(listener, nullptr, nullptr); }
// The bytes sent, or 0 or less when the peer has gone (never a signal).
inline long sendSome(int fd, const char* data, size_t n) { return long(::send(fd, data, n, MSG_NOSIGNAL)); }
inline bool recvByte(int fd, char& c) { return ::recv(fd, &c, 1, 0) == 1; }
// Up to n bytes; 0 or less when the peer has gone.
inline long recvSome(int fd, char* buf, size_t n) { return long(::recv(fd, buf, n, 0)); }
// Ends a connection after its response: the peer reads to the end.
inline void finish(int fd) {
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}
// Ends the listener, waking a blocked accept.
inline void stopListening(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}
inline void closeSocket(int fd) { ::close(fd); }

}  // namespace vexo::http::testing::detail
