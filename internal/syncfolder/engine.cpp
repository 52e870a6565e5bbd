// Sections: the base state and the remote index; conflict names; the merge; the run.
#include "internal/syncfolder/engine.h"

#include <algorithm>
#include <set>

#include "internal/syncfolder/chunker.h"
#include "internal/syncfolder/transfer.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/base/strings.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

// =============================================================================================
// The base state and the remote index

Result<diskState> state(const Engine& e) {
  diskState fresh{.Identity = e.Identity};
  auto bytes = vexo::base::ReadFile(e.StateDir + "/state.json");
  if (!bytes) {
    // A missing file means a first run, with an empty ID that run accepts. Other read errors must
    // fail: an empty base would turn plain updates into conflicts.
    if (vexo::base::Is(bytes.error(), vexo::base::ErrNotExist)) return fresh;
    return Fail(bytes.error());
  }
  auto d = ReadDiskState(*bytes);
  if (!d) return Fail(vexo::base::Wrap(d.error(), "read sync state"));
  // A base agreed with another remote folder is dropped, since its paths would look lost from this
  // one and path would refuse them.
  if (d->Identity != e.Identity) return fresh;
  if (d->ID.empty()) d->Files.clear();
  return std::move(*d);
}

namespace {

Result<std::string> readIndexBytes(std::stop_token stop, vexo::base::Reader& r) {
  std::string out;
  std::string buf(64 << 10, '\0');
  // The size is checked before each read, so an index of exactly the limit passes, and out can
  // exceed the limit by at most one 64 KiB buffer before the failure.
  while (static_cast<int64_t>(out.size()) <= kMaxMetadataBytes) {
    if (stop.stop_requested()) return Fail(ErrCancelled);
    size_t got = TRY(r.Read(std::span(buf.data(), buf.size())));
    if (got == 0) return out;
    out.append(buf.data(), got);
  }
  return Fail(NewError("remote folder index exceeds 16 MiB"));
}

}  // namespace

Result<remoteIndex> remote(Engine& e, std::stop_token stop) {
  auto o = e.Store->Read(stop, std::string(kIndexKey));
  if (!o) {
    // No index yet is not an error. The empty ETag and ID tell run to make a new ID and publish
    // the first index.
    if (vexo::base::Is(o.error(), ErrObjectMissing)) {
      return remoteIndex{Manifest{.Version = kManifestVersion, .Files = Table{}}, ""};
    }
    return Fail(o.error());
  }
  std::string bytes = TRY(readIndexBytes(stop, *o->Body));
  o->Body.reset();
  auto index = ReadIndex(bytes);
  if (!index) return Fail(vexo::base::Wrap(index.error(), "invalid remote folder index"));
  if (index->Version != kManifestVersion || index->ID.empty()) {
    return Fail(NewError("the remote folder has an unsupported sync format"));
  }
  if (!validHash(index->Head)) return Fail(NewError("remote snapshot index has no valid current snapshot"));
  Snapshot head = TRY(readSnapshot(e, stop, index->Head, index->ID));
  // The table inside the index is optional. When present it must equal the snapshot's, and the
  // snapshot's is the one used from here on.
  if (index->Files && *index->Files != head.Files) {
    return Fail(NewError("current snapshot disagrees with the folder index"));
  }
  index->Files = head.Files;
  e.head = std::move(head);
  std::string_view tag = vexo::base::TrimSpace(o->ETag);
  if (o->ETag.empty()) return Fail(NewError("S3 must return an ETag for its folder index"));
  // A weak tag cannot serve as a write condition: HTTP's If-Match compares strongly, and a W/ tag
  // does not match under it. Trimming serves this test only; the tag is returned as received.
  if (tag.starts_with("W/")) {
    return Fail(NewError("S3 returned a weak ETag for its folder index; disable compression for this endpoint"));
  }
  return remoteIndex{std::move(*index), o->ETag};
}

// =============================================================================================
// Conflict names

std::string conflictName(const std::string& path, const std::string& device, const Entry& a, const Entry& b) {
  // Puts a tag of 8 hex digits before the extension, so docs/a.txt becomes docs/a (conflict
  // 1234abcd).txt for that tag. The tag depends only on the two hashes and the device, so a
  // repeated attempt arrives at the same name.
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot left of the last slash belongs to a folder: in v1.2/readme the dot is at 2 and the slash
  // at 4, so the tag goes at the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  std::string tag = digest(a.Hash + b.Hash + device).substr(0, 8);
  return path.substr(0, dot) + " (conflict " + tag + ")" + path.substr(dot);
}

// =============================================================================================
// The merge

namespace {

// A local change to make once the index is published: before is what the scan saw, entry what
// shall be there, and staged the downloaded file, empty for folders and deletions.
struct change {
  std::string name;
  localFile before;
  Entry entry;
  std::string staged;
};

// No record at all, as opposed to a recorded deletion below. The at method returns references to
// it, so it must outlive the mergers.
const Entry kNone{};
const Entry kDeleted{.Deleted = true};

bool liveFile(const Entry& e) { return present(e) && !e.Directory; }

// One attempt's merge of every path; what it decides lands in next, base and the queue.
struct merger {
  Engine& e;
  std::stop_token stop;
  const std::string& transfer;
  scanResult& scan;
  // This table and baseTable stay as read, while next and base start as copies of them and collect
  // the decisions.
  const Table& remoteTable;
  const Table& baseTable;
  Table& next;
  Table& base;
  std::vector<change> queue;
  std::set<std::string> copies;  // conflict copies made by this attempt
  int64_t uploaded = 0;
  int64_t conflicts = 0;

  const Entry& at(const Table& t, const std::string& p) const {
    auto it = t.find(p);
    return it == t.end() ? kNone : it->second;
  }

  // A three-way merge of one path: L is the scan, R the remote table and B what both sides last
  // agreed on. The order of the tests matters, as each relies on the earlier ones having failed.
  // With B and R at version 1 and L at 2 the local file is uploaded; with B and L at 1 and R at 2
  // the remote one is taken; with three different versions it is a conflict.
  Result<> path(const std::string& p) {
    e.localChunks.clear();
    // A copy from an earlier attempt can be among the scanned paths. Its entry is already settled,
    // and merging it again would upload it twice.
    if (copies.contains(p)) return {};
    localFile lf;
    if (auto it = scan.Files.find(p); it != scan.Files.end()) lf = it->second;
    const Entry& L = lf.Entry;
    const Entry& B = at(baseTable, p);
    bool hasR = remoteTable.contains(p);
    const Entry& R = at(remoteTable, p);
    // Deletions are kept as records, so a path that is simply absent was lost. Reading that as a
    // deletion would remove local files.
    if (!hasR && present(B)) {
      return Fail(NewError(fmt::format("remote folder index lost {} without a deletion record; local files were kept", p)));
    }
    // Equal content needs no transfer, even if both sides arrived at it separately; only base
    // catches up.
    if (same(L, R)) {
      if (hasR) {
        base[p] = R;
      } else {
        base.erase(p);
      }
      return {};
    }
    // Only this device changed the path. The disk already holds the result, so base moves along
    // with next. A deletion counts as uploaded too.
    if (same(R, B)) {
      Entry out = kDeleted;
      if (present(L)) {
        TRY(rememberChunks(e, stop, R));
        out = TRY(uploadContent(stop, e, p, transfer, lf));
      }
      next[p] = out;
      base[p] = out;
      ++uploaded;
      return {};
    }
    if (same(L, B)) return take(p, lf, R);
    // Both sides changed from here on. A local folder, or a remote folder deleted here, ends the
    // run; a local file facing a remote folder goes on and gets a conflict copy.
    if ((present(L) && L.Directory) || (!present(L) && present(R) && R.Directory)) {
      return Fail(NewError(fmt::format("folder structure conflicts at {}; rename one side before syncing", p)));
    }
    // The local version is stored and uploaded under the conflict name before the remote one is
    // queued for p, so replacing p cannot lose it.
    if (liveFile(L)) {
      std::string staged = TRY(stageLocal(e, stop, p, transfer, lf));
      std::string c = TRY(copy(p, L, R, staged));
      TRY(rememberChunks(e, stop, B));
      Entry up = TRY(uploadContent(stop, e, c, transfer, scan.Files[c]));
      next[c] = up;
      base[c] = up;
      return take(p, lf, R);
    }
    // Deleted here, changed there: the remote version survives under the conflict name.
    if (e.Progress) e.Progress("Downloading " + p);
    std::string staged = TRY(downloadChunks(stop, e, transfer, R));
    std::string c = TRY(copy(p, R, R, staged));
    // The copy reuses R's entry, chunk list included, so nothing is uploaded. Recording p as
    // deleted on both sides keeps the next run from bringing it back.
    next[c] = R;
    base[c] = R;
    next[p] = kDeleted;
    base[p] = kDeleted;
    return {};
  }

  // Queues the remote version of a path, downloading a live file first.
  Result<> take(const std::string& p, const localFile& lf, const Entry& R) {
    std::string staged;
    if (liveFile(R)) {
      if (e.Progress) e.Progress("Downloading " + p);
      TRY(seedLocalChunks(stop, e, p, lf));
      staged = TRY(downloadChunks(stop, e, transfer, R));
    }
    // Only queued: the local file stays untouched until the index is published, and a lost attempt
    // drops its queue.
    queue.push_back({p, lf, R, staged});
    return {};
  }

  // A name holding the same content counts as free, which lets a repeated attempt reuse its copy.
  // The table is checked as well as the disk, since a name may so far exist only remotely.
  bool taken(const std::string& c, const Entry& n) const {
    auto s = scan.Files.find(c);
    if (s != scan.Files.end() && present(s->second.Entry) && !same(s->second.Entry, n)) return true;
    auto t = next.find(c);
    return t != next.end() && present(t->second) && !same(t->second, n);
  }

  // Writes the staged content n under the first free conflict name and returns that name.
  Result<std::string> copy(const std::string& p, const Entry& n, const Entry& r, const std::string& staged) {
    std::string first = conflictName(p, e.Device, n, r), c = first;
    for (int64_t k = 1; taken(c, n); ++k) c = first + "-" + std::to_string(k);
    auto s = scan.Files.find(c);
    if (s == scan.Files.end() || !present(s->second.Entry)) {
      Entry written = n;
      written.Chunks.clear();
      TRY(apply(e, stop, c, staged, localFile{}, n));
      // The file was written after the scan, so its record is added by hand; path uploads from it.
      auto info = TRY(statInfo(TRY(safeTarget(e.Root, c))));
      scan.Files[c] = localFile{written, info, staged};
    }
    copies.insert(c);
    ++conflicts;
    return c;
  }
};

// Whether next says anything the remote table does not.
bool differs(const Table& next, const Table& remoteTable) {
  if (next.size() != remoteTable.size()) return true;
  // Equal sizes keep b inside its table. The walk relies on both tables running in the same key
  // order.
  for (auto a = next.begin(), b = remoteTable.begin(); a != next.end(); ++a, ++b) {
    if (a->first != b->first || !storedSame(a->second, b->second)) return true;
  }
  return false;
}

// Present entries before deletions; shorter paths first among those, longer first among
// deletions; equal lengths keep their byte order.
void order(std::vector<change>& q) {
  // Queued as a/b, a, and the deletions x, x/y, the result is a, a/b, x/y, x: a folder exists
  // before its contents arrive and is empty before it goes.
  std::stable_sort(q.begin(), q.end(), [](const change& a, const change& b) {
    bool pa = present(a.entry), pb = present(b.entry);
    if (pa != pb) return pa;
    if (pa) return a.name.size() < b.name.size();
    return a.name.size() > b.name.size();
  });
}

}  // namespace

// =============================================================================================
// The run

Result<> Run(Engine& e, std::stop_token stop, bool force, Report& report) {
  return run(e, stop, force, "", false, report);
}

// Merges all paths, publishes the new table, then changes the local files and saves the base last.
// Conflict copies are the exception and are written during the merge. A failure before the save
// leaves the old base, so the next run compares everything again.
Result<> run(Engine& e, std::stop_token stop, bool force, const std::string& name, bool manual, Report& report) {
  e.transferred = {};
  e.localChunks.clear();
  vexo::base::ScopeExit stats([&] { report.Transfer = e.transferred; });
  TRY(vexo::base::MkdirAll(e.StateDir, 0700));
  std::string transfer = TRY(vexo::base::MkdirTemp(e.StateDir, "transfer-"));
  // The staged files live in this folder, so it has to last until the queue has been applied.
  vexo::base::ScopeExit removeTransfer([&] { (void)vexo::base::RemoveAll(transfer); });
  diskState saved = TRY(state(e));

  Manifest next;
  Table base;
  std::vector<change> queue;
  int64_t uploaded = 0, conflicts = 0;
  for (int attempt = 1;; ++attempt) {
    scanResult sc = TRY(scan(e, stop, force));
    report.Skipped = sc.Skipped;
    remoteIndex r = TRY(remote(e, stop));
    // This device has synced before, so a missing index is not a new folder; going on would found
    // another one under a new ID.
    if (r.Index.ID.empty() && !saved.ID.empty()) {
      return Fail(NewError("remote folder index is missing; reconnect this folder before synchronizing"));
    }
    if (!r.Index.ID.empty() && !saved.ID.empty() && r.Index.ID != saved.ID) {
      return Fail(NewError("remote folder identity changed; reconnect this folder"));
    }
    if (r.Index.ID.empty()) r.Index.ID = newID();
    const Table& remoteTable = *r.Index.Files;
    next = Manifest{.Version = kManifestVersion, .ID = r.Index.ID, .Files = remoteTable, .Head = r.Index.Head};
    // Reset for each attempt, so decisions of one that lost the race do not leak into the next.
    base = saved.Files;
    merger m{e, stop, transfer, sc, remoteTable, saved.Files, *next.Files, base};
    std::set<std::string> paths;
    for (const auto& [p, f] : sc.Files) paths.insert(p);
    for (const auto& [p, f] : remoteTable) paths.insert(p);
    for (const auto& [p, f] : saved.Files) paths.insert(p);
    for (const std::string& p : paths) TRY(m.path(p));

    // An unchanged table is not written again, except for the first index or a manual run.
    if (r.ETag.empty() || manual || differs(*next.Files, remoteTable)) {
      auto p = publish(e, stop, next, r.ETag, name, r.Index, manual ? "manual" : "sync");
      if (!p) {
        // Another device wrote the index first. The next attempt scans and reads the remote again,
        // since both may have changed.
        if (!vexo::base::Is(p.error(), ErrObjectChanged)) return Fail(p.error());
        if (attempt == kPublishAttempts) return Fail(NewError("remote folder kept changing; sync will retry shortly"));
        continue;
      }
    }
    queue = std::move(m.queue);
    uploaded = m.uploaded;
    conflicts = m.conflicts;
    break;
  }
  report.Head = next.Head;

  order(queue);
  std::optional<vexo::base::Error> first;
  for (const change& c : queue) {
    auto a = apply(e, stop, c.name, c.staged, c.before, c.entry);
    // A change that fails or has to wait keeps its old base entry. The next run then finds local
    // and base equal and the remote newer, and takes the file again.
    if (a) {
      base[c.name] = c.entry;
      ++report.Downloaded;
    } else if (vexo::base::Is(a.error(), ErrCanvasOpen)) {
      ++report.Waiting;
    } else if (!first) {
      first = a.error();
    }
  }
  report.Uploaded += uploaded;
  report.Conflicts += conflicts;
  // Saved even if some changes failed, so that the successful ones are remembered; only then is
  // the first error returned.
  TRY(atomicJSON(e.StateDir + "/state.json", diskState{e.Identity, next.ID, base, next.Head}));
  if (first) return Fail(*first);
  return {};
}

}  // namespace plenith::syncfolder
