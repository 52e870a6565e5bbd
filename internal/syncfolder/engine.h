// One sync run of one folder and the publication it ends with: the three-way merge of the
// scan (L), the base state of the last run (B) and the remote head (R), conflict copies for
// paths changed on both sides, a snapshot published by a conditional write of the folder index
// (the run starts over after a lost race, at most four attempts), and only then the remote
// changes written into the folder. A crash at any point repeats the same merge next time:
// state.json changes only at the end, snapshots are content-addressed and a repeated
// publication with the same inputs keeps its creation time (pending-publication.json).
#pragma once

#include <stop_token>
#include <string>

#include "internal/syncfolder/localfs.h"
#include "internal/syncfolder/records.h"
#include "vexo/base/error.h"

namespace plenith::syncfolder {

// Attempts of one run's publication: the first and at most three restarts.
inline constexpr int kPublishAttempts = 4;

// One ordinary run; force hashes every file. The report is filled as far as the run got.
vexo::base::Result<> Run(Engine& e, std::stop_token stop, bool force, Report& report);
// The run; manual always publishes, with the reason "manual" and the given name.
vexo::base::Result<> run(Engine& e, std::stop_token stop, bool force, const std::string& name, bool manual,
                         Report& report);
// The base state; a fresh one when none is saved or it belongs to another connection.
vexo::base::Result<diskState> state(const Engine& e);

// The folder index with the head snapshot's table, and its ETag (empty when there is no
// index yet).
struct remoteIndex {
  Manifest Index;
  std::string ETag;
};
vexo::base::Result<remoteIndex> remote(Engine& e, std::stop_token stop);
// "stem (conflict tag).ext"; the same two versions on one device always give the same name.
std::string conflictName(const std::string& path, const std::string& device, const Entry& a, const Entry& b);

// Publication: a create-only snapshot, then the index replaced on etag (created when empty);
// next's head becomes the new snapshot. ErrObjectChanged when another device won the race.
vexo::base::Result<> publish(Engine& e, std::stop_token stop, Manifest& next, const std::string& etag,
                             const std::string& name, const Manifest& previous, const std::string& reason);
// The creation time of a publication: the pending record's when the inputs are the same.
vexo::base::Result<SyncTime> publicationTime(Engine& e, const Manifest& next, const std::string& etag,
                                             const Manifest& previous, const std::string& name,
                                             const std::string& reason);
vexo::base::Result<std::string> writeSnapshot(Engine& e, std::stop_token stop, const Manifest& next,
                                              const std::string& parent, const std::string& name,
                                              const std::string& reason, SyncTime created);
// A verified snapshot of the folder; reading does not change the engine's head.
vexo::base::Result<Snapshot> readSnapshot(Engine& e, std::stop_token stop, const std::string& id,
                                          const std::string& folder);
// Adds the chunks of the entry's file manifest to knownChunks.
vexo::base::Result<> rememberChunks(Engine& e, std::stop_token stop, const Entry& entry);

}  // namespace plenith::syncfolder

namespace plenith::syncfolder {

// History: from cursor (empty: the head) toward older snapshots; a limit outside 1..100 gives 25.
vexo::base::Result<SnapshotPage> listSnapshots(Engine& e, std::stop_token stop, const std::string& cursor,
                                               int64_t limit);
// A forced run that always publishes, with the reason "manual".
vexo::base::Result<> createSnapshot(Engine& e, std::stop_token stop, const std::string& name, Report& report);
// Syncs, then publishes the file's version from the snapshot as the new head and writes it
// locally, with any missing parent folders.
vexo::base::Result<> restoreFile(Engine& e, std::stop_token stop, const std::string& snapshot,
                                 const std::string& path, Report& report);

}  // namespace plenith::syncfolder
