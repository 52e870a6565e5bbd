// SharedMutex: a reader-writer lock for std::shared_lock and std::unique_lock. The cross
// build's std::shared_mutex sits on a rwlock that now and then lets a reader in beside a
// writer, so Windows takes the system's slim reader-writer lock instead.
#pragma once

#ifndef _WIN32
#include <shared_mutex>
#endif

namespace vexo::base {

class SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

#ifdef _WIN32
  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // The slim lock is one pointer whose unlocked state is all zero bits.
  void* slim_ = nullptr;
#else
  void lock() { mu_.lock(); }
  bool try_lock() { return mu_.try_lock(); }
  void unlock() { mu_.unlock(); }
  void lock_shared() { mu_.lock_shared(); }
  bool try_lock_shared() { return mu_.try_lock_shared(); }
  void unlock_shared() { mu_.unlock_shared(); }

 private:
  std::shared_mutex mu_;
#endif
};

}  // namespace vexo::base
