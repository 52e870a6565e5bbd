// The scanning watcher: an image of the watched tree, re-examined where native notices point,
// compared before and after each update.
//
// Sections: state and small rules; native targets and notices; first walk; updates.
#include <algorithm>
#include <mutex>

#include "vexo/base/file.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/watch/internal.h"

namespace vexo::watch::detail {

namespace {

// The native watch held for one path. The identity tells whether the path still names the object
// that was enrolled; id is what notices carry back.
struct TargetRef {
  uint64_t id = 0;
  FileWatchID identity;
  bool directory = false;
  bool subtree = false;
};

// An opened directory: its handle (owned or the scan's root) and its own status.
struct OpenedDir {
  std::unique_ptr<Rooted> owned;
  const Rooted* h = nullptr;
  FileStat info;
};

// ---- state and small rules ----

class Scan final : public Looker {
 public:
  explicit Scan(FileWatcher& w) : w_(w), opts_(w.Options()) {}

  // Only the directory handle goes here; native targets stay registered until the native watcher
  // itself is closed.
  void close() override { root_.reset(); }
  // Sets a flag only. The next update() turns it into a listing of each known folder it may
  // descend into.
  void lookAll() override { all_ = true; }
  FileWatchGone removedFile() override { return removed_; }
  bool pending() override {
    return all_ || !lists_.empty() || !stats_.empty() || !writes_.empty();
  }

  bool gone() override { return rootGone(dir_, identity_); }

  // Empty when the root has no entry, so a root already reported as removed is not reported twice.
  std::vector<FileEvent> goneEvents() override {
    auto e = entries_.find(".");
    if (e == entries_.end()) return {};
    return {{FileOp::Remove, ".", "", e->second.isDir()}};
  }

  base::Result<> mark(const platform::FileWatchNotice& n) override;
  base::Result<std::vector<FileEvent>> start() override;
  base::Result<std::vector<FileEvent>> update() override;

 private:
  // The root is listed whenever it is a folder; deeper folders need Recursive. In file mode
  // nothing is listed.
  bool descends(std::string_view path, bool isDir) const {
    return isDir && !file_ && (path == "." || opts_.Recursive);
  }
  bool has(const std::string& p) const { return entries_.contains(p); }
  bool listable(const std::string& p) const {
    auto e = entries_.find(p);
    return e != entries_.end() && e->second.isDir() && descends(p, true);
  }
  // Lack of access is tolerated below a watched folder and for a watched file, but not for the
  // watched folder itself: without it there is nothing left to watch.
  bool inaccessible(std::string_view path, const base::Error& err) const {
    return (path != "." || file_) && fileWatchInaccessible(err);
  }
  // In file mode root_ is the folder that holds the file, so the path "." has to be looked up
  // there under the file's own name.
  std::string base(std::string_view path) const { return file_ ? name_ : slashBase(path); }
  std::string osPath(std::string_view path) const {
    return file_ && path == "." ? name_ : osForm(path);
  }
  // The handles report names relative to themselves. The operation and cause are kept and the path
  // is replaced by the one relative to the watch; errors of other shapes pass unchanged.
  base::Error pathError(const base::Error& err, std::string_view path) const {
    const auto* d = dynamic_cast<const PathError*>(err.Detail());
    if (d == nullptr || err.Cause() == nullptr) return err;
    return pathErr(d->Op, osPath(path), *err.Cause());
  }
  base::Error watchError(std::string_view path) const {
    return pathErr("watch", osPath(path), errRootChanged());
  }
  base::Result<FileStat> lstat(const Rooted& h, std::string_view path) const {
    auto s = h.Lstat(base(path));
    if (!s) return base::Fail(pathError(s.error(), path));
    return s;
  }
  // Keeps the state a path had when the update began. Only the first call for a path counts, so a
  // path removed and found again is still compared with its oldest state. A default
  // FileWatchBefore means there was no entry. During the first walk before_ is unset and nothing
  // is kept.
  void touch(const std::string& path) {
    if (!before_ || before_->contains(path)) return;
    auto e = entries_.find(path);
    (*before_)[path] = e == entries_.end() ? FileWatchBefore{} : FileWatchBefore{e->second, true};
  }
  // touch() must come before the overwrite, or the former entry would be lost to the comparison.
  void set(const std::string& path, const FileStat& st) {
    touch(path);
    entries_[path] = fileWatchEntryOf(st);
    if (path != ".") children_[slashParent(path)].insert(slashBase(path));
  }
  void removeTree(const std::string& path) {
    if (auto c = children_.find(path); c != children_.end()) {
      // A copy, because each nested removeTree() erases its own name from this very set.
      auto names = c->second;
      for (const auto& n : names) removeTree(slashJoin(path, n));
    }
    children_.erase(path);
    ignored_.erase(path);
    touch(path);
    entries_.erase(path);
    if (path != ".") {
      if (auto c = children_.find(slashParent(path)); c != children_.end()) {
        c->second.erase(slashBase(path));
      }
    }
    // The native target goes with the entry, so a later object at this path gets a new one.
    unenroll(path);
  }
  // Only ignored folders are remembered. Notices from below them can still arrive, and ignores()
  // must recognise those without asking the callback about each path.
  bool skip(const std::string& path, bool isDir) {
    if (!opts_.Ignore || !opts_.Ignore(path, isDir)) return false;
    if (isDir) ignored_[slashParent(path)].insert(slashBase(path));
    return true;
  }
  // Climbs from the path to the root. For "a/b/c" it looks for "c" in ignored_["a/b"], then "b" in
  // ignored_["a"], then "a" in ignored_["."]; one hit is enough.
  bool ignores(std::string path) const {
    while (path != ".") {
      auto parent = slashParent(path);
      auto i = ignored_.find(parent);
      if (i != ignored_.end() && i->second.contains(slashBase(path))) return true;
      path = parent;
    }
    return false;
  }

  bool enrolls(const std::string& path, const FileStat& st) const;
  base::Result<> enroll(const std::string& path, const FileStat& st);
  base::Result<> add(const std::string& path, const FileStat& st);
  void record(const std::string& path, uint64_t id, const FileStat& st, bool subtree);
  void unenroll(const std::string& path);
  base::Result<> watchParent();

  base::Result<OpenedDir> openDir(const Rooted& h, const std::string& name,
                                  const std::string& path, const FileWatchID& expected);
  base::Error openError(const base::Error& err, const Rooted& h, const std::string& name,
                        const std::string& path, const FileWatchID& expected);
  base::Result<> visit(const Rooted& h, const std::string& path, FileStat info);
  base::Result<bool> enter(const OpenedDir& d, const std::string& path);
  bool raced(const base::Result<>& r, const Rooted& h, const std::string& name,
             const FileStat& st) const;
  base::Result<> stat(const std::string& path);
  base::Result<> list(const Rooted* parent, const std::string& path);
  base::Result<> statFile();
  std::vector<FileEvent> events();

  FileWatcher& w_;
  const FileWatchOptions& opts_;
  std::unique_ptr<Rooted> root_;
  // The identity of the opened directory, which is the file's parent in file mode. Each update
  // compares dir_ with it.
  FileStat identity_;
  std::string dir_;
  bool file_ = false;
  std::string name_;
  // Keyed by slash paths relative to the watched root, which is "." itself.
  std::unordered_map<std::string, FileWatchEntry> entries_;
  std::unordered_map<std::string, std::set<std::string>> children_;
  std::unordered_map<std::string, TargetRef> targets_;
  // The inverse of targets_, changed together with it in record() and unenroll().
  std::unordered_map<uint64_t, std::string> ids_;
  uint64_t next_ = 0;
  // subtree_ follows the current root target; the other two are set once the native side has
  // refused that kind of target, and stay set so that it is not asked again.
  bool subtree_ = false, noSubtree_ = false, noFiles_ = false;
  // Work gathered between updates: folders to list, paths to stat, paths reported as written, and
  // paths that changed while they were being looked at. events() treats the last two alike.
  std::set<std::string> lists_, stats_, writes_, races_;
  bool all_ = false;
  std::unordered_map<std::string, std::set<std::string>> ignored_;
  // Unset during the first walk, set from then on.
  std::optional<std::map<std::string, FileWatchBefore>> before_;
  FileWatchGone removed_;
};

// ---- native targets and notices ----

bool Scan::enrolls(const std::string& path, const FileStat& st) const {
  // Regular files, having no type bits, qualify until file targets prove unsupported; folders
  // qualify unless a single file is watched. Once one target covers the subtree, only the root
  // needs its own.
  bool candidate = ((st.Mode & kFileWatchTypeBits) == 0 && !noFiles_) ||
                   (st.IsDir() && !file_);
  return candidate && (!subtree_ || path == ".");
}

base::Result<> Scan::enroll(const std::string& path, const FileStat& st) {
  if (!enrolls(path, st)) {
    unenroll(path);
    return {};
  }
  auto r = add(path, st);
  // An entry that may not be watched is still kept in the image, so this counts as success.
  if (!r && inaccessible(path, r.error())) return {};
  return r;
}

base::Result<> Scan::add(const std::string& path, const FileStat& st) {
  if (auto t = targets_.find(path); t != targets_.end()) {
    // An unchanged object keeps its target, which makes it cheap to call this on each update. A
    // replaced one is enrolled again under a new id.
    if (t->second.identity == idOf(st)) return {};
    unenroll(path);
  }
  // The key ".." stands for the parent of the watched root. It never appears in entries_.
  std::string os = path == ".." ? osParent(w_.Root()) : osJoin(w_.Root(), osForm(path));
  bool directory = st.IsDir();
  if (path == "." && opts_.Recursive && !noSubtree_) {
    uint64_t id = ++next_;
    auto r = w_.Native().Add({id, os, directory, targetInfo(st), true});
    if (r) {
      // The subtree target makes the single ones redundant. Their names are gathered first because
      // unenroll() erases from targets_, which would upset the iteration. The parent's target
      // stays, since it lies outside the subtree.
      std::vector<std::string> others;
      for (const auto& [p, t] : targets_) {
        if (p != "." && p != "..") others.push_back(p);
      }
      for (const auto& p : others) unenroll(p);
      subtree_ = true;
      record(".", id, st, true);
      return {};
    }
    if (!base::Is(r.error(), platform::NotSupported())) {
      return base::Fail(pathErr("watch", os, r.error()));
    }
    // Not supported is no failure: the code goes on to enroll the root alone, and folders below it
    // get their own targets as they are visited.
    noSubtree_ = true;
  }
  // Ids only grow and are not reused, so a late notice for a dropped target finds no path in ids_
  // and mark() passes over it.
  uint64_t id = ++next_;
  auto r = w_.Native().Add({id, os, directory, targetInfo(st), false});
  if (r) {
    record(path, id, st, false);
    return {};
  }
  if (!directory && base::Is(r.error(), platform::NotSupported())) {
    // Files are then followed through the targets of their folders alone.
    noFiles_ = true;
    return {};
  }
  if (base::Is(r.error(), base::ErrCanceled)) return r;
  return base::Fail(pathErr("watch", os, r.error()));
}

void Scan::record(const std::string& path, uint64_t id, const FileStat& st, bool subtree) {
  targets_[path] = {id, idOf(st), st.IsDir(), subtree};
  ids_[id] = path;
}

void Scan::unenroll(const std::string& path) {
  auto t = targets_.find(path);
  if (t == targets_.end()) return;
  // Read before the erase, which destroys the record t points to.
  uint64_t id = t->second.id;
  targets_.erase(t);
  ids_.erase(id);
  w_.Native().Remove(id);
  // With the root's target gone, enrolls() must let single paths in again.
  if (path == ".") subtree_ = false;
}

base::Result<> Scan::watchParent() {
  std::string parent = osParent(w_.Root());
  // At the top of a file system the parent is the path itself, and there is no outer folder to
  // watch.
  if (parent == w_.Root()) return {};
  auto st = TRY(lstatPath(parent));
  return add("..", st);
}

// Only records what to look at; the file system is read in update(). An error returned here ends
// the watcher's loop.
base::Result<> Scan::mark(const platform::FileWatchNotice& n) {
  if (auto e = noticeError(n, ids_, all_)) return *e;
  auto idIt = ids_.find(n.Target);
  if (idIt == ids_.end()) return {};
  // A copy, since unenroll() below erases the string that ids_ holds.
  std::string t = idIt->second;
  if (t == "..") {
    // The parent reports on its other children too. With the root "/srv/data", a notice named
    // "other" is dropped, while one named "data" marks the root for a new look.
    bool counts = n.Kind == 6 || n.Name == osBase(w_.Root()) || (file_ && n.Name.empty());
    if (n.Kind == 6) unenroll("..");
    if (!counts) return {};
    if (file_) {
      stats_.insert(".");
      if (n.Kind == 1) writes_.insert(".");
    } else {
      lists_.insert(".");
    }
    return {};
  }
  if (file_) {
    if (n.Kind == 6) unenroll(".");
    stats_.insert(".");
    if (n.Kind == 1) writes_.insert(".");
    return {};
  }
  // Also a copy, because it is still read after unenroll() has erased the target.
  TargetRef r = targets_.at(t);
  // Names in a notice are followed only where the scan descends; for other targets the notice is
  // about the target itself.
  bool named = r.directory && (t == "." || opts_.Recursive);
  int64_t kind = n.Kind;
  bool hasName = !n.Name.empty();
  // The target is finished. Its name and kind are dropped and the path itself is marked, so that
  // the update can enroll it afresh. If it covered the whole subtree, all known folders have lost
  // their watch and need a look.
  if (kind == 6) {
    if (t == "." && subtree_) all_ = true;
    unenroll(t);
    kind = 0;
    hasName = false;
  }
  if (hasName && named) {
    if (!validWatchName(n.Name, r.subtree)) return base::Fail(errInvalidName());
    std::string p = slashJoin(t, n.Name);
    if (!ignores(p)) {
      stats_.insert(p);
      if (kind == 1) writes_.insert(p);
      // The marks share one limit. A notice of kind 1 adds to both stats_ and writes_, so with a
      // limit of 8192 and no other marks the 4097th such path brings the sum to 8194, and the
      // single marks give way to one full look.
      if (int64_t(lists_.size() + stats_.size() + writes_.size()) > opts_.MaxEntries) {
        all_ = true;
        lists_.clear();
        stats_.clear();
        writes_.clear();
      }
    }
    return {};
  }
  // Without a name, any child may have changed, so a followed folder is listed; other targets are
  // only read again themselves.
  if (named) {
    lists_.insert(t);
  } else {
    stats_.insert(t);
  }
  if (kind == 1) writes_.insert(t);
  return {};
}

// ---- first walk ----

base::Result<std::vector<FileEvent>> Scan::start() {
  auto st = TRY(lstatPath(w_.Root()));
  dir_ = w_.Root();
  // A file is watched through its folder, so that the handle stays valid when the file is deleted
  // or replaced.
  if (!st.IsDir()) {
    file_ = true;
    dir_ = osParent(w_.Root());
    name_ = osBase(w_.Root());
  }
  root_ = TRY(fileWatchOpenRoot(dir_));
  identity_ = TRY(root_->Lstat("."));
  FileStat dirSt = file_ ? TRY(lstatPath(dir_)) : st;
  // The path was read before the handle was opened. Different identities mean the folder was
  // swapped in between, and the handle would show another tree.
  if (!sameFile(dirSt, identity_)) return base::Fail(pathErr("watch", dir_, errRootChanged()));
  // Enrolled before the walk, so that a root moved or replaced during the walk is noticed.
  TRY(watchParent());
  FileStat from = file_ ? TRY(lstat(*root_, ".")) : identity_;
  before_.reset();
  TRY(visit(*root_, ".", from));
  // Empty rather than filled with the walk's findings: only paths that raced with the walk reach
  // the comparison in events().
  before_.emplace();
  return events();
}

// Opens a folder and checks that it is the one the caller has seen. The root reuses the handle
// already held, and owned then stays null. The status is read through the handle, so it describes
// the folder that will be listed, whatever its path names by now.
base::Result<OpenedDir> Scan::openDir(const Rooted& h, const std::string& name,
                                      const std::string& path, const FileWatchID& expected) {
  OpenedDir d;
  if (path != ".") {
    auto r = h.OpenDir(name);
    if (!r) return base::Fail(openError(r.error(), h, name, path, expected));
    d.owned = std::move(*r);
    d.h = d.owned.get();
  } else {
    d.h = root_.get();
  }
  auto st = d.h->Lstat(".");
  if (!st) return base::Fail(pathError(st.error(), path));
  if (!st->IsDir() || idOf(*st) != expected) return base::Fail(watchError(path));
  d.info = *st;
  return d;
}

// Tells a failed open from a race. If the name no longer leads to the expected folder, the result
// is errRootChanged, which visit() and list() answer with a new look; otherwise the open error
// itself stands.
base::Error Scan::openError(const base::Error& err, const Rooted& h, const std::string& name,
                            const std::string& path, const FileWatchID& expected) {
  if (notExist(err) || fileWatchInaccessible(err)) return pathError(err, path);
  auto ls = h.Lstat(name);
  if (!ls) return pathError(ls.error(), path);
  if (ls->IsDir() && idOf(*ls) == expected) return pathError(err, path);
  return watchError(path);
}

// Enrolls, records and descends into one object that has no entry yet. Losing it on the way is no
// error: the result is still success, and its parent is put in races_. The given status may be
// stale, so up to three attempts are made to get a watch and a status of the same object.
base::Result<> Scan::visit(const Rooted& h, const std::string& path, FileStat info) {
  TRY(w_.Context().Err());
  // The root counts as an entry: with a limit of 8192, the 8193rd object fails the walk.
  if (int64_t(entries_.size()) >= opts_.MaxEntries || int64_t(races_.size()) > opts_.MaxEntries) {
    return base::Fail(errEntryLimit());
  }
  bool rootDir = path == "." && !file_;
  bool vanished = false;
  bool done = false;
  for (int attempt = 0; attempt < 3 && !vanished && !done; ++attempt) {
    if (enrolls(path, info)) {
      // The watch comes first and the status is read again after it. A change before the second
      // read shows in that status, and a later one reaches the watch; the other order would leave
      // a gap.
      auto r = enroll(path, info);
      // These errors are final. Any other is held back until the new status shows whether the
      // object had simply moved away.
      if (!r && (base::Is(r.error(), base::ErrPermission) ||
                 base::Is(r.error(), platform::NotSupported()) ||
                 base::Is(r.error(), base::ErrCanceled))) {
        return r;
      }
      auto ns = lstat(h, path);
      if (!rootDir && ((!ns && notExist(ns.error())) || (!r && notExist(r.error())))) {
        vanished = true;
        break;
      }
      if (!ns) return base::Fail(ns.error());
      // The path now names another object, so the watch may belong to the wrong one. The next
      // attempt starts from the new status, and add() swaps the target.
      if (!sameFile(*ns, info)) {
        if (rootDir) return base::Fail(errRootChanged());
        races_.insert(path);
        info = *ns;
        continue;
      }
      if (!r) return r;
      info = *ns;
    } else {
      unenroll(path);
    }

    std::optional<OpenedDir> opened;
    if (descends(path, info.IsDir())) {
      auto d = openDir(h, base(path), path, idOf(info));
      if (d) {
        // The handle's status is newer than the one from the path and certain to match what will
        // be listed. An inaccessible folder skips this, and is recorded without contents.
        opened = std::move(*d);
        info = opened->info;
      } else if (!inaccessible(path, d.error())) {
        if (path == ".") return base::Fail(d.error());
        if (notExist(d.error())) {
          vanished = true;
          break;
        }
        if (!base::Is(d.error(), errRootChanged())) return base::Fail(d.error());
        races_.insert(path);
        auto ns = lstat(h, path);
        if (!ns) {
          if (notExist(ns.error())) {
            vanished = true;
            break;
          }
          return base::Fail(ns.error());
        }
        info = *ns;
        continue;
      }
    }
    set(path, info);
    done = true;
    // A folder that left while it was listed takes along whatever was recorded below it.
    if (opened && !TRY(enter(*opened, path))) {
      removeTree(path);
      done = false;
      vanished = true;
    }
    break;
  }
  if (done) return {};
  // Reached when the object vanished or kept changing through all attempts. No target may remain
  // without an entry.
  unenroll(path);
  races_.insert(slashParent(path));
  return {};
}

// Visits the entries of an opened folder; false when the folder left its path before its
// listing ended (its listing goes by path on some systems).
base::Result<bool> Scan::enter(const OpenedDir& d, const std::string& path) {
  auto lister = d.h->List();
  if (!lister) {
    if (inaccessible(path, lister.error())) return true;
    if (path != "." && notExist(lister.error())) return false;
    return base::Fail(pathError(lister.error(), path));
  }
  while (true) {
    // Reads up to 128 names at a time; an empty batch ends the listing.
    auto batch = (*lister)->Next(128);
    if (!batch) {
      if (inaccessible(path, batch.error())) return true;
      if (path != "." && notExist(batch.error())) return false;
      return base::Fail(pathError(batch.error(), path));
    }
    if (batch->empty()) return true;
    for (const auto& e : *batch) {
      std::string child = slashJoin(path, e.Name);
      if (skip(child, e.IsDir)) continue;
      auto cs = d.h->Lstat(e.Name);
      if (!cs) {
        if (notExist(cs.error())) {
          // Listed but already gone: the folder changed under the walk, which events() counts as a
          // write to it.
          races_.insert(path);
          continue;
        }
        if (inaccessible(child, cs.error())) continue;
        return base::Fail(pathError(cs.error(), child));
      }
      // Goes down through the open handle, so a folder renamed above it does not lead the walk
      // elsewhere.
      TRY(visit(*d.h, child, *cs));
    }
  }
}

// A failed watch of name (below h) whose object left or was replaced since its status st was
// read: a race that a new look settles, not a fault of the watch.
bool Scan::raced(const base::Result<>& r, const Rooted& h, const std::string& name,
                 const FileStat& st) const {
  if (r || base::Is(r.error(), base::ErrCanceled)) return false;
  if (notExist(r.error())) return true;
  // Other errors say nothing about a race by themselves, so the name is read again and compared.
  auto now = h.Lstat(name);
  return now ? !sameFile(*now, st) : notExist(now.error());
}

// ---- updates ----

base::Result<std::vector<FileEvent>> Scan::update() {
  TRY(w_.Context().Err());
  auto ds = TRY(lstatPath(dir_));
  if (!ds.IsDir() || !sameFile(ds, identity_)) {
    return base::Fail(pathErr("watch", dir_, errRootChanged()));
  }
  TRY(watchParent());
  before_.emplace();
  if (file_) {
    bool wasAll = std::exchange(all_, false);
    if (wasAll || !stats_.empty()) TRY(statFile());
    stats_.clear();
    return events();
  }
  if (all_) {
    // The full look becomes ordinary listings, so both cases share the code below.
    for (const auto& [p, e] : entries_) {
      if (e.isDir() && (p == "." || opts_.Recursive)) lists_.insert(p);
    }
  }
  auto stats = stats_;
  for (const auto& p : stats) TRY(stat(p));
  // Parents go first, because listing one also lists its marked children through the open handle
  // and takes them out of lists_. The erase then returns 0 and they are not listed twice. An
  // earlier listing may also have removed a folder, hence listable().
  for (const auto& p : shallowFirst(lists_)) {
    if (lists_.erase(p) && listable(p)) TRY(list(nullptr, p));
  }
  all_ = false;
  lists_.clear();
  stats_.clear();
  return events();
}

// Settles one marked path, starting at its nearest known ancestor. If "a/b/new" is marked and only
// "a" is known, "a" is listed and the walk finds the rest. A known "a/f" is read directly, and its
// parent is listed only if it is gone or replaced.
base::Result<> Scan::stat(const std::string& path) {
  std::string anchor = path;
  while (anchor != "." && !has(anchor)) anchor = slashParent(anchor);
  bool known = has(path);
  // An ignored new child would otherwise cost a listing of its whole folder. Deeper paths are left
  // to the walk, which asks about each level.
  if (!known && slashParent(path) == anchor && opts_.Ignore && listable(anchor)) {
    auto s = root_->Lstat(osForm(path));
    if (s && skip(path, s->IsDir())) return {};
  }
  // Reads the anchor itself when it is the marked path or cannot be listed. An unknown path below
  // a listable folder needs the listing instead, as does the root.
  if (anchor != "." && !(!known && listable(anchor))) {
    auto s = root_->Lstat(osForm(anchor));
    if (s && idOf(*s) == entries_.at(anchor).id) {
      set(anchor, *s);
      auto r = enroll(anchor, *s);
      if (!raced(r, *root_, osForm(anchor), *s)) return r;
      lists_.insert(slashParent(anchor));
      return {};
    }
    if (!s) {
      if (inaccessible(anchor, s.error())) return {};
      if (!notExist(s.error())) return base::Fail(pathError(s.error(), anchor));
    }
    // Gone or another object: the parent's listing drops the old entry and visits what is there
    // now.
    lists_.insert(slashParent(anchor));
    return {};
  }
  lists_.insert(anchor);
  return {};
}

// Compares one known folder with its contents. With a parent handle it is opened by its last name,
// otherwise by its path from the root. Known subfolders are only refreshed unless they are marked
// too; new ones are walked in full.
base::Result<> Scan::list(const Rooted* parent, const std::string& path) {
  FileWatchID expected;
  if (auto e = entries_.find(path); e != entries_.end()) expected = e->second.id;
  auto d = parent ? openDir(*parent, slashBase(path), path, expected)
                  : openDir(*root_, osForm(path), path, expected);
  if (!d) {
    if (path == ".") return base::Fail(d.error());
    if (notExist(d.error()) || base::Is(d.error(), errRootChanged())) {
      // The folder is not what the image holds, so the parent is listed instead. The climb ends at
      // the root, where the same failure is returned.
      return list(nullptr, slashParent(path));
    }
    if (inaccessible(path, d.error())) return {};
    return base::Fail(d.error());
  }
  // A folder removed between its opening and its watch is its parent's news.
  if (auto r = enroll(path, d->info); !r) {
    if (path == "." || !raced(r, parent ? *parent : *root_,
                              parent ? slashBase(path) : osForm(path), d->info)) {
      return r;
    }
    return list(nullptr, slashParent(path));
  }
  set(path, d->info);
  // skip() fills this again from the names found now, so folders that are no longer ignored or no
  // longer exist do not go on hiding notices.
  ignored_.erase(path);
  std::set<std::string> seen;
  // A folder that leaves its path while listed (listings go by path on some systems) is its
  // parent's news too.
  auto lister = d->h->List();
  if (!lister) {
    if (inaccessible(path, lister.error())) return {};
    if (path != "." && notExist(lister.error())) return list(nullptr, slashParent(path));
    return base::Fail(pathError(lister.error(), path));
  }
  while (true) {
    auto batch = (*lister)->Next(128);
    if (!batch) {
      if (inaccessible(path, batch.error())) return {};
      if (path != "." && notExist(batch.error())) return list(nullptr, slashParent(path));
      return base::Fail(pathError(batch.error(), path));
    }
    if (batch->empty()) break;
    for (const auto& e : *batch) {
      std::string child = slashJoin(path, e.Name);
      if (skip(child, e.IsDir)) continue;
      // Ignored names are left out on purpose: a former entry that is ignored now is removed
      // below.
      seen.insert(e.Name);
      auto cs = d->h->Lstat(e.Name);
      if (!cs) {
        if (notExist(cs.error())) {
          races_.insert(path);
          seen.erase(e.Name);
          continue;
        }
        // The name stays in seen, so a child that can no longer be read keeps its former entry.
        if (inaccessible(child, cs.error())) continue;
        return base::Fail(pathError(cs.error(), child));
      }
      if (auto old = entries_.find(child); old != entries_.end()) {
        // The same object is updated in place. A different one under the same name loses its
        // entry, its target and everything below it before it is visited as new; touch() has kept
        // the old state for the comparison.
        if (old->second.id == idOf(*cs)) {
          set(child, *cs);
          auto r = enroll(child, *cs);
          if (!raced(r, *d->h, e.Name, *cs)) {
            if (!r) return r;
            continue;
          }
          // Gone or replaced before its watch: whatever is there now is looked at afresh.
          removeTree(child);
          cs = d->h->Lstat(e.Name);
          if (!cs) {
            seen.erase(e.Name);
            races_.insert(path);
            if (notExist(cs.error()) || inaccessible(child, cs.error())) continue;
            return base::Fail(pathError(cs.error(), child));
          }
        } else {
          removeTree(child);
        }
      }
      TRY(visit(*d->h, child, *cs));
    }
  }
  // Copied for the same reason as in removeTree(), which erases from this set.
  std::vector<std::string> names;
  if (auto c = children_.find(path); c != children_.end()) {
    names.assign(c->second.begin(), c->second.end());
  }
  for (const auto& n : names) {
    if (!seen.contains(n)) removeTree(slashJoin(path, n));
  }
  // Read again, because the removals have changed the set.
  names.clear();
  if (auto c = children_.find(path); c != children_.end()) {
    names.assign(c->second.begin(), c->second.end());
  }
  for (const auto& n : names) {
    std::string c = slashJoin(path, n);
    // A marked child is listed while its parent is open, and leaves lists_ so that update() passes
    // over it.
    if (lists_.erase(c) && listable(c)) TRY(list(d->h, c));
  }
  return {};
}

// The counterpart of list() for a single file. A missing file is no error: its entry and target
// go, while the parent's watch remains and reports when the name comes back.
base::Result<> Scan::statFile() {
  auto s = lstat(*root_, ".");
  if (!s) {
    if (notExist(s.error())) {
      if (has(".")) removeTree(".");
      return {};
    }
    if (inaccessible(".", s.error())) return {};
    return base::Fail(s.error());
  }
  if (auto e = entries_.find("."); e != entries_.end()) {
    if (e->second.id == idOf(*s)) {
      set(".", *s);
      auto r = enroll(".", *s);
      if (!raced(r, *root_, name_, *s)) return r;
      // Gone or replaced before its watch: looked at afresh, without the former entry.
      removeTree(".");
      // Ends in visit(), as there is no entry left to compare with.
      return statFile();
    }
    removeTree(".");
  }
  return visit(*root_, ".", *s);
}

// Turns the kept states and write marks into events and clears them for the next round.
std::vector<FileEvent> Scan::events() {
  for (const auto& p : races_) writes_.insert(p);
  for (const auto& p : writes_) {
    // A path marked as written may show no difference. Giving it its present entry as its former
    // state lets the comparison consider it.
    if (auto e = entries_.find(p); e != entries_.end() && !before_->contains(p)) {
      (*before_)[p] = {e->second, true};
    }
  }
  auto ev = fileWatchDiff(*before_, entries_, writes_);
  auto b = before_->find(".");
  auto now = entries_.find(".");
  bool hadFile = file_ && b != before_->end() && b->second.ok;
  // A file replaced by another under the same name, as when a program saves by renaming a new file
  // over the old one, becomes a single write.
  if (hadFile && now != entries_.end() && !b->second.entry.isDir() && !now->second.isDir() &&
      b->second.entry.id != now->second.id) {
    ev = {{FileOp::Write, ".", "", false}};
  }
  removed_ = {};
  // Kept for removedFile(), so that the batch can carry the identity of the file that went.
  if (hadFile && now == entries_.end()) removed_ = {b->second.entry.id, true};
  before_->clear();
  writes_.clear();
  races_.clear();
  return ev;
}

}  // namespace

// The type is part of the identity: if a deleted file's index is given to a new folder, the two
// still differ.
FileWatchID idOf(const FileStat& st) {
  return {st.Volume, st.Index, st.Mode & kFileWatchTypeBits};
}

platform::FileInfo targetInfo(const FileStat& st) {
  platform::FileInfo fi;
  fi.Size = st.Size;
  // MTime counts nanoseconds, and the cast cuts off what the system clock cannot hold. With ticks
  // of 100 ns, 1250 ns become 12 ticks.
  fi.ModTime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(st.MTime)));
  fi.Mode = st.Mode;
  if (st.HasID) fi.Identity = std::pair{st.Volume, st.Index};
  return fi;
}

namespace {

struct RootWrap {
  std::mutex mu;
  RootWrapper wrap;
};

// Built on first use, which C++ makes safe across threads.
RootWrap& rootWrap() {
  static RootWrap w;
  return w;
}

}  // namespace

void setRootWrapperForTest(RootWrapper wrap) {
  auto& w = rootWrap();
  std::lock_guard lock(w.mu);
  w.wrap = std::move(wrap);
}

// The folder is opened by name from its parent's handle, except at the top of a file system, where
// there is no parent.
base::Result<std::unique_ptr<Rooted>> fileWatchOpenRoot(const std::string& dir) {
  std::string parent = osParent(dir);
  std::unique_ptr<Rooted> root;
  if (parent == dir) {
    root = TRY(openRooted(dir));
  } else {
    auto p = TRY(openRooted(parent));
    root = TRY(p->OpenDir(osBase(dir)));
  }
  auto& w = rootWrap();
  std::lock_guard lock(w.mu);
  // The wrapper runs with the lock held, so it must not call setRootWrapperForTest() or open
  // another root: the mutex is not recursive.
  return w.wrap ? w.wrap(std::move(root)) : std::move(root);
}

std::unique_ptr<Looker> newScan(FileWatcher& w) { return std::make_unique<Scan>(w); }


}  // namespace vexo::watch::detail
