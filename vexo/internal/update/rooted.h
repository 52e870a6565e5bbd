// A folder in which every path is resolved inside it: names that climb out ("..", absolute
// names, links that lead outside) are refused by the platform, not by a check that a racing
// rename could undo. openat2 with RESOLVE_BENEATH on Linux (rooted_posix.cpp); on Windows one
// open per path element, refusing reparse points and holding each folder open while it is used
// (rooted_windows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace vexo::update {

// What a path resolved to is not a regular file (a folder, a link, a device, a pipe).
inline const base::Error& ErrNotRegular = base::NewSentinel("update: not a regular file");
// A path that would leave the folder.
inline const base::Error& ErrOutside = base::NewSentinel("update: path escapes from its folder");

class RootedFile : public base::ReaderAt, public base::Writer {
 public:
  virtual base::Result<int64_t> Size() = 0;
  // Flushes and closes; the file takes no more calls.
  virtual base::Result<> Close() = 0;
};

class Rooted {
 public:
  virtual ~Rooted() = default;
  // rel is slash-separated. A regular file for reading; a link as the last element is not
  // followed (ErrNotRegular).
  virtual base::Result<std::unique_ptr<RootedFile>> OpenFile(std::string_view rel) = 0;
  // A new file for writing only; an existing name is an error.
  virtual base::Result<std::unique_ptr<RootedFile>> Create(std::string_view rel, uint32_t mode) = 0;
  // Folders of rel and its parents that are missing.
  virtual base::Result<> MkdirAll(std::string_view rel, uint32_t mode) = 0;
  // A symbolic link at rel to target (slash-separated; stored with the platform's separator).
  virtual base::Result<> Symlink(std::string_view target, std::string_view rel) = 0;
};

base::Result<std::unique_ptr<Rooted>> OpenRooted(const std::string& folder);

}  // namespace vexo::update
