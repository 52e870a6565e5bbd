// Rooted directory handles and link-status records for the watchers: every look at the
// watched tree goes through a handle of an open directory and names relative to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/watch/identity.h"

namespace vexo::watch::detail {

// The operation and path of an error from the file layer below the watchers.
struct PathError : base::ErrorDetail {
  PathError(std::string op, std::string path) : Op(std::move(op)), Path(std::move(path)) {}
  std::string Op, Path;
};
// "op path: cause", carrying PathError and keeping cause for Is.
base::Error pathErr(std::string_view op, std::string_view path, const base::Error& cause);


// A status record; links are not followed.
struct FileStat {
  uint32_t Mode = 0;
  int64_t Size = 0;
  int64_t MTime = 0;  // nanoseconds since 1970 UTC
  bool HasID = false;
  uint64_t Volume = 0;
  uint64_t Index = 0;
  bool IsDir() const { return (Mode & kModeDir) != 0; }
};

// The same file object: both records carry an identity and it is equal.
bool sameFile(const FileStat& a, const FileStat& b);

// One listed entry: its name and whether the listing calls it a directory.
struct DirEntry {
  std::string Name;
  bool IsDir = false;
};

// Reads a directory's entries in batches.
class Lister {
 public:
  virtual ~Lister() = default;
  // Up to max entries; none at the end.
  virtual base::Result<std::vector<DirEntry>> Next(size_t max) = 0;
};

// An open directory that names are opened relative to.
class Rooted {
 public:
  virtual ~Rooted() = default;
  // A directory below this one by a relative OS path, without following a link at its end.
  virtual base::Result<std::unique_ptr<Rooted>> OpenDir(std::string_view rel) const = 0;
  // Link-status of a relative OS path ("." for the directory itself).
  virtual base::Result<FileStat> Lstat(std::string_view rel) const = 0;
  // Opens "." for reading its entries.
  virtual base::Result<std::unique_ptr<Lister>> List() const = 0;
};

// Opens a directory by its absolute path.
base::Result<std::unique_ptr<Rooted>> openRooted(const std::string& path);
// Link-status by path.
base::Result<FileStat> lstatPath(const std::string& path);
// The OS parent of a path (the path itself for the root of a volume) and its last element.
std::string osParent(const std::string& path);
std::string osBase(const std::string& path);
// path joined with a relative "/"-separated path in OS form.
std::string osJoin(const std::string& path, std::string_view rel);
// A "/"-separated relative path in OS form.
std::string osForm(std::string_view rel);

}  // namespace vexo::watch::detail
