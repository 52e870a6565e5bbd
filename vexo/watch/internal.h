// Package-private pieces of the file watcher: the engine contract, the tree comparison and
// the engines' constructors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/watch/identity.h"
#include "vexo/watch/internal_fs.h"
#include "vexo/watch/watch.h"

namespace vexo::watch::detail {

// A file error that says the path is not there.
inline bool notExist(const base::Error& e) { return base::Is(e, base::ErrNotExist); }

// A watch engine; the watcher's loop is its only caller.
class Looker {
 public:
  virtual ~Looker() = default;
  virtual void close() = 0;
  // The root itself has gone (asked after update failed).
  virtual bool gone() = 0;
  virtual std::vector<FileEvent> goneEvents() = 0;
  virtual void lookAll() = 0;
  virtual base::Result<> mark(const platform::FileWatchNotice& n) = 0;
  virtual bool pending() = 0;
  virtual FileWatchGone removedFile() = 0;
  virtual base::Result<std::vector<FileEvent>> start() = 0;
  virtual base::Result<std::vector<FileEvent>> update() = 0;
};

std::unique_ptr<Looker> newScan(FileWatcher& w);
std::unique_ptr<Looker> newHints(FileWatcher& w);

FileWatchEntry fileWatchEntryOf(const FileStat& st);
// The identity of a status record (volume, index, type bits).
FileWatchID idOf(const FileStat& st);
// What a target registration tells the platform about the object.
platform::FileInfo targetInfo(const FileStat& st);
// A watch root: the directory opened by its name inside its parent's handle.
base::Result<std::unique_ptr<Rooted>> fileWatchOpenRoot(const std::string& dir);
// Tests: wraps each root fileWatchOpenRoot opens (none: the root as opened), so that a test can
// change the tree between two looks of a watcher.
using RootWrapper = std::function<std::unique_ptr<Rooted>(std::unique_ptr<Rooted>)>;
void setRootWrapperForTest(RootWrapper wrap);

struct FileWatchBefore {
  FileWatchEntry entry;
  bool ok = false;
};

// The events between the touched paths' former states and the current image.
std::vector<FileEvent> fileWatchDiff(const std::map<std::string, FileWatchBefore>& before,
                                     const std::unordered_map<std::string, FileWatchEntry>& after,
                                     const std::set<std::string>& writes);

// A notice's name is a clean relative path.
bool validWatchName(std::string_view name, bool slashAllowed);

// Slash-path helpers: join ("." + "a" = "a"), parent ("a" -> ".", "." -> "."), base.
std::string slashJoin(std::string_view dir, std::string_view name);
std::string slashParent(std::string_view path);
std::string slashBase(std::string_view path);
// Shallow first: by the number of "/", then by bytes.
std::vector<std::string> shallowFirst(const std::set<std::string>& paths);

bool isOverflow(const base::Error& err);
// Whether the watched directory is gone, no directory, or another one now.
bool rootGone(const std::string& dir, const FileStat& identity);
// The start of an engine's mark for a notice that carries an error: the overflow sets all;
// an error of a held target (or of the whole watch) ends the watch; one of a target no longer
// held is dropped. Nothing when the notice carries no error.
template <typename IDs>
std::optional<base::Result<>> noticeError(const platform::FileWatchNotice& n, const IDs& ids,
                                          bool& all) {
  if (!n.Err) return std::nullopt;
  if (isOverflow(*n.Err)) {
    all = true;
    return base::Result<>{};
  }
  if (n.Target == 0 || ids.contains(n.Target)) return base::Result<>(base::Fail(*n.Err));
  return base::Result<>{};
}

// "vexo: file watch entry limit exceeded"
const base::Error& errEntryLimit();
// "watched root identity changed"
const base::Error& errRootChanged();
// "vexo: invalid name in a file watch notice"
const base::Error& errInvalidName();

// Lets a test start watchers again after StopFileWatches.
void resetFileWatchesForTest();

}  // namespace vexo::watch::detail
