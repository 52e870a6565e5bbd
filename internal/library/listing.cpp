// The listings of a library folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "internal/doc/file.h"
#include "internal/library/library.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/unicode.h"

namespace plenith::library {

using vexo::base::Fail;
using vexo::base::JoinPath;

namespace {

namespace fs = std::filesystem;

struct dirEntry {
  std::string name;
  fs::file_type type = fs::file_type::unknown;  // the entry itself, links not followed
  // The entry's own size and time, when the status call that told the type had them.
  std::optional<vexo::base::FileInfo> info;
};

// The status of path itself, links not followed, in one call where the system has one.
dirEntry entryOf(const std::string& folder, std::string name) {
  std::string path = JoinPath(folder, name);
  dirEntry d{std::move(name)};
#ifndef _WIN32
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return d;
  d.type = S_ISDIR(st.st_mode)   ? fs::file_type::directory
           : S_ISREG(st.st_mode) ? fs::file_type::regular
           : S_ISLNK(st.st_mode) ? fs::file_type::symlink
                                 : fs::file_type::unknown;
  if (d.type == fs::file_type::regular || d.type == fs::file_type::directory) {
    d.info = vexo::base::FileInfo{
        .Size = st.st_size,
        .ModTime = Time(std::chrono::seconds(st.st_mtim.tv_sec) +
                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)),
        .IsDir = d.type == fs::file_type::directory};
  }
#else
  std::error_code ec;
  auto st = fs::symlink_status(vexo::base::FSPath(path), ec);
  if (!ec) d.type = st.type();
#endif
  return d;
}

// The info of an entry: its own, or for links and where the type came alone, the target's.
Result<vexo::base::FileInfo> infoOf(const std::string& path, const dirEntry& d) {
  if (d.info) return *d.info;
  return vexo::base::Stat(path);
}

// The entries of folder in name order.
Result<std::vector<dirEntry>> readFolder(const std::string& folder) {
  auto names = TRY(vexo::base::ReadDir(folder));
  std::vector<dirEntry> out;
  out.reserve(names.size());
  for (auto& name : names) out.push_back(entryOf(folder, std::move(name)));
  return out;
}

bool hidden(std::string_view name) { return name.starts_with('.'); }

doc::Presentation readHead(const std::string& path, bool& read) {
  std::ifstream in(vexo::base::FSPath(path), std::ios::binary);
  if (!in) return {};
  read = true;
  return doc::ReadPresentation(in);
}

// Sorts stably by order; the lower-cased names are made once, not at every comparison.
template <typename T>
void sortBy(std::vector<T>& items, Order order) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const auto& it : items) keys.push_back(vexo::base::ToLower(it.Name));
  std::vector<size_t> idx(items.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    if (order == kNewest && items[a].Modified != items[b].Modified) {
      return items[a].Modified > items[b].Modified;
    }
    return keys[a] < keys[b];
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (size_t i : idx) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

std::vector<Entry> entriesIn(const std::string& folder, const std::vector<dirEntry>& entries,
                             Order order, const Cache* cache) {
  std::vector<Entry> out;
  for (const auto& d : entries) {
    if (hidden(d.name) || !IsCanvas(d.name) || d.type == fs::file_type::directory) continue;
    std::string path = JoinPath(folder, d.name);
    auto info = infoOf(path, d);
    if (!info || info->IsDir) continue;
    Entry e{.Path = path,
            .Name = d.name.substr(0, d.name.size() - kCanvasExt.size()),
            .Modified = info->ModTime,
            .Size = info->Size};
    if (d.type == fs::file_type::regular) {
      const Entry* seen = nullptr;
      if (cache) {
        if (auto it = cache->find(path); it != cache->end()) seen = &it->second;
      }
      if (seen && seen->presentationRead && seen->Size == e.Size &&
          seen->Modified == e.Modified) {
        e.Presentation = seen->Presentation;
        e.presentationRead = true;
      } else {
        e.Presentation = readHead(path, e.presentationRead);
      }
    }
    out.push_back(std::move(e));
  }
  sortBy(out, order);
  return out;
}

std::vector<Folder> foldersIn(const std::string& folder, const std::vector<dirEntry>& entries,
                              Order order, const Cache* cache) {
  std::vector<Folder> out;
  for (const auto& d : entries) {
    if (d.type != fs::file_type::directory || hidden(d.name) || IsCanvas(d.name)) continue;
    Folder f{.Path = JoinPath(folder, d.name), .Name = d.name};
    if (auto info = infoOf(f.Path, d)) f.Modified = info->ModTime;
    if (auto inside = readFolder(f.Path)) {
      f.Canvases = entriesIn(f.Path, *inside, kNewest, cache);
      if (!f.Canvases.empty() && f.Canvases.front().Modified > f.Modified) {
        f.Modified = f.Canvases.front().Modified;
      }
    }
    out.push_back(std::move(f));
  }
  sortBy(out, order);
  return out;
}

}  // namespace

Result<std::vector<Entry>> List(const std::string& folder, Order order) {
  return entriesIn(folder, TRY(readFolder(folder)), order, nullptr);
}

Result<std::vector<Folder>> Folders(const std::string& folder, Order order) {
  return foldersIn(folder, TRY(readFolder(folder)), order, nullptr);
}

Result<std::pair<std::vector<Folder>, std::vector<Entry>>> Browse(const std::string& folder,
                                                                  Order order,
                                                                  const Cache* cache) {
  auto entries = TRY(readFolder(folder));
  return std::pair{foldersIn(folder, entries, order, cache),
                   entriesIn(folder, entries, order, cache)};
}

Result<std::pair<std::vector<Folder>, std::vector<Entry>>> SearchScope(
    const std::string& libraryDir, Order order) {
  auto canvases = TRY(List(libraryDir, order));
  auto folders = TRY(Folders(libraryDir, order));
  for (size_t i = 0; i < folders.size(); ++i) {
    for (const auto& e : folders[i].Canvases) canvases.push_back(e);
    auto sub = Folders(folders[i].Path, order);
    if (!sub) {
      if (vexo::base::Is(sub.error(), vexo::base::ErrNotExist)) continue;
      return Fail(sub.error());
    }
    for (auto& f : *sub) folders.push_back(std::move(f));
  }
  sortBy(canvases, order);
  sortBy(folders, order);
  return std::pair{std::move(folders), std::move(canvases)};
}

}  // namespace plenith::library
