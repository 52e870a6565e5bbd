// The hint-driven watcher: native targets on the watched folders only, and from their
// notices the folders that must be examined again. Keeps no image of files.
#include <algorithm>

#include "vexo/base/file.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/watch/internal.h"

namespace vexo::watch::detail {

namespace {

// The length test keeps the index in range, and the slash test stops "ab" from counting as below
// "a". A path is not under itself.
bool under(const std::string& p, const std::string& dir) {
  return p.size() > dir.size() && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/';
}

// A hint stands for everything below its folder, so a folder with a hinted ancestor is left out:
// {"a", "a/b", "c/d"} gives "a" and "c/d", and "." replaces all others.
std::vector<FileEvent> fileWatchHintEvents(const std::set<std::string>& hints) {
  if (hints.contains(".")) return {{FileOp::Hint, ".", "", true}};
  std::vector<FileEvent> out;
  for (const auto& p : shallowFirst(hints)) {
    bool covered = false;
    for (std::string a = slashParent(p); a != "."; a = slashParent(a)) {
      if (hints.contains(a)) {
        covered = true;
        break;
      }
    }
    if (!covered) out.push_back({FileOp::Hint, p, "", true});
  }
  std::sort(out.begin(), out.end(),
            [](const FileEvent& a, const FileEvent& b) { return a.Path < b.Path; });
  return out;
}

// Works in two phases: mark only sorts notices into sets, and update then looks at the disk,
// repairs the registrations and turns hints_ into events. Paths are slash paths relative to the
// watched folder, with "." for the folder itself and ".." for the root's parent.
class Hints final : public Looker {
 public:
  explicit Hints(FileWatcher& w) : w_(w), opts_(w.Options()) {}

  void close() override { root_.reset(); }
  void lookAll() override { all_ = true; }
  FileWatchGone removedFile() override { return {}; }
  bool pending() override {
    return all_ || check_ || !hints_.empty() || !walks_.empty() || !checks_.empty();
  }
  bool gone() override { return rootGone(dir_, identity_); }
  std::vector<FileEvent> goneEvents() override { return {{FileOp::Remove, ".", "", !file_}}; }

  base::Result<std::vector<FileEvent>> start() override {
    auto st = TRY(lstatPath(w_.Root()));
    dir_ = w_.Root();
    if (!st.IsDir()) {
      file_ = true;
      dir_ = osParent(w_.Root());
      name_ = osBase(w_.Root());
    }
    root_ = TRY(fileWatchOpenRoot(dir_));
    identity_ = TRY(root_->Lstat("."));
    FileStat dirSt = file_ ? TRY(lstatPath(dir_)) : st;
    // The path and the open handle were examined separately, so a folder swapped in between shows
    // up here as a different identity.
    if (!sameFile(dirSt, identity_)) return base::Fail(pathErr("watch", dir_, errRootChanged()));
    // For a watched file, ".." is the folder holding it and the only target; for a folder, it
    // brings notices about the root's own name.
    TRY(watchParent());
    if (!file_) TRY(enrollTree(*root_, ".", ".", identity_, nullptr));
    return std::vector<FileEvent>{};
  }

  base::Result<> mark(const platform::FileWatchNotice& n) override {
    if (auto e = noticeError(n, ids_, all_)) return *e;
    auto it = ids_.find(n.Target);
    if (it == ids_.end()) return {};
    // A copy, because unenroll erases the map entry this string comes from.
    std::string t = it->second;
    if (t == "..") {
      // Notices about the root's siblings are dropped here; the others make update verify the root
      // again.
      bool counts = n.Kind == 6 || n.Name == osBase(w_.Root()) || (file_ && n.Name.empty());
      if (n.Kind == 6) unenroll("..");
      if (counts) {
        if (file_) hints_.insert(".");
        check_ = true;
      }
      return {};
    }
    if (n.Kind == 6) {
      // Losing a whole-tree target silences every folder below it, so all must be looked at again.
      // This is tested before unenroll, which clears subtree_.
      if (t == "." && subtree_) all_ = true;
      unenroll(t);
      // The walk lets update register whatever folder has this path by then.
      walks_.insert(t);
      hints_.insert(slashParent(t));
      return {};
    }
    if (!n.Name.empty()) {
      if (!validWatchName(n.Name, subtree_ && t == ".")) return base::Fail(errInvalidName());
      std::string p = slashJoin(t, n.Name);
      // The hint names the folder holding the changed entry: "a/b/x" under "." hints "a/b".
      // Without recursion only direct children of the root count.
      std::string d = slashParent(p);
      if ((opts_.Recursive || d == ".") && !ignores(d)) {
        hints_.insert(d);
        if (opts_.Recursive && !subtree_) {
          // A name that is already a target may now belong to another object, so it is checked as
          // well as walked.
          if (targets_.contains(p)) checks_.insert(p);
          walks_.insert(p);
          // Beyond the entry limit, the path sets are given up for one full look, which bounds
          // their growth.
          if (int64_t(walks_.size() + checks_.size()) > opts_.MaxEntries) {
            all_ = true;
            walks_.clear();
            checks_.clear();
          }
        }
      }
      return {};
    }
    checks_.insert(t);
    hints_.insert(t);
    return {};
  }

  base::Result<std::vector<FileEvent>> update() override {
    TRY(w_.Context().Err());
    // root_ stays on the folder it opened even if the path now leads elsewhere, so the path itself
    // is compared on each update.
    auto ds = TRY(lstatPath(dir_));
    if (!ds.IsDir() || !sameFile(ds, identity_)) {
      return base::Fail(pathErr("watch", dir_, errRootChanged()));
    }
    // Does nothing while ".." is held; registers it again after mark has dropped it.
    TRY(watchParent());
    check_ = false;
    if (file_) {
      bool report = all_ || !hints_.empty();
      all_ = false;
      hints_.clear();
      if (report) return std::vector<FileEvent>{{FileOp::Hint, ".", "", false}};
      return std::vector<FileEvent>{};
    }
    if (all_) {
      all_ = false;
      walks_.clear();
      checks_.clear();
      hints_ = {"."};
      if (!targets_.contains(".")) subtree_ = false;
      // The walk collects the folders it still finds; any other target except ".." is stale.
      std::set<std::string> keep;
      TRY(enrollTree(*root_, ".", ".", identity_, &keep));
      // Gathered first, since unenroll erases from the map being iterated.
      std::vector<std::string> stale;
      for (const auto& [p, r] : targets_) {
        if (p != ".." && !keep.contains(p)) stale.push_back(p);
      }
      for (const auto& p : stale) unenroll(p);
    } else {
      if (!targets_.contains(".")) TRY(enrollTree(*root_, ".", ".", identity_, nullptr));
      // Checks run before walks because a failed check queues a walk. Shallow first, a replaced
      // "a" takes "a/b" with it, and the later check of "a/b" finds no target.
      for (const auto& p : shallowFirst(checks_)) {
        auto t = targets_.find(p);
        if (t == targets_.end()) continue;
        auto ls = root_->Lstat(osForm(p));
        if (ls && ls->IsDir() && idOf(*ls) == t->second.identity) continue;
        unenrollTree(p);
        walks_.insert(p);
      }
      checks_.clear();
      for (const auto& p : shallowFirst(walks_)) {
        // Registering "a" also registers the folders below it, so a later "a/b" is usually a
        // target already.
        if (targets_.contains(p) || ignores(p)) continue;
        auto ls = root_->Lstat(osForm(p));
        if (ls && ls->IsDir()) TRY(enrollTree(*root_, osForm(p), p, *ls, nullptr));
      }
      walks_.clear();
    }
    auto events = fileWatchHintEvents(hints_);
    hints_.clear();
    return events;
  }

 private:
  struct Ref {
    uint64_t id = 0;
    FileWatchID identity;
    bool subtree = false;
  };

  // Climbs towards the root, so anything inside an ignored folder is ignored too: "a/b/c" asks
  // about "a/b/c", "a/b" and "a", but not ".".
  bool ignores(std::string p) const {
    if (!opts_.Ignore) return false;
    for (; p != "." && !p.empty(); p = slashParent(p)) {
      if (opts_.Ignore(p, true)) return true;
    }
    return false;
  }

  base::Result<> watchParent() {
    std::string parent = osParent(w_.Root());
    if (parent == w_.Root() || targets_.contains("..")) return {};
    auto st = TRY(lstatPath(parent));
    return add("..", st);
  }

  // Opens name relative to the parent's handle, while path is the same folder relative to the
  // root. A subfolder that vanished or cannot be reached is skipped without error; for the root
  // the same is a failure. If info is given, a folder with another identity is left alone.
  base::Result<> enrollTree(const Rooted& parent, const std::string& name, const std::string& path,
                            std::optional<FileStat> info, std::set<std::string>* keep) {
    TRY(w_.Context().Err());
    std::unique_ptr<Rooted> owned;
    const Rooted* h = root_.get();
    if (path != ".") {
      auto r = parent.OpenDir(name);
      if (!r) {
        if (!notExist(r.error()) && !fileWatchInaccessible(r.error())) {
          auto ls = parent.Lstat(name);
          if (ls && ls->IsDir()) return base::Fail(r.error());
        }
        return {};
      }
      owned = std::move(*r);
      h = owned.get();
    }
    auto st = h->Lstat(".");
    if (!st) {
      if (path != "." && (notExist(st.error()) || fileWatchInaccessible(st.error()))) return {};
      return base::Fail(st.error());
    }
    if (info && !sameFile(*info, *st)) return {};
    if (keep) keep->insert(path);
    // Registering comes before listing, so that a subfolder made in the meantime is either listed
    // or announced by a notice.
    TRY(enroll(path, *st));
    // The enroll just above may have set subtree_; one target then covers the tree and no descent
    // is needed.
    if (!opts_.Recursive || subtree_) return {};
    std::vector<std::string> names;
    auto lister = h->List();
    if (lister) {
      while (true) {
        auto batch = (*lister)->Next(1024);
        if (!batch) {
          lister = base::Fail(batch.error());
          break;
        }
        if (batch->empty()) break;
        for (const auto& e : *batch) {
          if (e.IsDir) names.push_back(e.Name);
        }
      }
    }
    if (!lister) {
      if (path != "." && (notExist(lister.error()) || fileWatchInaccessible(lister.error()))) {
        return {};
      }
      return base::Fail(lister.error());
    }
    for (const auto& n : names) {
      std::string child = slashJoin(path, n);
      if (opts_.Ignore && opts_.Ignore(child, true)) continue;
      TRY(enrollTree(*h, n, child, std::nullopt, keep));
    }
    return {};
  }

  // Keeps a target whose identity is unchanged and replaces one whose object differs. If
  // registration fails because the folder has gone or changed, the error becomes a hint for its
  // parent.
  base::Result<> enroll(const std::string& path, const FileStat& st) {
    if (auto t = targets_.find(path); t != targets_.end()) {
      if (t->second.identity == idOf(st)) return {};
      unenroll(path);
    }
    if (int64_t(targets_.size()) >= opts_.MaxEntries) return base::Fail(errEntryLimit());
    auto r = add(path, st);
    if (r || base::Is(r.error(), base::ErrCanceled)) return r;
    auto ls = root_->Lstat(osForm(path));
    // The failure counts as real if the same object is still there, or if its status cannot be
    // read for a reason other than absence.
    bool itsFault = (ls && sameFile(*ls, st)) || (!ls && !notExist(ls.error()));
    if (itsFault && !fileWatchInaccessible(r.error())) return r;
    if (path == ".") return base::Fail(pathErr("watch", dir_, errRootChanged()));
    hints_.insert(slashParent(path));
    return {};
  }

  // A recursive root first tries a single target for the whole tree. If that is not supported,
  // noSubtree_ remembers it and each folder gets its own target.
  base::Result<> add(const std::string& path, const FileStat& st) {
    std::string os = path == ".." ? osParent(w_.Root()) : osJoin(w_.Root(), osForm(path));
    if (path == "." && opts_.Recursive && !noSubtree_) {
      uint64_t id = ++next_;
      auto r = w_.Native().Add({id, os, true, targetInfo(st), true});
      if (r) {
        subtree_ = true;
        record(".", id, st, true);
        return {};
      }
      if (!base::Is(r.error(), platform::NotSupported())) {
        return base::Fail(pathErr("watch", os, r.error()));
      }
      noSubtree_ = true;
    }
    uint64_t id = ++next_;
    auto r = w_.Native().Add({id, os, true, targetInfo(st), false});
    if (r) {
      record(path, id, st, false);
      return {};
    }
    if (base::Is(r.error(), base::ErrCanceled)) return r;
    return base::Fail(pathErr("watch", os, r.error()));
  }

  void record(const std::string& path, uint64_t id, const FileStat& st, bool subtree) {
    targets_[path] = {id, idOf(st), subtree};
    ids_[id] = path;
  }

  // The path is read again after both erases, so callers must not pass a reference to a string
  // stored in targets_ or ids_.
  void unenroll(const std::string& path) {
    auto t = targets_.find(path);
    if (t == targets_.end()) return;
    uint64_t id = t->second.id;
    targets_.erase(t);
    ids_.erase(id);
    w_.Native().Remove(id);
    if (path == ".") subtree_ = false;
  }

  void unenrollTree(const std::string& path) {
    std::vector<std::string> gone;
    for (const auto& [p, r] : targets_) {
      if (p == path || under(p, path)) gone.push_back(p);
    }
    for (const auto& p : gone) unenroll(p);
  }

  FileWatcher& w_;
  const FileWatchOptions& opts_;
  std::unique_ptr<Rooted> root_;
  // Taken once in start; update and gone compare the folder at dir_ with it.
  FileStat identity_;
  std::string dir_;
  bool file_ = false;
  std::string name_;
  // targets_ and ids_ are inverse maps, changed together in record and unenroll.
  std::unordered_map<std::string, Ref> targets_;
  std::unordered_map<uint64_t, std::string> ids_;
  // Incremented before use, so ids start at 1 and are not reused: 0 means the whole watch in
  // noticeError, and late notices of a removed target match nothing.
  uint64_t next_ = 0;
  bool subtree_ = false, noSubtree_ = false;
  // Folders to report, paths where a folder may need registering, and targets whose identity must
  // be verified.
  std::set<std::string> hints_, walks_, checks_;
  bool check_ = false, all_ = false;
};

}  // namespace

std::unique_ptr<Looker> newHints(FileWatcher& w) { return std::make_unique<Hints>(w); }

}  // namespace vexo::watch::detail
