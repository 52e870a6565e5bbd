// File identities for the watchers: what recognises a file object independently of its
// name (volume, file index and type bits), the entry a watcher keeps per path, and the
// classification of errors that only mean "cannot be reached now".
#pragma once

#include <cstdint>
#include <functional>

#include "vexo/base/error.h"

namespace vexo::watch {

struct FileWatchID {
  uint64_t volume = 0;
  uint64_t index = 0;  // the file index, high half over low half
  uint32_t typ = 0;    // the type bits of the mode word
  friend bool operator==(const FileWatchID&, const FileWatchID&) = default;
};

// The identity of a file that went away; ok says id is valid.
struct FileWatchGone {
  FileWatchID id;
  bool ok = false;
  friend bool operator==(const FileWatchGone&, const FileWatchGone&) = default;
};

// One path of a watcher's image of the tree.
struct FileWatchEntry {
  FileWatchID id;
  int64_t size = 0;
  int64_t mtime = 0;  // nanoseconds since 1970 UTC
  uint32_t mode = 0;  // bit 31 directory, 27 link, ... (the type bits are 0x8F280000)
  bool isDir() const { return (mode & (1u << 31)) != 0; }
  friend bool operator==(const FileWatchEntry&, const FileWatchEntry&) = default;
};

// Bits of the mode word, in the file layer's layout; kFileWatchTypeBits are the type bits.
inline constexpr uint32_t kModeDir = 1u << 31;
inline constexpr uint32_t kModeLink = 1u << 27;
inline constexpr uint32_t kModeDevice = 1u << 26;
inline constexpr uint32_t kModePipe = 1u << 25;
inline constexpr uint32_t kModeSocket = 1u << 24;
inline constexpr uint32_t kModeSetUID = 1u << 23;
inline constexpr uint32_t kModeSetGID = 1u << 22;
inline constexpr uint32_t kModeCharDevice = 1u << 21;
inline constexpr uint32_t kModeSticky = 1u << 20;
inline constexpr uint32_t kModeIrregular = 1u << 19;
inline constexpr uint32_t kFileWatchTypeBits = 0x8F280000u;

// Whether an error is, or wraps, permission denied, a sharing or a lock violation.
bool fileWatchInaccessible(const base::Error& err);

}  // namespace vexo::watch

template <>
struct std::hash<vexo::watch::FileWatchID> {
  size_t operator()(const vexo::watch::FileWatchID& id) const noexcept {
    return std::hash<uint64_t>()(id.index * 0x9E3779B97F4A7C15ull ^ id.volume ^ id.typ);
  }
};
