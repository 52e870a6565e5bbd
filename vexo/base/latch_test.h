// A one-use countdown for tests, on a mutex and condition variable: the cross build's
// std::latch waits through the library's atomic-wait pool, which can miss a wake-up on
// Windows and leave a test hanging.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vexo::base::testing {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  void count_down() {
    std::lock_guard lock(mu_);
    if (count_ > 0 && --count_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::ptrdiff_t count_;
};

}  // namespace vexo::base::testing
