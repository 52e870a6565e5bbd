// Moving file contents between a sync folder and its store as content-addressed chunks: the
// upload of a local version (only chunks the store lacks are sent), its file manifest, and the
// download that reassembles a remote version from the chunk cache, the unchanged parts of the
// local version and the store, verified before the caller moves it into place. Chunks travel
// through a pool of two workers whose results the engine's own task collects.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/syncfolder/localfs.h"
#include "internal/syncfolder/manifest.h"
#include "vexo/base/error.h"

namespace plenith::syncfolder {

// The entry's validated file manifest, read from the store and checked against its name.
vexo::base::Result<fileManifest> readFileManifest(std::stop_token stop, Engine& e, const Entry& entry);
// The folder's chunk cache, made (not yet opened) on first use.
chunkCache& cacheChunks(Engine& e);
// The entry to publish for a scanned local file, its chunks and manifest in the store.
vexo::base::Result<Entry> uploadContent(std::stop_token stop, Engine& e, const std::string& path,
                                        const std::string& transferDir, const localFile& f);
// Indexes the chunks of the local version a download is about to replace.
vexo::base::Result<> seedLocalChunks(std::stop_token stop, Engine& e, const std::string& path, const localFile& f);
// A chunk's bytes from the indexed local version, when it is still there unchanged.
vexo::base::Result<std::optional<std::string>> localChunkBytes(std::stop_token stop, Engine& e,
                                                               const std::string& digest, int64_t size);
// The path of a complete, verified temporary file holding the entry's remote version.
vexo::base::Result<std::string> downloadChunks(std::stop_token stop, Engine& e, const std::string& transferDir,
                                               const Entry& entry);

namespace detail {
// Runs fn on a task of the package's transfer pool.
void goTransfer(std::function<void()> fn);
}  // namespace detail

// Runs the jobs on two workers; collect sees each result on the calling task, in arrival
// order. The first error (a job's or collect's) stops the rest and is returned; without one,
// ErrCancelled when stop ended before every job ran.
template <typename Job, typename Value>
vexo::base::Result<> transferChunks(std::stop_token stop, const std::vector<Job>& jobs,
                                    const std::function<vexo::base::Result<Value>(std::stop_token, const Job&)>& worker,
                                    const std::function<vexo::base::Result<>(Value&)>& collect) {
  struct shared {
    std::mutex mu;
    std::condition_variable_any cv;
    size_t next = 0;
    int running = 2;
    std::deque<vexo::base::Result<Value>> results;  // at most two wait
    std::stop_source cancel;
  };
  auto s = std::make_shared<shared>();
  std::stop_callback forward(stop, [s] { s->cancel.request_stop(); });
  for (int w = 0; w < 2; ++w) {
    detail::goTransfer([s, &jobs, &worker] {
      for (;;) {
        const Job* job = nullptr;
        {
          std::unique_lock lock(s->mu);
          if (s->cancel.stop_requested() || s->next == jobs.size()) break;
          job = &jobs[s->next++];
        }
        auto r = worker(s->cancel.get_token(), *job);
        bool failed = !r;
        std::unique_lock lock(s->mu);
        s->cv.wait(lock, [&] { return s->results.size() < 2 || s->cancel.stop_requested(); });
        s->results.push_back(std::move(r));
        s->cv.notify_all();
        if (failed) {
          s->cancel.request_stop();
          break;
        }
      }
      std::lock_guard lock(s->mu);
      --s->running;
      s->cv.notify_all();
    });
  }
  std::optional<vexo::base::Error> first;
  std::unique_lock lock(s->mu);
  for (;;) {
    s->cv.wait(lock, [&] { return !s->results.empty() || s->running == 0; });
    if (s->results.empty()) break;
    auto r = std::move(s->results.front());
    s->results.pop_front();
    s->cv.notify_all();
    if (first) continue;
    if (!r) {
      first = r.error();
      s->cancel.request_stop();
      s->cv.notify_all();
      continue;
    }
    lock.unlock();
    auto c = collect(*r);
    lock.lock();
    if (!c) {
      first = c.error();
      s->cancel.request_stop();
      s->cv.notify_all();
    }
  }
  if (first) return vexo::base::Fail(*first);
  if (stop.stop_requested()) return vexo::base::Fail(ErrCancelled);
  return {};
}

}  // namespace plenith::syncfolder
