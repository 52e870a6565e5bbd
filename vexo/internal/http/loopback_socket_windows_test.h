// The loopback server's sockets on Winsock (see loopback_server_test.h).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>

namespace vexo::http::testing::detail {

// A listening socket on 127.0.0.1 at a port the system picks; -1 when none could be made.
inline int listenLoopback(int& port) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return -1;
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(s, 16);
  int len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return static_cast<int>(s);
}

inline int acceptOne(int listener) {
  SOCKET s = ::accept(listener, nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
// The bytes sent, or 0 or less when the peer has gone.
inline long sendSome(int fd, const char* data, size_t n) { return ::send(fd, data, static_cast<int>(n), 0); }
inline bool recvByte(int fd, char& c) { return ::recv(fd, &c, 1, 0) == 1; }
// Up to n bytes; 0 or less when the peer has gone.
inline long recvSome(int fd, char* buf, size_t n) { return long(::recv(fd, buf, static_cast<int>(n), 0)); }
// Ends a connection after its response: the peer reads to the end.
inline void finish(int fd) {
  ::shutdown(fd, SD_SEND);
  ::closesocket(fd);
}
// Ends the listener, waking a blocked accept.
inline void stopListening(int fd) {
  ::shutdown(fd, SD_BOTH);
  ::closesocket(fd);
}
inline void closeSocket(int fd) { ::closesocket(fd); }

}  // namespace vexo::http::testing::detail
