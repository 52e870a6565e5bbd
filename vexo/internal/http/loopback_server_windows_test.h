// Winsock: a scripted HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread a connection, one
// response a connection, the request heads kept for the test to read.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::http::testing {

// The accepting thread starts one thread per connection, which reads the head, records it and runs
// the handler. mu_ guards closing_, heads_ and the growth of connections_.
class LoopbackServer {
 public:
  // Writes a response for a request head to the connection (send with Send).
  using Handler = std::function<void(const std::string& head, int fd, LoopbackServer& server)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listen_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    // The zeroed port makes the system pick a free one, which getsockname reads back for port_.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    int len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, as the thread uses the listening socket straight away.
    accepter_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    {
      std::lock_guard lock(mu_);
      // Set before the listener closes, so a connection accepted in that moment is dropped, and
      // handlers blocked in Hang wake up.
      closing_ = true;
    }
    cv_.notify_all();
    ::shutdown(listen_, SD_BOTH);
    ::closesocket(listen_);
    // Joined before the connections: once it has ended, nothing adds to connections_ and the loop
    // below can walk it without the lock.
    accepter_.join();
    for (auto& t : connections_) t.join();
  }

  int Port() const { return port_; }
  std::string URL(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  std::vector<std::string> Heads() {
    std::lock_guard lock(mu_);
    return heads_;
  }

  static void Send(int fd, std::string_view data) {
    while (!data.empty()) {
      // send may take only part of the data, so the rest goes round again. An error ends the
      // sending silently.
      int n = ::send(fd, data.data(), static_cast<int>(data.size()), 0);
      if (n <= 0) return;
      data.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Blocks a handler until the server shuts down.
  void Hang() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closing_; });
  }

 private:
  void acceptLoop() {
    for (;;) {
      SOCKET s = ::accept(listen_, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;
      int fd = static_cast<int>(s);
      std::lock_guard lock(mu_);
      if (closing_) {
        ::closesocket(fd);
        return;
      }
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    // Read a byte at a time to stop exactly after the blank line, leaving any request body in the
    // socket for the handler. If the client closes early, the partial head is still recorded.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    {
      // Recorded before the handler answers, so a test that has its response finds the head in
      // Heads. The lock is released first because a handler may call Hang, which takes it.
      std::lock_guard lock(mu_);
      heads_.push_back(head);
    }
    handler_(head, fd, *this);
    ::shutdown(fd, SD_SEND);
    ::closesocket(fd);
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::thread accepter_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool closing_ = false;
  std::vector<std::thread> connections_;
  std::vector<std::string> heads_;
};

}  // namespace vexo::http::testing
