// The file manifest: one immutable object per file version listing its chunks in order, named
// by the SHA-256 of its own compact JSON bytes; an Entry's Chunks field holds that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/syncfolder/records.h"
#include "vexo/base/error.h"

namespace plenith::syncfolder {

struct contentChunk {
  std::string hash;
  int64_t size = 0;
  friend bool operator==(const contentChunk&, const contentChunk&) = default;
};

struct fileManifest {
  int64_t version = 1;
  std::string algorithm;
  std::string hash;  // of the whole version
  int64_t size = 0;
  std::vector<contentChunk> chunks;
  bool listed = true;  // false when the object read had no chunk list, or a null one

  // Checks the manifest against the entry that refers to it.
  vexo::base::Result<> validate(const Entry& e) const;
};

// Compact JSON, keys in field order, no line feed at the end.
std::string EncodeFileManifest(const fileManifest& m);
// Extra keys are ignored; a null or absent chunk list clears listed, which validate refuses.
vexo::base::Result<fileManifest> ReadFileManifest(std::string_view bytes);

}  // namespace plenith::syncfolder
