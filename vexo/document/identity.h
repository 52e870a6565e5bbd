// File identities: what recognises a file object whatever its name (moves are paired by it,
// replaced files noticed, saved files stamped), and the entry the watchers keep per path.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/watch/identity.h"

namespace vexo::document {

// The watcher owns the identity records; documents stamp and compare files with the same ones.
using fileWatchID = watch::FileWatchID;
using fileWatchGone = watch::FileWatchGone;
using fileWatchEntry = watch::FileWatchEntry;
using watch::fileWatchInaccessible;

// A file's status together with its identity, read at the same time (one open of the path).
// A record made without the file carries no identity.
struct FileStatus {
  base::FileInfo Info;
  std::optional<base::FileIdentity> Identity;
  // Type bits of the mode word (watch::kModeDir, …) and the permission bits.
  uint32_t ModeWord() const;
};

// The status of path (links followed) with its identity; a file whose identity cannot be read
// still has its status.
base::Result<FileStatus> statIdentity(const std::string& path);

// The identity of a status record with typ left zero; none when the record carries none.
std::optional<fileWatchID> fileWatchIdentity(const FileStatus& st);

// The watchers' entry for a status record. A record without identity gets one that equals no
// other, so it never pairs and never counts as unchanged.
fileWatchEntry fileWatchEntryOf(const FileStatus& st);

}  // namespace vexo::document
