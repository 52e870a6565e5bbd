// The library on disk: where it lives, the listings of its folders in two orders with each
// canvas's primary form for the covers, and the changes to canvas files and folders under the
// library's naming rules (cleaned names, no two entries that differ only in the extension,
// numbered names on a clash, a ".Trash" folder when the system trash refuses). No state: any
// task may call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/base/error.h"

namespace plenith::library {

using vexo::base::Error;
using vexo::base::Result;
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// The canvas file extension, with its dot.
inline constexpr std::string_view kCanvasExt = ".vellumor";
// The folder that deleted items go to when the system trash refuses them.
inline constexpr std::string_view kTrashDir = ".Trash";
// How many numbered names a search for a free one tries before it gives up.
inline constexpr int64_t kMaxCandidates = 10000;
// The longest cleaned name, in UTF-8 bytes: the 255 that a file name may hold on Linux and
// (in UTF-16 units, never more than the bytes) on Windows, less the longest ending the
// library gives a name (" copy 10000.vellumor").
inline constexpr size_t kMaxNameBytes = 235;

// A canvas with that name already exists: returned wrapped, tested with Is.
inline const Error& ErrExists = vexo::base::NewSentinel("a canvas with that name already exists");

// One canvas file of a listing.
struct Entry {
  std::string Path;
  std::string Name;  // the file name without its extension
  Time Modified{};
  int64_t Size = 0;
  doc::Presentation Presentation;  // the zero value when the file names none
  bool presentationRead = false;   // whether Presentation came from the file
};

// One sub-folder of a listing, with the canvases directly in it, newest first.
struct Folder {
  std::string Path;
  std::string Name;
  Time Modified{};  // the later of the folder's own time and its newest canvas's
  std::vector<Entry> Canvases;
};

// The order of a listing: kNewest, or any other value by name.
using Order = int64_t;
inline constexpr Order kNewest = 0;
inline constexpr Order kByName = 1;

// Canvas entries from an earlier listing by path: unchanged files keep their presentation.
using Cache = std::unordered_map<std::string, Entry>;

// Locations.

// The library folder, created with its parents when missing: "Plenith/Canvases" inside the
// folder APPDATA names, else inside "AppData/Roaming" of the home folder. The home folder must
// be known either way.
Result<std::string> Dir();
// The folder of the settings and other state: the parent of the library folder.
std::string StateDir(const std::string& libraryDir);
// "Plenith" inside the user cache folder, created when missing.
Result<std::string> CacheDir();
// Whether the last path element ends in ".vellumor", in any letter case.
bool IsCanvas(std::string_view path);

// Listings. Each fails only when the folder itself cannot be read.

Result<std::vector<Entry>> List(const std::string& folder, Order order);
Result<std::vector<Folder>> Folders(const std::string& folder, Order order);
// The sub-folders and the canvases of folder from one read of it; cache (may be null) spares
// reading the presentations of unchanged files.
Result<std::pair<std::vector<Folder>, std::vector<Entry>>> Browse(const std::string& folder,
                                                                  Order order,
                                                                  const Cache* cache);
// Every folder below the library folder at any depth and every canvas in them and in the
// library folder, each list sorted as a whole.
Result<std::pair<std::vector<Folder>, std::vector<Entry>>> SearchScope(
    const std::string& libraryDir, Order order);

// Changes. Each final rename refuses to replace what another program put at the target
// meanwhile; the free-name tests before it are advice.

// A new canvas file in folder under the first free name for name, written by write.
using Sink = std::function<Result<>(std::string_view bytes)>;
using WriteFn = std::function<Result<>(const Sink& sink)>;
Result<std::string> Create(const std::string& folder, std::string_view name, const WriteFn& write);
// The path the canvas at path would get under name, without touching the disk.
Result<std::string> RenamePath(const std::string& path, std::string_view name);
Result<std::string> Rename(const std::string& path, std::string_view name);
// A copy of the canvas next to it under the first free name for its name + " copy".
Result<std::string> Duplicate(const std::string& path);
// The path the canvas would get in folder: its own name, numbered on a clash.
Result<std::string> MovePath(const std::string& path, const std::string& folder);
Result<std::string> Move(const std::string& path, const std::string& folder);
// A new sub-folder of parent under the first free name for name.
Result<std::string> CreateFolder(const std::string& parent, std::string_view name);
// The path the folder would get under name.
Result<std::string> FolderRenamePath(const std::string& folder, std::string_view name);
// Renames the folder to FolderRenamePath's result; the resulting path.
Result<std::string> RenameFolder(const std::string& folder, std::string_view name);
// Moves a file or folder to the system trash through trash (may be empty), or else into the
// ".Trash" folder beside it.
using TrashFn = std::function<Result<>(const std::string& path)>;
Result<> Delete(const std::string& path, const TrashFn& trash);

// The naming rules, for the shell and the tests.

// The name typed by the user, cleaned: trimmed, without the canvas extension; refused when
// empty or when no file system of ours would take it.
Result<std::string> cleanName(std::string_view name);
// Whether base + ext (and base + ".vellumor") names nothing in folder, or only the file self.
Result<bool> canvasNameAvailable(const std::string& folder, std::string_view base,
                                 std::string_view ext, const std::string& self = {});
// folder joined with the first available of base, "base 2", "base 3", … plus ext.
Result<std::string> freeCanvasPath(const std::string& folder, std::string_view base,
                                   std::string_view ext);
inline Result<std::string> FreePath(const std::string& folder, std::string_view base) {
  return freeCanvasPath(folder, base, kCanvasExt);
}
// parent joined with the first of name, "name 2", … at which nothing exists.
Result<std::string> freeDir(const std::string& parent, std::string_view name);
// Claims the path that pick gives (creates, or renames to it, refusing to replace); when
// another program took the name meanwhile, picks again. The claimed path.
Result<std::string> claimFree(const std::function<Result<std::string>()>& pick,
                              const std::function<Result<>(const std::string& path)>& claim);
// A new file at the path pick gives, created exclusively (0644), filled by write and flushed;
// a failure leaves no file behind.
Result<std::string> createFile(const std::function<Result<std::string>()>& pick,
                               const WriteFn& write);
// Renames from to to, failing with ErrExist (of the base library) when something is at to; a
// change of letter case alone goes through a hidden name of its own, so that it happens where
// names are compared without case too.
Result<> renameNoReplace(const std::string& from, const std::string& to);
// Writes the bytes of the file at path to a sink, in pieces.
WriteFn copyOf(const std::string& path);
// Whether something (a file, folder or link, not followed) is at path; failures other than a
// missing path are errors.
Result<bool> existsNoFollow(const std::string& path);
// The last path element; the folder that holds path.
std::string_view baseOf(std::string_view path);
std::string dirOf(std::string_view path);
// The extension of the last path element with its dot; empty when it has none.
std::string_view extOf(std::string_view path);

}  // namespace plenith::library
