/*
 * Publishes a new state of a folder and reads published snapshots back. A publication fixes its
 * time in a local file, stores the snapshot under its own digest, and last replaces the index,
 * which makes the snapshot the head. Since the time is kept until the index is written, a repeated
 * attempt builds the same snapshot instead of a second one.
 */
#include <algorithm>

#include "internal/syncfolder/chunker.h"
#include "internal/syncfolder/engine.h"
#include "internal/syncfolder/transfer.h"
#include "vexo/base/file.h"
#include "vexo/base/strings.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace {

std::string pendingPath(const Engine& e) { return e.StateDir + "/pending-publication.json"; }

std::string trimSpace(std::string_view s) { return std::string(vexo::base::TrimSpace(s)); }

}  // namespace

// The index goes last, so it never names a snapshot that was not stored. The time is fixed before
// next.Head changes, because next is part of its key.
Result<> publish(Engine& e, std::stop_token stop, Manifest& next, const std::string& etag, const std::string& name,
                 const Manifest& previous, const std::string& reason) {
  TRY(next.validate(true));
  SyncTime created = TRY(publicationTime(e, next, etag, previous, name, reason));
  std::string id = TRY(writeSnapshot(e, stop, next, previous.Head, name, reason, created));
  next.Head = id;
  std::string index = EncodeIndex(next);
  if (static_cast<int64_t>(index.size()) > kMaxMetadataBytes) return Fail(NewError("folder index exceeds 16 MiB"));
  vexo::base::StringReader body(index);
  // The etag is the condition of the write, so an index changed by another device meanwhile is not
  // overwritten. The pending file stays when this fails, for the next attempt.
  auto w = e.Store->Write(stop, std::string(kIndexKey), body, static_cast<int64_t>(index.size()), etag);
  if (!w) return Fail(w.error());
  (void)vexo::base::Remove(pendingPath(e));
  return {};
}

Result<SyncTime> publicationTime(Engine& e, const Manifest& next, const std::string& etag, const Manifest& previous,
                                 const std::string& name, const std::string& reason) {
  publicationKey k{e.Identity, e.Device, etag, trimSpace(name), reason, next, previous};
  std::string key = digest(EncodePublicationKey(k));
  auto bytes = vexo::base::ReadFile(pendingPath(e));
  // No pending file is the normal case; another read error ends the publication, as a new time
  // could give a second snapshot.
  if (!bytes && !vexo::base::Is(bytes.error(), vexo::base::ErrNotExist)) return Fail(bytes.error());
  if (bytes) {
    auto p = ReadPending(*bytes);
    if (!p) return Fail(vexo::base::Wrap(p.error(), "read pending snapshot"));
    if (p->Key == key && p->Created != SyncTime{}) return p->Created;
  }
  vexo::base::Clock& clock = e.Clock ? *e.Clock : vexo::base::SystemClock();
  auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.WallNow());
  SyncTime created(now.time_since_epoch());
  // Saved before the time is used, so an attempt that breaks off later finds it again.
  TRY(atomicJSON(pendingPath(e), pendingPublication{key, created}));
  return created;
}

Result<std::string> writeSnapshot(Engine& e, std::stop_token stop, const Manifest& next, const std::string& parent,
                                  const std::string& name, const std::string& reason, SyncTime created) {
  Snapshot s{.Folder = next.ID,
             .Parent = parent,
             .Created = created,
             .Device = e.Device,
             .Name = trimSpace(name),
             .Reason = reason,
             .Files = next.Files.value_or(Table{})};
  std::string bytes = EncodeSnapshot(s);
  if (static_cast<int64_t>(bytes.size()) > kMaxMetadataBytes) return Fail(NewError("snapshot exceeds 16 MiB"));
  std::string id = digest(bytes);
  TRY(putImmutable(stop, *e.Store, std::string(kSnapshotsPrefix) + id, bytes));
  // Set after encoding, since the id is the digest of the bytes and cannot be part of them. The
  // copy in e.head spares readSnapshot a download.
  s.ID = id;
  e.head = std::move(s);
  return id;
}

Result<Snapshot> readSnapshot(Engine& e, std::stop_token stop, const std::string& id, const std::string& folder) {
  // The id becomes part of a store key, so its form is checked first.
  if (!validHash(id)) return Fail(NewError("invalid snapshot ID"));
  if (e.head && e.head->ID == id && e.head->Folder == folder) return *e.head;
  std::string bytes = TRY(readMetadata(stop, *e.Store, std::string(kSnapshotsPrefix) + id));
  if (digest(bytes) != id) return Fail(NewError("snapshot checksum mismatch"));
  Snapshot s = TRY(ReadSnapshot(bytes));
  // A snapshot that names itself as parent would make a walk through the history endless.
  if (s.Version != kSnapshotVersion || s.Folder != folder || s.Created == SyncTime{} || s.Parent == id ||
      (!s.Parent.empty() && !validHash(s.Parent))) {
    return Fail(NewError("invalid snapshot metadata"));
  }
  // Wrapped in a manifest so that the file table passes the same checks as a folder index.
  Manifest check{.Version = kManifestVersion, .ID = folder, .Files = s.Files};
  TRY(check.validate(true));
  s.ID = id;
  return s;
}

// The manifest is read in full first, so a failed read adds no hashes. An entry without a chunk
// manifest has nothing to add.
Result<> rememberChunks(Engine& e, std::stop_token stop, const Entry& entry) {
  if (entry.Chunks.empty()) return {};
  fileManifest m = TRY(readFileManifest(stop, e, entry));
  for (const contentChunk& c : m.chunks) e.knownChunks.insert(c.hash);
  return {};
}

}  // namespace plenith::syncfolder
