// File stamps (which version of a file a document matches) and the small file functions of the
// document service: its own application files, retried while Windows reports them in use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/document/identity.h"

namespace vexo::document {

struct FileStamp {
  int64_t ModTime = 0;  // nanoseconds since the Unix epoch
  int64_t Size = 0;
  fileWatchGone file;   // the identity; never compared by same, never written
  // Same modification time and size.
  bool same(const FileStamp& o) const { return ModTime == o.ModTime && Size == o.Size; }
  bool Empty() const { return ModTime == 0 && Size == 0; }
};

FileStamp stampOf(const FileStatus& st);
// The stamp of path (links followed); none when the file does not exist.
base::Result<std::optional<FileStamp>> statStamp(const std::string& path);
// Whether path can be read and has the owner-write bit (Windows: not read-only).
bool fileWritable(const std::string& path);

// A function that writes the bytes of a file to a sink.
using WriteFunc = std::function<base::Result<>(const std::function<base::Result<>(std::string_view)>&)>;

struct SafeWriteOptions {
  // Just before the new content replaces the target; an error stops the write.
  std::function<base::Result<>()> BeforeReplace;
  // After BeforeReplace, with the stamp the target is about to get (not in place).
  std::function<void(const FileStamp& next)> Replacing;
  // May the target be written in place when its folder takes no new files? Only after the
  // whole content was produced, and never by a silent autosave.
  bool InPlace = true;
  // Fail with base::ErrExist rather than replace a file that is already there.
  bool NoReplace = false;
  base::Clock* Clock = nullptr;
  base::Sleeper Sleep;
  // For tests: the steps of the safe write (base::WriteOptions::StepHook).
  std::function<base::Result<>(std::string_view step)> StepHook;
};

// Writes path all or nothing: a temporary file beside the target (links resolved), written,
// flushed, put over the target, the folder flushed. Returns the new stamp.
base::Result<FileStamp> writeFileSafely(const std::string& path, const WriteFunc& writer,
                                        const SafeWriteOptions& options = {});
// The fallback for a writable file in a folder that takes no new files: the content is
// produced whole first, then written over the file, which is cut to size only at the end.
base::Result<FileStamp> writeFileInPlace(const std::string& path, const WriteFunc& writer);
// The same with a last look at the file (beforeWrite) once the content is ready.
base::Result<FileStamp> writeFileInPlace(const std::string& path, const WriteFunc& writer,
                                         const std::function<base::Result<>()>& beforeWrite);

// The toolkit's own files (recent documents, recovery index and copies): a temporary sibling,
// synced, then renamed over path; retried while in use. The folder must exist.
base::Result<> writeAppFile(const std::string& path, const WriteFunc& writer);
base::Result<std::string> readAppFile(const std::string& path);
base::Result<> renameAppFile(const std::string& from, const std::string& to);

}  // namespace vexo::document
