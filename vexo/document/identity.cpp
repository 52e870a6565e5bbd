/*
 * Turns a path's status into the entry that watchers compare: statIdentity gathers status and
 * identity, and fileWatchEntryOf combines them with the type bits, size and modification time.
 */
#include "vexo/document/identity.h"

#include <limits>

namespace vexo::document {

uint32_t FileStatus::ModeWord() const {
  return (Info.IsDir ? watch::kModeDir : 0) | (Info.Mode & 0777);
}

base::Result<FileStatus> statIdentity(const std::string& path) {
  FileStatus st;
  st.Info = TRY(base::Stat(path));
  if (auto id = base::IdentityOf(path)) st.Identity = *id;
  return st;
}

std::optional<fileWatchID> fileWatchIdentity(const FileStatus& st) {
  if (!st.Identity) return std::nullopt;
  return fileWatchID{.volume = st.Identity->Volume, .index = st.Identity->Index};
}

fileWatchEntry fileWatchEntryOf(const FileStatus& st) {
  static std::atomic<uint64_t> unknown{0};
  fileWatchEntry e;
  if (auto id = fileWatchIdentity(st)) {
    e.id = *id;
  } else {
    e.id.volume = std::numeric_limits<uint64_t>::max();
    // Two records without identity get, for example, indexes 1 and 2 and so differ; the counter is
    // atomic because threads may share it.
    e.id.index = ++unknown;
  }
  e.mode = st.ModeWord();
  e.id.typ = e.mode & watch::kFileWatchTypeBits;
  e.size = st.Info.Size;
  e.mtime = st.Info.ModTime.time_since_epoch().count();
  return e;
}

}  // namespace vexo::document
