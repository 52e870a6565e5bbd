/*
 * Classifies errors that mean a file is out of reach for now, and turns status records into the
 * entries by which watchers recognise files.
 */
#include "vexo/watch/identity.h"

#include <atomic>

#include "vexo/base/file.h"
#include "vexo/watch/internal.h"

namespace vexo::watch {

bool fileWatchInaccessible(const base::Error& err) {
  if (base::Is(err, base::ErrPermission) || base::Is(err, base::ErrInUse)) return true;
  if (const auto* sys = base::As<base::SystemError>(err)) {
#ifdef _WIN32
    return sys->Code == 32 || sys->Code == 33;
#else
    (void)sys;
#endif
  }
  return false;
}

namespace detail {

FileWatchEntry fileWatchEntryOf(const FileStat& st) {
  static std::atomic<uint64_t> unnamed{0};
  FileWatchEntry e;
  if (st.HasID) {
    e.id.volume = st.Volume;
    e.id.index = st.Index;
  } else {
    // Equal to no other: never paired, never unchanged.
    e.id.volume = ~uint64_t(0);
    e.id.index = unnamed.fetch_add(1) + 1;
  }
  // With the type in the identity, an index reused for another kind of file counts as a different
  // object.
  e.id.typ = st.Mode & kFileWatchTypeBits;
  e.size = st.Size;
  e.mtime = st.MTime;
  e.mode = st.Mode;
  return e;
}

}  // namespace detail
}  // namespace vexo::watch
