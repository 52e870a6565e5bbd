// A scripted HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread a connection, one
// response a connection, the request heads kept for the test to read.
#pragma once

#ifdef _WIN32
#include "vexo/internal/http/loopback_socket_windows_test.h"
#else
#include "vexo/internal/http/loopback_socket_posix_test.h"
#endif

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexo::http::testing {

class LoopbackServer {
 public:
  // Writes a response for a request head to the connection (send with Send).
  using Handler = std::function<void(const std::string& head, int fd, LoopbackServer& server)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = detail::listenLoopback(port_);
    accepter_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
    }
    cv_.notify_all();
    detail::stopListening(listen_);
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
      long n = detail::sendSome(fd, data.data(), data.size());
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
      int fd = detail::acceptOne(listen_);
      if (fd < 0) return;
      std::lock_guard lock(mu_);
      if (closing_) {
        detail::closeSocket(fd);
        return;
      }
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && detail::recvByte(fd, c)) head += c;
    {
      std::lock_guard lock(mu_);
      heads_.push_back(head);
    }
    handler_(head, fd, *this);
    detail::finish(fd);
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
