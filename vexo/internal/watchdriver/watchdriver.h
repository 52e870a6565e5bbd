// The watch driver: turns a native directory watcher that must be driven from one thread into
// a platform FileWatch. Callers on any thread queue commands and wake the driver thread, which
// runs them between waits for notices and hands every notice to a callback.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/services.h"

namespace vexo::watchdriver {

// Returned by Add of a watch that is closed or ends before answering.
const base::Error& ErrClosed();
// Carried by a notice when notices were lost; recognised with Is, never by text.
const base::Error& ErrOverflow();

using Notify = std::function<void(const platform::FileWatchNotice&)>;

// A native watcher. Every operation except Wake runs on the driver thread only.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual base::Result<> Add(const platform::FileWatchTarget& target) = 0;
  virtual void Close() = 0;
  virtual void Remove(uint64_t id) = 0;
  // Blocks until notices are available or Wake was called and appends them to out (possibly
  // none); an error ends the watch after the notices appended with it.
  virtual base::Result<> Wait(std::vector<platform::FileWatchNotice>& out) = 0;
  // Makes a blocked Wait, or the next one, return soon. Any thread.
  virtual void Wake() = 0;
};

// A FileWatch over a Driver, with the thread that drives it.
class Watch final : public platform::FileWatch {
 public:
  ~Watch() override;
  base::Result<> Add(const platform::FileWatchTarget& target) override;
  void Close() override;
  // Queues the removal; the outcome is not reported.
  void Remove(uint64_t id) override;

 private:
  using Reply = std::optional<base::Result<>>;  // under mu_
  struct Command {
    std::variant<platform::FileWatchTarget, uint64_t> op;
    std::shared_ptr<Reply> reply;  // adds only
  };
  friend std::shared_ptr<Watch> New(std::unique_ptr<Driver> driver, Notify notify);
  Watch(std::unique_ptr<Driver> driver, Notify notify);
  bool send(Command c);
  void run();

  std::unique_ptr<Driver> driver_;
  Notify notify_;
  std::mutex mu_;
  std::vector<Command> queue_;
  bool closed_ = false;
  bool done_ = false;
  std::condition_variable cv_;  // a reply arrived or the thread ended
  std::mutex joinMu_;
  std::thread thread_;
};

// A running watch over driver; notify receives every notice on the driver thread and must not
// Close the same watch.
std::shared_ptr<Watch> New(std::unique_ptr<Driver> driver, Notify notify);

// What the platform's own watcher can do.
struct NativeTraits {
  bool fileTargets;     // targets that are not folders
  bool subtreeTargets;  // one target for a whole tree
  // Under Wine a subtree target is accepted but reports only its own level, and a folder
  // held open by a watch is removed only once the watch lets go of it.
  bool subtreeNotices;
  bool lostTargets;
};
NativeTraits Traits();

// Tests: the bytes of each read of the Windows watcher, so that a few hundred changes overflow
// it; 0 restores the 64 KiB it reads with. Watches added afterwards use it.
void SetReadBufferBytesForTests(size_t bytes);

// The platform's own native watcher (inotify on Linux, ReadDirectoryChangesW on Windows) under
// a Watch.
base::Result<std::shared_ptr<platform::FileWatch>> NewNative(Notify notify);

}  // namespace vexo::watchdriver
