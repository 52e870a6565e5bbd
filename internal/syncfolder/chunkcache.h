// The local chunk cache of one sync folder: chunk files named by their digest in the state
// folder's "chunks", at most 128 MiB, least recently used first out. Files survive between
// runs and are adopted by the next init; a file that does not hold its digest's bytes is
// deleted on sight. Used from the engine's own task only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"

namespace plenith::syncfolder {

inline constexpr int64_t kChunkCacheLimit = int64_t{128} << 20;

struct cachedChunk {
  int64_t size = 0;
  int64_t used = 0;  // use stamp; smaller means used longer ago
};

class chunkCache {
 public:
  // Touches nothing on disk until the first init.
  explicit chunkCache(std::string dir, int64_t limit = kChunkCacheLimit,
                      vexo::base::Clock* clock = nullptr);

  // Opens the cache once: adopts the chunk files found (deleting any over 1 MiB) and trims.
  vexo::base::Result<> init();
  // Evicts the least recently used entries until the total is within the limit.
  vexo::base::Result<> trim();
  // The chunk's bytes when the cache holds exactly size bytes with that digest; a damaged
  // file is deleted and counts as a miss.
  vexo::base::Result<std::optional<std::string>> get(const std::string& digest, int64_t size);
  // Stores the bytes under their digest (the caller vouches for it).
  vexo::base::Result<> put(const std::string& digest, std::string_view bytes);

  int64_t total() const { return total_; }
  bool holds(const std::string& digest) const { return items_ && items_->contains(digest); }

 private:
  vexo::base::Result<> drop(const std::string& digest);

  std::string dir_;
  int64_t limit_;
  int64_t total_ = 0;
  int64_t tick_ = 0;
  std::optional<std::map<std::string, cachedChunk>> items_;
  vexo::base::Clock* clock_;
};

}  // namespace plenith::syncfolder
