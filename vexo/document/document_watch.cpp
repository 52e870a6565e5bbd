// Following a document's file on disk: one watch task per watched path runs a file watcher on
// the path, and after each batch checks every open document at that path against the disk. A
// file renamed within its folder carries its documents along.
//
// Sections: the registry's watches · the watch task · the disk check.
#include <algorithm>
#include <chrono>

#include "vexo/base/scope.h"
#include "vexo/document/service.h"
#include "vexo/watch/watch.h"

namespace vexo::document {

namespace {
using namespace std::chrono_literals;
// Document files change in bursts (a save is several writes and a rename).
constexpr auto kWatchDebounce = 100ms;
// A save by replacement leaves the path empty for a moment: look again before calling the file
// deleted.
constexpr auto kMissingRecheck = 100ms;
}  // namespace

// ---- The registry's watches ------------------------------------------------------------------

void Registry::watchPath(const std::string& from, const std::string& to) {
  std::lock_guard lock(watchMu);
  if (!from.empty()) {
    auto it = docWatches.find(from);
    if (it != docWatches.end() && --it->second.refs <= 0) {
      it->second.cancel.Cancel();
      docWatches.erase(it);
    }
  }
  if (to.empty() || watchesEnded) return;
  if (auto it = docWatches.find(to); it != docWatches.end()) {
    ++it->second.refs;
    return;
  }
  base::CancelScope ctx;
  docWatches.emplace(to, docFileWatch{.refs = 1, .cancel = ctx});
  // Ended tasks are joined here, so a long session keeps no finished threads.
  std::erase_if(watchTasks, [](watchTask& t) {
    if (!t.ended->load()) return false;
    t.thread.join();
    return true;
  });
  auto ended = std::make_shared<std::atomic<bool>>(false);
  watchTasks.push_back({std::thread([this, ctx, to, ended] {
                          watchDocumentFile(ctx, to);
                          ended->store(true);
                        }),
                        ended});
}

std::vector<std::string> Registry::watchedPaths() {
  std::lock_guard lock(watchMu);
  std::vector<std::string> out;
  for (const auto& [p, w] : docWatches) out.push_back(p);
  return out;
}

void Registry::endWatches() {
  std::vector<watchTask> tasks;
  {
    std::lock_guard lock(watchMu);
    watchesEnded = true;
    for (auto& [p, w] : docWatches) w.cancel.Cancel();
    docWatches.clear();
    tasks.swap(watchTasks);
  }
  for (auto& t : tasks) t.thread.join();
}

std::vector<std::shared_ptr<detail::docBase>> Registry::documentsAt(const std::string& path) {
  auto all = allDocuments();
  std::erase_if(all, [&](const auto& d) { return d->Path() != path; });
  return all;
}

namespace detail {

void docBase::watch() {
  std::string wanted, old;
  {
    std::lock_guard lock(mu);
    wanted = closed ? std::string() : path;
    old = std::exchange(watched, wanted);
  }
  if (wanted == old || !host().WatchesFiles()) return;
  kind->reg.watchPath(old, wanted);
}

void docBase::moved(const std::string& to) {
  {
    std::lock_guard lock(mu);
    path = to;
  }
  host().AddRecent(to);
  watch();
  notify();
}

std::string findRenamed(const std::string& folder, const std::vector<fileWatchGone>& ids) {
  if (std::none_of(ids.begin(), ids.end(), [](const auto& g) { return g.ok; })) return {};
  auto names = base::ReadDir(folder);
  if (!names) return {};
  std::sort(names->begin(), names->end());
  size_t limit = ids.size();
  std::string found;
  for (const auto& name : *names) {
    std::string p = base::JoinPath(folder, name);
    auto st = statIdentity(p);
    if (!st) continue;
    fileWatchID id = fileWatchEntryOf(*st).id;
    for (size_t j = 0; j < limit; ++j) {
      const fileWatchID& known = ids[j].id;
      if (!ids[j].ok || known.volume != id.volume || known.index != id.index ||
          known.typ != id.typ) {
        continue;
      }
      found = p;
      limit = j;
      break;
    }
  }
  return found;
}

std::string renamedTo(const std::string& path, const std::string& folder,
                      const std::vector<fileWatchGone>& ids) {
  // A program that saves by moving the old file to a backup name and writing a new one leaves
  // a file at the path: the documents stay on it rather than follow the backup.
  auto present = base::Exists(path);
  if (!present || *present) return {};
  return findRenamed(folder, ids);
}

}  // namespace detail

// ---- The watch task --------------------------------------------------------------------------

void Registry::watchDocumentFile(const base::CancelScope& ctx, const std::string& path) {
  // A path without a watcher is still checked whenever its window gains focus.
  auto w = watch::WatchFiles(ctx, path, {.Debounce = kWatchDebounce, .Clock = &host_.Clock()});
  if (!w) return;
  auto watcher = *w;
  base::ScopeExit close([&] { watcher->Close(); });
  if (watching) watching(path);
  auto checkAll = [&](const std::vector<std::shared_ptr<detail::docBase>>& docs) {
    for (const auto& d : docs) host_.Go([d] { d->checkDisk(); });
  };
  checkAll(documentsAt(path));
  std::string folder = detail::folderOf(watcher->Root());
  while (true) {
    auto batch = watcher->NextBatch(ctx);
    if (!batch) return;
    auto docs = documentsAt(path);
    if (!batch->Events.empty() && batch->Events.back().Op == watch::FileOp::Remove) {
      std::vector<fileWatchGone> ids{batch->Gone};
      for (const auto& d : docs) {
        std::lock_guard lock(d->mu);
        if (!d->conflict && !d->deleted) ids.push_back(d->stamp.file);
      }
      if (std::string to = detail::renamedTo(path, folder, ids); !to.empty()) {
        for (const auto& d : docs) d->moved(to);
        return;
      }
    }
    checkAll(docs);
  }
}

// ---- The disk check --------------------------------------------------------------------------

namespace detail {

void docBase::checkDisk() {
  std::unique_lock ioLock(io);
  std::string p;
  FileStamp known;
  bool wasDeleted, isEdited;
  uint64_t seen;
  {
    std::lock_guard lock(mu);
    if (path.empty() || closed) return;
    p = path;
    known = stamp;
    wasDeleted = deleted;
    isEdited = edited;
    seen = changes;
  }
  auto st = statStamp(p);
  if (st && !*st && !wasDeleted) {
    host().Sleep(kMissingRecheck);
    st = statStamp(p);
  }
  if (!st) return;
  if (!*st) {
    bool changed;
    {
      std::lock_guard lock(mu);
      changed = !deleted;
      deleted = true;
    }
    if (changed) notify();
    return;
  }
  if ((*st)->same(known) && !wasDeleted) {
    bool writable = fileWritable(p), changed;
    {
      std::lock_guard lock(mu);
      changed = readOnly == writable;
      readOnly = !writable;
    }
    if (changed) notify();
    return;
  }
  if (isEdited) {
    bool changed;
    {
      std::lock_guard lock(mu);
      changed = !conflict || deleted;
      conflict = true;
      deleted = false;
    }
    if (changed) notify();
    return;
  }
  ioLock.unlock();
  (void)reload(p, seen);
}

}  // namespace detail
}  // namespace vexo::document
