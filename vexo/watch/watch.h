// The file watcher: watches one file or one folder (optionally its whole tree) and hands out
// batches of FileEvent. Native change notices are only hints: a watcher's own loop feeds them
// to a watch engine, waits until they have been quiet for a while, and then asks the engine
// what really changed (the scanning engine compares images of the tree; the hint-driven
// engine only names folders to look at again).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vexo/base/cancel.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/string_type.h"
#include "vexo/internal/platform/services.h"
#include "vexo/watch/identity.h"

namespace vexo::watch {

struct FileOp : base::StringType<FileOp> {
  using StringType::StringType;
  static const FileOp Create;
  static const FileOp Write;
  static const FileOp Remove;
  static const FileOp Rename;
  // From the hint-driven engine: the folder at Path, and everything below it, must be
  // examined again.
  static const FileOp Hint;
};
inline const FileOp FileOp::Create{vexo::base::Listed, "create"};
inline const FileOp FileOp::Write{vexo::base::Listed, "write"};
inline const FileOp FileOp::Remove{vexo::base::Listed, "remove"};
inline const FileOp FileOp::Rename{vexo::base::Listed, "rename"};
inline const FileOp FileOp::Hint{vexo::base::Listed, "hint"};

// One change below a watched root. Paths are relative to the root, "/"-separated, "." for
// the root itself.
struct FileEvent {
  FileOp Op;
  std::string Path;
  std::string OldPath;  // renames only
  bool IsDir = false;
  friend bool operator==(const FileEvent&, const FileEvent&) = default;
};

// The event as JSON: {"op","path","oldPath" (left out when empty),"isDir"}.
std::string WriteFileEvent(const FileEvent& e);

struct FileWatchOptions {
  // A folder is watched with its whole tree, not only its direct entries.
  bool Recursive = false;
  // True leaves the path (relative to the root, "/"-separated) out of the watch.
  std::function<bool(std::string_view path, bool isDir)> Ignore;
  // Quiet time after the last notice before a batch is made: 0 means 50 ms, negative 0.
  std::chrono::nanoseconds Debounce{0};
  // Longest wait of a batch after the first notice of its window: 0 means 500 ms; raised to
  // Debounce when below it.
  std::chrono::nanoseconds MaxDelay{0};
  // Bound on held notices and on what the engines track: 0 means 8192; negative is refused.
  int64_t MaxEntries = 0;
  // The hint-driven engine instead of the scanning engine.
  bool HintsOnly = false;
  // Where the debounce timers come from; none: the system clock.
  base::Clock* Clock = nullptr;
};

// "EOF": what Next returns once a watcher has stopped without an error.
const base::Error& ErrEOF();

namespace detail {
class Looker;
}

// A running watch. Any thread may call its methods.
class FileWatcher : public std::enable_shared_from_this<FileWatcher> {
 public:
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // A batch with the identity of a watched file that the batch reports removed.
  struct Batch {
    std::vector<FileEvent> Events;
    FileWatchGone Gone;
  };

  // The next non-empty list of events; after the stop ErrEOF or the stop's error. A wait
  // whose ctx ends returns ctx's error and leaves the watcher running.
  base::Result<std::vector<FileEvent>> Next(const base::CancelScope& ctx);
  // As Next, with the batch's removed-file identity (for the watching of documents).
  base::Result<Batch> NextBatch(const base::CancelScope& ctx);
  // Stops without error, dropping a batch not yet taken.
  void Close();
  // Whether the watcher has ended and released everything; WaitDone blocks until then.
  bool Done() const;
  void WaitDone() const;
  // The error the watcher stopped with; none while it runs or after a stop without error.
  std::optional<base::Error> Err() const;
  // The watched path, absolute, links resolved.
  const std::string& Root() const { return root_; }

  // What the engines read.
  const FileWatchOptions& Options() const { return opts_; }
  const base::CancelScope& Context() const { return ctx_; }
  platform::FileWatch& Native() const { return *native_; }

 private:
  friend base::Result<std::shared_ptr<FileWatcher>> WatchFiles(const base::CancelScope&,
                                                               const std::string&,
                                                               FileWatchOptions);
  struct Waiter {
    std::mutex mu;
    std::condition_variable_any cv;
    std::optional<base::Result<Batch>> reply;
  };
  FileWatcher(base::CancelScope ctx, std::string root, FileWatchOptions opts);

  void notice(const platform::FileWatchNotice& n);
  std::vector<platform::FileWatchNotice> unspill();
  void emit(std::vector<FileEvent> events, FileWatchGone gone);
  bool waiting();
  void take();
  void stop(std::optional<base::Error> err, bool dropBatch);
  void run(std::shared_ptr<std::promise<base::Result<>>> started);
  void arm();
  void finish();

  // Hand-over state.
  mutable std::mutex mu_;
  std::vector<FileEvent> batch_;
  FileWatchGone gone_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  bool stopped_ = false;
  std::optional<base::Error> err_;

  // Signals into the loop.
  std::mutex loopMu_;
  std::condition_variable_any loopCv_;
  std::deque<platform::FileWatchNotice> raw_;
  bool taken_ = false, fired_ = false, spilled_ = false, overflow_ = false;
  std::mutex spillMu_;
  std::vector<platform::FileWatchNotice> spill_;

  // The loop's own state.
  base::Clock* clock_;
  base::Timer timer_;
  bool armed_ = false, heldBack_ = false;
  uint64_t timerGen_ = 0;  // under loopMu_: a fire of an older timer is ignored
  base::Clock::Time windowStart_{};
  std::unique_ptr<detail::Looker> engine_;

  mutable std::mutex doneMu_;
  mutable std::condition_variable doneCv_;
  bool done_ = false;

  base::CancelScope ctx_;
  std::shared_ptr<platform::FileWatch> native_;
  std::string root_;
  FileWatchOptions opts_;
  std::thread thread_;
};

// Starts watching path (a file or a folder).
base::Result<std::shared_ptr<FileWatcher>> WatchFiles(const base::CancelScope& ctx,
                                                      const std::string& path,
                                                      FileWatchOptions opts = {});

// Stops every watcher and waits for each; later WatchFiles calls fail with "vexo: the event
// loop has stopped". The application's final quit step calls it once.
void StopFileWatches();

// Where watchers get their native watch: the composition root hands in the back end's
// factory; without one the platform's own watcher is used.
using NewFileWatchFunc = std::function<base::Result<std::shared_ptr<platform::FileWatch>>(
    std::function<void(const platform::FileWatchNotice&)>)>;
void SetNewFileWatch(NewFileWatchFunc fn);

}  // namespace vexo::watch
