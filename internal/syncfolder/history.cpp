/*
 * Pages back through the chain of snapshots, takes a named snapshot, and restores a single file
 * from an old one. A restore syncs first, then takes the remote index, the old snapshot and a
 * fresh scan, and goes on only if disk and head agree on the file. It publishes the new table
 * before it touches the folder, and records in state.json only what was applied.
 */
#include <set>

#include "internal/syncfolder/engine.h"
#include "internal/syncfolder/transfer.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/base/strings.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

// Walks the Parent links from the head, or from cursor. With a chain C, B, A and limit 2 the page
// holds C and B and Next is A; passing A as the cursor returns A and an empty Next.
Result<SnapshotPage> listSnapshots(Engine& e, std::stop_token stop, const std::string& cursor, int64_t limit) {
  remoteIndex r = TRY(remote(e, stop));
  // A limit outside 1 to 100 is not clamped: both 0 and 101 give 25.
  size_t size = limit >= 1 && limit <= 100 ? static_cast<size_t>(limit) : 25;
  SnapshotPage page;
  std::set<std::string> met;
  for (std::string id = cursor.empty() ? r.Index.Head : cursor;;) {
    if (id.empty() || page.Snapshots.size() == size) {
      page.Next = id;
      return page;
    }
    // The page size already bounds the loop; this keeps a repeated parent from filling the page
    // with duplicates.
    if (!met.insert(id).second) return Fail(NewError("snapshot history contains a cycle"));
    Snapshot s = TRY(readSnapshot(e, stop, id, r.Index.ID));
    int64_t files = 0;
    for (const auto& [p, entry] : s.Files) files += present(entry) && !entry.Directory;
    page.Snapshots.push_back({s.ID, s.Parent, s.Device, s.Name, s.Reason, s.Created, files});
    id = s.Parent;
  }
}

Result<> createSnapshot(Engine& e, std::stop_token stop, const std::string& name, Report& report) {
  if (vexo::base::TrimSpace(name).size() > 256) return Fail(NewError("snapshot name must be at most 256 bytes"));
  return run(e, stop, true, name, true, report);
}

Result<> restoreFile(Engine& e, std::stop_token stop, const std::string& snapshot, const std::string& path,
                     Report& report) {
  if (!validPath(path) || ignored(path)) return Fail(NewError("invalid restore path"));
  std::string target = TRY(safeTarget(e.Root, path));
  // The commit handed over does nothing: it only asks the host whether the target may change,
  // before any sync or download.
  if (e.Apply) TRY(e.Apply(stop, target, [] { return Result<>{}; }));
  TRY(Run(e, stop, true, report));
  if (report.Waiting > 0) return Fail(ErrCanvasOpen);
  remoteIndex r = TRY(remote(e, stop));
  Snapshot s = TRY(readSnapshot(e, stop, snapshot, r.Index.ID));
  auto want = s.Files.find(path);
  if (want == s.Files.end() || !present(want->second) || want->second.Directory) {
    return Fail(NewError("this snapshot does not contain the selected file"));
  }
  // Forced, so the comparison below rests on the bytes on disk and not on the stat cache.
  scanResult sc = TRY(scan(e, stop, true));
  const Table& head = *r.Index.Files;
  auto localAt = [&](const std::string& p) {
    auto it = sc.Files.find(p);
    return it == sc.Files.end() ? localFile{} : it->second;
  };
  auto headAt = [&](const std::string& p) {
    auto it = head.find(p);
    return it == head.end() ? Entry{} : it->second;
  };
  localFile local = localAt(path);
  // An edit made since the sync is in no snapshot yet, and the restore would overwrite it.
  if (!same(local.Entry, headAt(path))) {
    return Fail(NewError("this file changed while preparing the restore; sync and try again"));
  }
  e.transferred = {};
  vexo::base::ScopeExit stats([&] { report.Transfer = e.transferred; });
  TRY(seedLocalChunks(stop, e, path, local));
  std::string dir = TRY(vexo::base::MkdirTemp(e.StateDir, "restore-"));
  vexo::base::ScopeExit removeDir([&] { (void)vexo::base::RemoveAll(dir); });
  std::string staged = TRY(downloadChunks(stop, e, dir, want->second));

  Manifest next{.Version = kManifestVersion, .ID = r.Index.ID, .Files = head, .Head = r.Index.Head};
  Entry restored = want->second;
  vexo::base::Clock& clock = e.Clock ? *e.Clock : vexo::base::SystemClock();
  // The restored version is dated now, not with the time stored in the old snapshot.
  restored.Modified = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.WallNow().time_since_epoch()).count();
  (*next.Files)[path] = restored;
  std::vector<std::string> folders;
  // Visits the ancestors from the inside out: for "a/b/c.txt" first "a/b", then "a".
  for (size_t slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/', slash - 1)) {
    std::string parent = path.substr(0, slash);
    const Entry& l = localAt(parent).Entry;
    if (present(l) && !l.Directory) return Fail(NewError("a local file occupies the restored file's parent folder"));
    Entry n = (*next.Files)[parent];
    if (present(n) && !n.Directory) return Fail(NewError("a file occupies the restored file's parent folder"));
    if (!present(n)) {
      (*next.Files)[parent] = Entry{.Modified = restored.Modified, .Directory = true};
      folders.push_back(parent);
    }
    // At 0, slash - 1 would wrap to npos and the search would start again from the end.
    if (slash == 0) break;
  }
  // An ancestor without an entry must not linger as a zero entry.
  for (auto it = next.Files->begin(); it != next.Files->end();) {
    it = it->second == Entry{} ? next.Files->erase(it) : std::next(it);
  }
  size_t slashName = path.rfind('/');
  std::string name = "Restore " + (slashName == std::string::npos ? path : path.substr(slashName + 1));
  TRY(publish(e, stop, next, r.ETag, name, r.Index, "restore"));
  diskState saved = TRY(state(e));
  Table base = saved.Files;
  // A parent's path is shorter than its child's, so "a" is made before "a/b".
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  for (const std::string& f : folders) {
    TRY(apply(e, stop, f, "", localAt(f), (*next.Files)[f]));
    base[f] = (*next.Files)[f];
  }
  // A deferred file is counted as waiting and keeps its old base entry, so the saved state does
  // not claim it is on disk.
  auto a = apply(e, stop, path, staged, local, restored);
  if (a) {
    base[path] = restored;
    ++report.Downloaded;
  } else if (vexo::base::Is(a.error(), ErrCanvasOpen)) {
    ++report.Waiting;
  } else {
    return Fail(a.error());
  }
  TRY(atomicJSON(e.StateDir + "/state.json", diskState{e.Identity, next.ID, base, next.Head}));
  report.Head = next.Head;
  return {};
}

}  // namespace plenith::syncfolder
