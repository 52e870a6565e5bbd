/*
 * Builds the stamps by which one version of a file is told from another, and writes files so that
 * the caller gets the stamp of what was written. writeFileSafely goes through an atomic writer and
 * turns to writeFileInPlace only when permission for that writer is refused on an existing file
 * and the caller allows it. The functions for app files use the same writer or the in-use retry,
 * but return no stamp.
 */
#include "vexo/document/stamp.h"

#include <filesystem>
#include <system_error>

#include "vexo/base/fspath.h"

namespace vexo::document {

FileStamp stampOf(const FileStatus& st) {
  FileStamp s;
  if (auto id = fileWatchIdentity(st)) {
    s.file.id = *id;
    s.file.id.typ = st.ModeWord() & watch::kFileWatchTypeBits;
    s.file.ok = true;
  }
  s.ModTime = st.Info.ModTime.time_since_epoch().count();
  s.Size = st.Info.Size;
  return s;
}

// A missing file is a success holding no stamp, while other stat failures are errors, so callers
// have two things to check.
base::Result<std::optional<FileStamp>> statStamp(const std::string& path) {
  auto st = statIdentity(path);
  if (!st) {
    if (base::Is(st.error(), base::ErrNotExist)) return std::optional<FileStamp>{};
    return base::Fail(st.error());
  }
  return std::optional<FileStamp>(stampOf(*st));
}

bool fileWritable(const std::string& path) {
  auto info = base::Stat(path);
  // Tests the owner's write bit (octal 0200); a file that cannot be examined counts as not
  // writable.
  return info && (info->Mode & 0200) != 0;
}

namespace {

// Where a write through a symbolic link lands: its final target; the path itself when that
// cannot be resolved (a file not made yet).
std::string resolveLinks(const std::string& path) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(base::FSPath(path), ec);
  if (ec) return path;
  return base::PathUTF8(resolved);
}

FileStamp writtenStamp(const base::WrittenFile& f) {
  return stampOf(FileStatus{.Info = f.Info, .Identity = f.Identity});
}

}  // namespace

base::Result<FileStamp> writeFileInPlace(const std::string& path, const WriteFunc& writer,
                                         const std::function<base::Result<>()>& beforeWrite) {
  // Produced whole before the file is touched: a writer that fails costs nothing.
  std::string data;
  TRY(writer([&](std::string_view b) -> base::Result<> {
    data.append(b);
    return {};
  }));
  // Runs once the content is ready and before the file is touched, so an error here leaves the
  // file as it was.
  if (beforeWrite) TRY(beforeWrite());
  TRY(base::OverwriteFile(path, data));
  auto st = TRY(statStamp(path));
  // A file that has vanished since the write yields an empty stamp, not an error.
  return st.value_or(FileStamp{});
}

base::Result<FileStamp> writeFileInPlace(const std::string& path, const WriteFunc& writer) {
  return writeFileInPlace(path, writer, {});
}

base::Result<FileStamp> writeFileSafely(const std::string& path, const WriteFunc& writer,
                                        const SafeWriteOptions& options) {
  // Replacing the link's own path would put a plain file where the link was, so the final target
  // is written instead.
  std::string target = resolveLinks(path);
  // Separates an existing file that might still be overwritten from a new one that cannot be
  // created at all.
  bool exists = static_cast<bool>(base::Stat(target));
  base::AtomicWriter* writing = nullptr;
  base::WriteOptions wo{.NoReplace = options.NoReplace,
                        .StepHook = options.StepHook,
                        .Clock = options.Clock,
                        .PlatformReplace = true,
                        .Sleep = options.Sleep};
  if (options.BeforeReplace || options.Replacing) {
    wo.BeforeReplace = [&]() -> base::Result<> {
      if (options.BeforeReplace) TRY(options.BeforeReplace());
      // writing is captured by reference and is null until the writer has been made; it is set
      // below, before Commit.
      if (options.Replacing) options.Replacing(writtenStamp(*writing->Written()));
      return {};
    };
  }
  auto w = base::NewAtomicWriter(target, wo);
  if (!w) {
    if (exists && base::Is(w.error(), base::ErrPermission)) {
      if (!options.InPlace) {
        return base::Fail(base::Wrap(w.error(), "vexo: {} can only be written in place", target));
      }
      // writer has not been called yet at this point, so the content is still produced only once.
      return writeFileInPlace(target, writer, options.BeforeReplace);
    }
    return base::Fail(w.error());
  }
  writing = w->get();
  TRY(writer([&](std::string_view b) { return (*w)->Write(b); }));
  TRY((*w)->Commit());
  // Stamped from the file written, not from the path: another program may have written there
  // since, and its version must not pass for ours.
  return writtenStamp(*(*w)->Written());
}

base::Result<> writeAppFile(const std::string& path, const WriteFunc& writer) {
  auto w = TRY(base::NewAtomicWriter(path, {.PlatformReplace = true}));
  // A failing writer returns here, before Commit is reached.
  TRY(writer([&](std::string_view b) { return w->Write(b); }));
  return w->Commit();
}

base::Result<std::string> readAppFile(const std::string& path) {
  return base::RetryInUse<std::string>([&] { return base::ReadFile(path); });
}

base::Result<> renameAppFile(const std::string& from, const std::string& to) {
  // Another program may hold the file open for a moment, hence the retry around the rename.
  return base::RetryInUse<void>([&] { return base::Rename(from, to); });
}

}  // namespace vexo::document
