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

// Mode word bits of a file object's type, in the file layer's layout.
inline constexpr uint32_t kModeDir = 1u << 31;
inline constexpr uint32_t kModeSymlink = 1u << 27;
inline constexpr uint32_t kModeDevice = 1u << 26;
inline constexpr uint32_t kModeNamedPipe = 1u << 25;
inline constexpr uint32_t kModeSocket = 1u << 24;
inline constexpr uint32_t kModeCharDevice = 1u << 21;
inline constexpr uint32_t kModeIrregular = 1u << 19;
inline constexpr uint32_t kModeType = watch::kFileWatchTypeBits;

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
  // Type bits of the mode word (kModeDir, …) and the permission bits.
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
