// Creating, renaming, moving, copying and deleting canvases and folders.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "internal/library/internal.h"
#include "internal/library/library.h"
#include "vexo/base/file.h"
#include "vexo/base/random.h"
#include "vexo/base/fspath.h"
#include "vexo/base/unicode.h"

namespace plenith::library {

using vexo::base::Fail;
using vexo::base::FileSystem;
using vexo::base::JoinPath;

namespace {

const Error& ErrFolderExists = vexo::base::NewSentinel("a folder with that name already exists");

std::string_view stemOf(std::string_view path) {
  std::string_view name = baseOf(path);
  return name.substr(0, name.size() - extOf(name).size());
}

}  // namespace

Result<> renameNoReplace(const std::string& from, const std::string& to) {
  // On Windows a folder cannot be renamed while anyone lists it, and the background sweep of
  // stale temporaries lists the folder a save went to: a moment's sharing violation is waited
  // out, as one caused by another program is.
  auto move = [](const std::string& a, const std::string& b) {
    return vexo::base::RetryInUse<void>(
        [&]() -> Result<> { return vexo::base::Files().RenameNoReplace(a, b); });
  };
  if (from == to || vexo::base::FoldCase(from) != vexo::base::FoldCase(to)) return move(from, to);
  // A change of letter case only: where names are compared without case (Wine among them) the
  // system may take the new name for the old one and change nothing, so the item goes through
  // a name of its own first, and back when the second step fails.
  std::string aside =
      JoinPath(dirOf(from), fmt::format(".vellumor-rename-{}", vexo::base::RandomUint64()));
  TRY(move(from, aside));
  auto r = move(aside, to);
  if (!r) (void)move(aside, from);
  return r;
}

Result<std::string> createFile(const std::function<Result<std::string>()>& pick,
                               const WriteFn& write) {
  auto& files = vexo::base::Files();
  FileSystem::Handle handle = 0;
  std::string path = TRY(claimFree(pick, [&](const std::string& p) -> Result<> {
    auto h = files.CreateExclusive(p, vexo::base::kFileMode);
    if (!h) return Fail(vexo::base::Wrap(h.error(), "open {}", p));
    handle = *h;
    return {};
  }));
  auto r = write([&](std::string_view bytes) { return files.Write(handle, bytes); });
  if (r) r = files.Sync(handle);
  auto closed = files.Close(handle);
  if (r && !closed) r = closed;
  if (!r) {
    (void)files.Remove(path);
    return Fail(r.error());
  }
  return path;
}

Result<std::string> Create(const std::string& folder, std::string_view name,
                           const WriteFn& write) {
  std::string clean = TRY(cleanName(name));
  return createFile([&] { return FreePath(folder, clean); }, write);
}

Result<std::string> RenamePath(const std::string& path, std::string_view name) {
  std::string clean = TRY(cleanName(name));
  std::string folder = dirOf(path);
  std::string_view ext = extOf(path);
  std::string target = JoinPath(folder, clean + std::string(ext));
  if (target == path) return path;
  if (!TRY(canvasNameAvailable(folder, clean, ext, path))) return Fail(ErrExists);
  return target;
}

namespace {

// Renames from to target unless they are equal; a target that appeared meanwhile fails as
// clash.
Result<std::string> renameTo(const std::string& from, const std::string& target,
                             const Error& clash) {
  if (target == from) return from;
  auto r = renameNoReplace(from, target);
  if (r) return target;
  return Fail(vexo::base::Is(r.error(), vexo::base::ErrExist) ? clash : r.error());
}

}  // namespace

Result<std::string> Rename(const std::string& path, std::string_view name) {
  return renameTo(path, TRY(RenamePath(path, name)), ErrExists);
}

WriteFn copyOf(const std::string& path) {
  return [path](const Sink& sink) -> Result<> {
    std::ifstream in(vexo::base::FSPath(path), std::ios::binary);
    if (!in) return Fail(vexo::base::Errorf("open {}: can't read the file", path));
    std::string buf(1 << 20, '\0');
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      auto n = static_cast<size_t>(in.gcount());
      if (n > 0) TRY(sink(std::string_view(buf.data(), n)));
    }
    if (in.bad()) return Fail(vexo::base::Errorf("read {}: failed", path));
    return {};
  };
}

Result<std::string> Duplicate(const std::string& path) {
  // The source is checked first, so that an unreadable one leaves no empty copy behind.
  if (!std::ifstream(vexo::base::FSPath(path), std::ios::binary)) {
    return Fail(vexo::base::Errorf("open {}: can't read the file", path));
  }
  std::string base = std::string(stemOf(path)) + " copy";
  std::string folder = dirOf(path);
  return createFile([&] { return FreePath(folder, base); }, copyOf(path));
}

Result<std::string> MovePath(const std::string& path, const std::string& folder) {
  if (dirOf(path) == folder) return path;
  return freeCanvasPath(folder, stemOf(path), extOf(path));
}

Result<std::string> Move(const std::string& path, const std::string& folder) {
  if (dirOf(path) == folder) return path;
  return claimFree([&] { return MovePath(path, folder); },
                   [&](const std::string& to) { return renameNoReplace(path, to); });
}

Result<std::string> CreateFolder(const std::string& parent, std::string_view name) {
  std::string clean = TRY(cleanName(name));
  return claimFree([&] { return freeDir(parent, clean); },
                   [](const std::string& p) {
                     return vexo::base::Files().Mkdir(p, vexo::base::kFolderMode);
                   });
}

Result<std::string> FolderRenamePath(const std::string& folder, std::string_view name) {
  std::string clean = TRY(cleanName(name));
  std::string target = JoinPath(dirOf(folder), clean);
  if (target == folder) return folder;
  if (!TRY(existsNoFollow(target)) ||
      vexo::base::FoldCase(target) == vexo::base::FoldCase(folder)) {
    return target;
  }
  return Fail(ErrFolderExists);
}

Result<std::string> RenameFolder(const std::string& folder, std::string_view name) {
  return renameTo(folder, TRY(FolderRenamePath(folder, name)), ErrFolderExists);
}

Result<> Delete(const std::string& path, const TrashFn& trash) {
  if (trash && trash(path)) return {};
  std::string bin = JoinPath(dirOf(path), kTrashDir);
  TRY(vexo::base::MkdirAll(bin, vexo::base::kFolderMode));
  std::error_code ec;
  bool isDir = std::filesystem::symlink_status(vexo::base::FSPath(path), ec).type() ==
               std::filesystem::file_type::directory;
  auto pick = [&]() -> Result<std::string> {
    if (isDir) return freeDir(bin, baseOf(path));
    return freeCanvasPath(bin, stemOf(path), extOf(path));
  };
  TRY(claimFree(pick, [&](const std::string& to) { return renameNoReplace(path, to); }));
  return {};
}

}  // namespace plenith::library
