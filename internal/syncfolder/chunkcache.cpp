/*
 * Keeps chunks as files named by their digest in one directory, with an in-memory index of sizes
 * and last uses. get and put both start with init, which loads the index on first use; get checks
 * contents before returning them, and put evicts the least recently used chunks until the total
 * fits the limit. total_ must change together with items_, or eviction goes by a wrong sum.
 */
#include "internal/syncfolder/chunkcache.h"

#include <algorithm>

#include "internal/syncfolder/chunker.h"
#include "internal/syncfolder/records.h"
#include "vexo/base/file.h"
#include "vexo/base/random.h"
#include "vexo/base/scope.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::Result;

chunkCache::chunkCache(std::string dir, int64_t limit, vexo::base::Clock* clock)
    : dir_(std::move(dir)), limit_(limit), clock_(clock ? clock : &vexo::base::SystemClock()) {}

// The scan fills local variables and sets items_ only after the loop, so a failure on the way
// leaves it unset and the next call scans again.
Result<> chunkCache::init() {
  if (items_) return {};
  TRY(vexo::base::MkdirAll(dir_, 0700));
  auto entries = TRY(vexo::base::ReadDirEntries(dir_));
  std::map<std::string, cachedChunk> items;
  int64_t total = 0;
  for (const auto& e : entries) {
    if (!validHash(e.Name) || e.Kind == vexo::base::DirEntry::Type::Dir || e.Kind == vexo::base::DirEntry::Type::Link) {
      continue;
    }
    std::string path = vexo::base::JoinPath(dir_, e.Name);
    auto info = TRY(vexo::base::Stat(path));
    if (info.IsDir) continue;
    if (info.Size > kMaxChunk) {
      TRY(vexo::base::Remove(path));
      continue;
    }
    items[e.Name] = {info.Size, info.ModTime.time_since_epoch().count()};
    total += info.Size;
  }
  items_ = std::move(items);
  total_ = total;
  // Uses in this process are newer than anything found on disk.
  tick_ = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->WallNow().time_since_epoch()).count();
  return trim();
}

// trim passes a key that lives inside the map, so digest must not be used after the erase. A file
// already gone counts as dropped; other errors keep the entry and its size.
Result<> chunkCache::drop(const std::string& digest) {
  auto it = items_->find(digest);
  if (it == items_->end()) return {};
  auto r = vexo::base::Remove(vexo::base::JoinPath(dir_, digest));
  if (!r && !vexo::base::Is(r.error(), vexo::base::ErrNotExist)) return Fail(r.error());
  total_ -= it->second.size;
  items_->erase(it);
  return {};
}

Result<> chunkCache::trim() {
  // With a limit of 100, entries of 60 and 30 and a new one of 50 make 140; dropping the oldest,
  // 60, leaves 80. A chunk that exceeds the limit on its own is evicted too.
  while (total_ > limit_ && items_ && !items_->empty()) {
    auto oldest = std::min_element(items_->begin(), items_->end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    TRY(drop(oldest->first));
  }
  return {};
}

Result<std::optional<std::string>> chunkCache::get(const std::string& digest, int64_t size) {
  TRY(init());
  auto it = items_->find(digest);
  if (it == items_->end()) return std::nullopt;
  auto bytes = vexo::base::ReadFile(vexo::base::JoinPath(dir_, digest), size);
  if (!bytes) {
    if (vexo::base::Is(bytes.error(), vexo::base::ErrNotExist)) {
      total_ -= it->second.size;
      items_->erase(it);
      return std::nullopt;
    }
    if (!vexo::base::Is(bytes.error(), vexo::base::ErrTooLarge)) return Fail(bytes.error());
  }
  // A file of another size or digest is dropped and reported as a miss. Without the drop, put
  // would find the entry and leave the bad file in place.
  if (bytes && static_cast<int64_t>(bytes->size()) == size && syncfolder::digest(*bytes) == digest) {
    it->second.used = ++tick_;
    return std::move(*bytes);
  }
  TRY(drop(digest));
  return std::nullopt;
}

Result<> chunkCache::put(const std::string& digest, std::string_view bytes) {
  TRY(init());
  ++tick_;
  if (auto it = items_->find(digest); it != items_->end()) {
    it->second.used = tick_;
    return {};
  }
  auto& fs = vexo::base::Files();
  std::string tmp = vexo::base::JoinPath(dir_, ".chunk-" + vexo::base::RandomHex(8));
  auto h = TRY(fs.CreateExclusive(tmp, 0600));
  bool open = true, moved = false;
  vexo::base::ScopeExit cleanup([&] {
    if (open) (void)fs.Close(h);
    if (!moved) (void)fs.Remove(tmp);
  });
  TRY(fs.Write(h, bytes));
  // Cleared before Close, so the cleanup does not close the handle again when Close fails, but
  // still removes the temporary file.
  open = false;
  TRY(fs.Close(h));
  TRY(fs.Rename(tmp, vexo::base::JoinPath(dir_, digest)));
  moved = true;
  (*items_)[digest] = {static_cast<int64_t>(bytes.size()), tick_};
  total_ += static_cast<int64_t>(bytes.size());
  return trim();
}

}  // namespace plenith::syncfolder
