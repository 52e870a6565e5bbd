// File identities: what recognises a file object whatever its name (moves are paired by it,
// replaced files noticed, saved files stamped), and the entry the watchers keep per path.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/base/file.h"

namespace vexo::document {

// Mode word bits of a file object's type, in the file layer's layout.
inline constexpr uint32_t kModeDir = 1u << 31;
inline constexpr uint32_t kModeSymlink = 1u << 27;
inline constexpr uint32_t kModeDevice = 1u << 26;
inline constexpr uint32_t kModeNamedPipe = 1u << 25;
inline constexpr uint32_t kModeSocket = 1u << 24;
inline constexpr uint32_t kModeCharDevice = 1u << 21;
inline constexpr uint32_t kModeIrregular = 1u << 19;
inline constexpr uint32_t kModeType = 0x8F280000;

struct fileWatchID {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint32_t typ = 0;
  friend bool operator==(const fileWatchID&, const fileWatchID&) = default;
};

// The identity of a file that went away, and whether it is known.
struct fileWatchGone {
  fileWatchID id;
  bool ok = false;
};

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

struct fileWatchEntry {
  fileWatchID id;
  int64_t size = 0;
  int64_t mtime = 0;  // nanoseconds since 1970-01-01 UTC
  uint32_t mode = 0;
};

// The watchers' entry for a status record. A record without identity gets one that equals no
// other, so it never pairs and never counts as unchanged.
fileWatchEntry fileWatchEntryOf(const FileStatus& st);

// Whether err only means that the object cannot be reached now (no permission, in use).
bool fileWatchInaccessible(const base::Error& err);

}  // namespace vexo::document
