// The engine's operations on the local folder: the scan that hashes every file (reusing the
// last scan's result for files whose identity, size, time and mode did not change), staging a
// file for upload, the guard that turns a relative path into a target inside the folder, and
// the two-phase application of one remote change, whose final step the host's Apply decides.
// Each operation checks again, just before it touches the folder, that what the scan saw is
// still there; if not it gives up with a message ending in "; retrying later".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "internal/syncfolder/chunkcache.h"
#include "internal/syncfolder/records.h"
#include "internal/syncfolder/store.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/file.h"

namespace plenith::syncfolder {

// What the scan and the commit compare of a file: identity, size, time and mode bits.
struct fileInfo {
  vexo::base::FileIdentity Identity;
  int64_t Size = 0;
  int64_t Modified = 0;  // nanoseconds since 1970-01-01 UTC
  uint32_t Mode = 0;
  bool IsDir = false;
};

// Both set, the same file, equal size, time and mode.
bool equalStat(const std::optional<fileInfo>& a, const std::optional<fileInfo>& b);

// One scanned path.
struct localFile {
  syncfolder::Entry Entry;
  std::optional<fileInfo> info;  // unset for a path that was not on disk
  std::string snapshot;          // a staged copy of exactly this content, made by this run
};

// The host's callback around every local change: it calls commit and returns its result, or
// returns an error without calling it (ErrCanvasOpen defers the change to a later run).
using Apply = std::function<vexo::base::Result<>(std::stop_token stop, const std::string& target,
                                                 const std::function<vexo::base::Result<>()>& commit)>;

// Trash bounds: a remote deletion's files older than this, or beyond the size, are removed,
// oldest first, when a deletion moves a file to the trash.
inline constexpr std::chrono::hours kTrashMaxAge{24 * 30};
inline constexpr int64_t kTrashMaxBytes = int64_t{1} << 30;

// Where a chunk lies inside the local version of one file.
struct localChunk {
  std::string name;  // folder-relative path
  int64_t offset = 0;
  int64_t size = 0;
  std::optional<fileInfo> info;  // the file's status when it was indexed
};

// The sync engine of one folder: what the scan, the transfers and the commits share. Only the
// engine's own task touches it.
struct Engine {
  std::string Root;  // absolute
  std::string StateDir;
  std::string Identity;
  std::string Device;
  std::shared_ptr<syncfolder::Store> Store;
  syncfolder::Apply Apply;  // may be unset: commits at once
  std::function<void(const std::string&)> Progress;
  vexo::base::Clock* Clock = nullptr;  // none: the system clock

  std::map<std::string, localFile> cache;  // the last scan's table
  std::optional<fileInfo> rootInfo;
  std::unique_ptr<chunkCache> chunks;  // made on first use
  std::unordered_set<std::string> knownChunks;
  TransferStats transferred;
  std::unordered_map<std::string, localChunk> localChunks;
  std::optional<Snapshot> head;  // the head last read and verified, or last written, ID set
};

struct scanResult {
  std::map<std::string, localFile> Files;
  int64_t Skipped = 0;
};

// The folder's table; force hashes every file. The stat cache is replaced only on success.
vexo::base::Result<scanResult> scan(Engine& e, std::stop_token stop, bool force);
// A private copy of the scanned content in dir, named by its hash.
vexo::base::Result<std::string> stageLocal(Engine& e, std::stop_token stop, const std::string& path,
                                           const std::string& dir, const localFile& f);
// The absolute target of a folder-relative path, refusing unsafe names, links on the way
// and anything outside root. Junctions and other reparse points count as links.
vexo::base::Result<std::string> safeTarget(const std::string& root, const std::string& path);
// What the scan records of a path on disk.
vexo::base::Result<fileInfo> statInfo(const std::string& path);
// Fails when the folder was moved or replaced since the last scan.
vexo::base::Result<> checkRoot(const Engine& e);
// Prepares one remote change beside the target and has Apply commit it. staged is empty for
// folders and deletions; before is the zero localFile when nothing was there at scan time.
vexo::base::Result<> apply(Engine& e, std::stop_token stop, const std::string& path, const std::string& staged,
                           const localFile& before, const syncfolder::Entry& entry);

namespace detail {
enum class nodeKind { missing, file, dir, link, other };
// The kind of path itself, links not followed; reparse points are links on Windows.
vexo::base::Result<nodeKind> nodeAt(const std::string& path);
// "YYYYMMDDTHHMMSS.nnnnnnnnn" in local time.
std::string localStamp(std::chrono::system_clock::time_point t);
}  // namespace detail

}  // namespace plenith::syncfolder
