// The listings of a library folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <fmt/format.h>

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
  std::string_view name;  // in its folderRead's names, followed by a NUL
  fs::file_type type = fs::file_type::unknown;  // the entry itself, links not followed
  // The entry's own size and time, when a status call that told the type had them.
  std::optional<vexo::base::FileInfo> info;
};

// The names of a folder's entries in blocks that stay where they are, each followed by a NUL: a
// folder of thousands of canvases is not thousands of small copies.
class nameStore {
 public:
  std::string_view add(std::string_view name) {
    if (left_ < name.size() + 1) {
      left_ = std::max(kBlock, name.size() + 1);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(left_));
      at_ = blocks_.back().get();
    }
    char* p = at_;
    std::copy(name.begin(), name.end(), p);
    p[name.size()] = '\0';
    at_ += name.size() + 1;
    left_ -= name.size() + 1;
    return {p, name.size()};
  }

 private:
  static constexpr size_t kBlock = 64 << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* at_ = nullptr;
  size_t left_ = 0;
};

// The entries of a folder in the system's order, and on POSIX the open folder, so that its files
// are reached by name without the whole path resolved again.
struct folderRead {
  nameStore names;
  std::vector<dirEntry> entries;
#ifndef _WIN32
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, ::closedir};
#endif
};

bool hidden(std::string_view name) { return name.starts_with('.'); }

// The info of an entry: its own, or for links and where the type came alone, the target's.
Result<vexo::base::FileInfo> infoOf(const std::string& path, const dirEntry& d) {
  if (d.info) return *d.info;
  return vexo::base::Stat(path);
}

#ifndef _WIN32

vexo::base::FileInfo infoFrom(const struct stat& st) {
  return vexo::base::FileInfo{.Size = st.st_size,
                              .ModTime = Time(std::chrono::seconds(st.st_mtim.tv_sec) +
                                              std::chrono::nanoseconds(st.st_mtim.tv_nsec)),
                              .IsDir = S_ISDIR(st.st_mode)};
}

fs::file_type typeOf(mode_t mode) {
  return S_ISDIR(mode)   ? fs::file_type::directory
         : S_ISREG(mode) ? fs::file_type::regular
         : S_ISLNK(mode) ? fs::file_type::symlink
                         : fs::file_type::unknown;
}

// The status of name in the open folder itself, links not followed.
void statEntry(int dirFd, dirEntry& d) {
  struct stat st;
  if (::fstatat(dirFd, d.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    d.type = fs::file_type::unknown;
    return;
  }
  d.type = typeOf(st.st_mode);
  if (d.type == fs::file_type::regular || d.type == fs::file_type::directory) d.info = infoFrom(st);
}

// Only the status calls a listing needs: sub-folders for their times, and entries whose type
// the folder did not tell. Canvas files get theirs when they are read or compared with the
// cache.
Result<folderRead> readFolder(const std::string& folder) {
  folderRead r;
  r.dir.reset(::opendir(folder.c_str()));
  if (!r.dir) {
    // The base layer's listing words the error as every other one.
    auto again = vexo::base::ReadDir(folder);
    if (!again) return Fail(again.error());
    return Fail(vexo::base::NewError(fmt::format("plenith: folder {} could not be opened", folder)));
  }
  int fd = ::dirfd(r.dir.get());
  for (;;) {
    errno = 0;
    struct dirent* ent = ::readdir(r.dir.get());
    if (ent == nullptr) break;
    std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    dirEntry d{r.names.add(name)};
    switch (ent->d_type) {
      case DT_REG: d.type = fs::file_type::regular; break;
      case DT_DIR: d.type = fs::file_type::directory; break;
      case DT_LNK: d.type = fs::file_type::symlink; break;
      case DT_UNKNOWN: statEntry(fd, d); break;
      default: d.type = fs::file_type::unknown; break;
    }
    if (d.type == fs::file_type::directory && !hidden(d.name)) statEntry(fd, d);
    r.entries.push_back(std::move(d));
  }
  if (errno != 0) {
    auto again = vexo::base::ReadDir(folder);
    if (!again) return Fail(again.error());
    return Fail(vexo::base::NewError(fmt::format("plenith: folder {} could not be read", folder)));
  }
  return r;
}

// The info of the regular file d and, when read is set, its presentation from one open of it.
// Empty when the file went away or turned into something else.
std::optional<vexo::base::FileInfo> canvasFile(const folderRead& r, const dirEntry& d, bool read,
                                               std::string& head, Entry& e) {
  int dirFd = ::dirfd(r.dir.get());
  if (read) {
    int f = ::openat(dirFd, d.name.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (f >= 0) {
      struct stat st;
      if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return std::nullopt;
      }
      head.resize(doc::PresentationHeadBytes);
      size_t got = 0;
      while (got < head.size()) {
        ssize_t n = ::read(f, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ::close(f);
      e.Presentation = doc::ReadPresentation(std::string_view(head.data(), got));
      e.presentationRead = true;
      return infoFrom(st);
    }
  }
  // Not to be read, or it could not be opened: its status alone.
  if (!read && d.info) return d.info;
  struct stat st;
  if (::fstatat(dirFd, d.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return infoFrom(st);
}

#else

Result<folderRead> readFolder(const std::string& folder) {
  auto entries = TRY(vexo::base::ReadDirEntries(folder));
  folderRead r;
  r.entries.reserve(entries.size());
  for (const auto& e : entries) {
    using T = vexo::base::DirEntry::Type;
    dirEntry d{r.names.add(e.Name)};
    d.type = e.Kind == T::File  ? fs::file_type::regular
             : e.Kind == T::Dir ? fs::file_type::directory
             : e.Kind == T::Link ? fs::file_type::symlink
                                 : fs::file_type::unknown;
    d.info = e.Info;
    r.entries.push_back(d);
  }
  return r;
}

// The folder's listing told the file's size and time: a cached file costs no call at all.
std::optional<vexo::base::FileInfo> canvasFile(const folderRead&, const dirEntry& d, bool read,
                                               std::string& head, Entry& e) {
  std::optional<vexo::base::FileInfo> info = d.info;
  if (!info) {
    auto st = vexo::base::Stat(e.Path);
    if (st) info = *st;
  }
  if (!info || info->IsDir) return std::nullopt;
  if (read) {
    std::ifstream in(vexo::base::FSPath(e.Path), std::ios::binary);
    if (in) {
      head.resize(doc::PresentationHeadBytes);
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      e.Presentation = doc::ReadPresentation(std::string_view(head.data(), size_t(in.gcount())));
      e.presentationRead = true;
    }
  }
  return info;
}

#endif

// Sorts stably by order: newest first, then by lower-cased name. thenBytes orders names that
// lower alike by their bytes, for items that come in the system's order. Every name is lowered
// once into one block, ASCII byte by byte and the others through the tables; the sort moves
// small keys that hold the first bytes of the lowered name, and reaches for the rest only where
// those tie.
template <typename T>
void sortBy(std::vector<T>& items, Order order, bool thenBytes) {
  std::string lowered;
  std::vector<size_t> ends(items.size() + 1, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i].Name;
    size_t start = lowered.size();
    lowered.append(name);
    bool ascii = true;
    for (size_t k = start; k < lowered.size(); ++k) {
      char& c = lowered[k];
      ascii &= static_cast<unsigned char>(c) < 0x80;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!ascii) {
      lowered.resize(start);
      lowered += vexo::base::ToLower(name);
    }
    ends[i + 1] = lowered.size();
  }
  auto key = [&](size_t i) {
    return std::string_view(lowered).substr(ends[i], ends[i + 1] - ends[i]);
  };
  struct sortKey {
    Time modified;
    // The first 16 bytes of the lowered name, big-endian, zero-padded: names hold no NUL.
    uint64_t head[2];
    size_t i;
  };
  std::vector<sortKey> sorted(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    unsigned char bytes[16] = {};
    std::string_view k = key(i).substr(0, sizeof bytes);
    std::copy(k.begin(), k.end(), bytes);
    sortKey& s = sorted[i];
    s = {order == kNewest ? items[i].Modified : Time{}, {0, 0}, i};
    for (int b = 0; b < 16; ++b) s.head[b / 8] = s.head[b / 8] << 8 | bytes[b];
  }
  // The index last makes the order total, so that an unstable sort gives the stable order.
  std::sort(sorted.begin(), sorted.end(), [&](const sortKey& a, const sortKey& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    int c = key(a.i).compare(key(b.i));
    if (c == 0 && thenBytes) c = items[a.i].Name.compare(items[b.i].Name);
    return c != 0 ? c < 0 : a.i < b.i;
  });
  // The order applied in place, cycle by cycle: no second list of the items.
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i].i == i) continue;
    T first = std::move(items[i]);
    size_t at = i;
    for (size_t from = sorted[at].i; from != i; from = sorted[at].i) {
      items[at] = std::move(items[from]);
      sorted[at].i = at;
      at = from;
    }
    items[at] = std::move(first);
    sorted[at].i = at;
  }
}

// The canvases of a folder. A regular file whose size and time match its entry in cache keeps
// the cached presentation and is not opened; any other is opened once, for its status and head.
// The look-ups in cache, the status calls and the comparisons each run over every canvas in
// turn, so that the memory each works on is not evicted by the others'.
std::vector<Entry> entriesIn(const std::string& folder, const folderRead& r, Order order,
                             const Cache* cache) {
  struct canvas {
    const dirEntry* d;
    const Entry* seen = nullptr;
    std::optional<vexo::base::FileInfo> info;
  };
  std::vector<Entry> out;
  std::vector<canvas> of;
  out.reserve(r.entries.size());
  of.reserve(r.entries.size());
  const std::string prefix = JoinPath(folder, "");
  for (const auto& d : r.entries) {
    if (hidden(d.name) || !IsCanvas(d.name) || d.type == fs::file_type::directory) continue;
    Entry& e = out.emplace_back();
    e.Name = d.name.substr(0, d.name.size() - kCanvasExt.size());
    e.Path.reserve(prefix.size() + d.name.size());
    e.Path.append(prefix).append(d.name);
    of.push_back({&d});
  }
  if (cache) {
    for (size_t k = 0; k < out.size(); ++k) {
      if (of[k].d->type != fs::file_type::regular) continue;
      if (auto it = cache->find(out[k].Path); it != cache->end() && it->second.presentationRead) {
        of[k].seen = &it->second;
      }
    }
  }
  std::string head;
  for (size_t k = 0; k < out.size(); ++k) {
    canvas& c = of[k];
    if (c.d->type == fs::file_type::regular) {
      c.info = canvasFile(r, *c.d, c.seen == nullptr, head, out[k]);
    } else if (auto i = infoOf(out[k].Path, *c.d); i && !i->IsDir) {
      c.info = *i;
    }
  }
  size_t kept = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    canvas& c = of[k];
    Entry& e = out[k];
    if (c.seen && c.info) {
      if (c.seen->Size == c.info->Size && c.seen->Modified == c.info->ModTime) {
        e.Presentation = c.seen->Presentation;
        e.presentationRead = true;
      } else {
        c.info = canvasFile(r, *c.d, true, head, e);
      }
    }
    if (!c.info) continue;
    e.Modified = c.info->ModTime;
    e.Size = c.info->Size;
    if (kept != k) out[kept] = std::move(e);
    ++kept;
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
  sortBy(out, order, true);
  return out;
}

std::vector<Folder> foldersIn(const std::string& folder, const folderRead& r, Order order,
                              const Cache* cache) {
  std::vector<Folder> out;
  for (const auto& d : r.entries) {
    if (d.type != fs::file_type::directory || hidden(d.name) || IsCanvas(d.name)) continue;
    Folder f{.Path = JoinPath(folder, d.name), .Name = std::string(d.name)};
    if (auto info = infoOf(f.Path, d)) f.Modified = info->ModTime;
    if (auto inside = readFolder(f.Path)) {
      f.Canvases = entriesIn(f.Path, *inside, kNewest, cache);
      if (!f.Canvases.empty() && f.Canvases.front().Modified > f.Modified) {
        f.Modified = f.Canvases.front().Modified;
      }
    }
    out.push_back(std::move(f));
  }
  sortBy(out, order, true);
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
  sortBy(canvases, order, false);
  sortBy(folders, order, false);
  return std::pair{std::move(folders), std::move(canvases)};
}

}  // namespace plenith::library
