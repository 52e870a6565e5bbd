/*
 * Gives the watcher its view of the file system on Windows, from handles and joined paths.
 * openRooted and OpenDir keep a handle open for a directory's identity, while listings and names
 * below it go through the stored path. Entries are opened without following a link at the end and
 * are read from the handle, so type, size and identity come from one object. Relative names are
 * checked by below before they are joined. Both slashes are accepted as separators, and joined
 * names get backslashes.
 */
#include <windows.h>

#include "vexo/base/file_sys.h"
#include "vexo/base/utf16.h"
#include "vexo/watch/internal_fs.h"

namespace vexo::watch::detail {

namespace {

// wchar_t has 16 bits on Windows, so each UTF-16 unit is copied as it is, surrogates included.
std::wstring wide(std::string_view s) {
  std::wstring w;
  for (char16_t c : base::ToUTF16(s)) w.push_back(wchar_t(c));
  return w;
}

base::Error sysErr(std::string_view op, std::string_view path, DWORD code) {
  return pathErr(op, path, base::detail::sysError(int64_t(code)));
}

// 100 ns ticks since 1601 to nanoseconds since 1970.
int64_t unixNanos(FILETIME ft) {
  // The time comes in two 32-bit halves. 10 ticks past the start of 1970 become 10 * 100 = 1000
  // ns.
  int64_t t = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000LL) * 100;
}

FileStat fromInfo(const BY_HANDLE_FILE_INFORMATION& fi) {
  FileStat s;
  bool dir = fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool ro = fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  // Tested before the directory attribute, since a link to a folder has both. Such an entry is a
  // link here, not a directory, and OpenDir refuses it.
  if (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    s.Mode = kModeLink | 0777;
  } else if (dir) {
    s.Mode = kModeDir | 0777;
  } else {
    s.Mode = ro ? 0444 : 0666;
  }
  // Size and index each come in two 32-bit halves. The index is unique only within a volume, so
  // the identity needs both Volume and Index.
  s.Size = dir ? 0 : int64_t((uint64_t(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow);
  s.MTime = unixNanos(fi.ftLastWriteTime);
  s.HasID = true;
  s.Volume = fi.dwVolumeSerialNumber;
  s.Index = (uint64_t(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
  return s;
}

// Opens without following a link at the end, shared every way so that nobody's save fails.
base::Result<HANDLE> openNoFollow(const std::string& path) {
  // Backup semantics are what lets CreateFileW open a directory. Only attributes are asked for,
  // not the contents. The caller owns the handle.
  HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(sysErr("open", path, GetLastError()));
  return h;
}

// Leaves h open for the caller; path serves only the error text.
base::Result<FileStat> statHandle(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!GetFileInformationByHandle(h, &fi)) {
    return base::Fail(sysErr("lstat", path, GetLastError()));
  }
  return fromInfo(fi);
}

// A relative path must stay below its directory.
bool below(std::string_view rel) {
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rel.size();
    auto part = rel.substr(start, end - start);
    // A colon could name a drive or a stream. ".." is refused wherever it stands, so "a/../b"
    // fails although it would end up inside.
    if (part == ".." || part.find(':') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

// The search starts in the first call of Next, so a folder that can't be read fails there and not
// at construction. find_ and end_ carry the position from one call to the next.
class WinLister final : public Lister {
 public:
  explicit WinLister(std::string path) : path_(std::move(path)) {}
  ~WinLister() override {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  base::Result<std::vector<DirEntry>> Next(size_t max) override {
    std::vector<DirEntry> out;
    while (out.size() < max && !end_) {
      WIN32_FIND_DATAW fd{};
      if (find_ == INVALID_HANDLE_VALUE) {
        // Opening the search already yields the first entry in fd, so the code goes on below just
        // as after FindNextFileW.
        find_ = FindFirstFileExW(wide(path_ + "\\*").c_str(), FindExInfoBasic, &fd,
                                 FindExSearchNameMatch, nullptr, 0);
        if (find_ == INVALID_HANDLE_VALUE) {
          DWORD code = GetLastError();
          // No match at all is an empty listing, not an error.
          if (code == ERROR_FILE_NOT_FOUND) {
            end_ = true;
            break;
          }
          return base::Fail(sysErr("readdir", path_, code));
        }
      } else if (!FindNextFileW(find_, &fd)) {
        DWORD code = GetLastError();
        if (code != ERROR_NO_MORE_FILES) return base::Fail(sysErr("readdir", path_, code));
        // Remembered, so that later calls return an empty list without asking the system again.
        end_ = true;
        break;
      }
      std::u16string_view w(reinterpret_cast<const char16_t*>(fd.cFileName));
      std::string name = base::FromUTF16(w);
      if (name == "." || name == "..") continue;
      // The same rule as in fromInfo: a link to a folder is not a directory.
      bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                 !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      out.push_back({std::move(name), dir});
    }
    return out;
  }

 private:
  std::string path_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  bool end_ = false;
};

// The open handle pins the directory (it cannot be removed or replaced while open) and
// supplies its identity; names below it are opened by joined paths that never leave it.
class WinRooted final : public Rooted {
 public:
  WinRooted(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WinRooted() override { CloseHandle(h_); }

  base::Result<std::unique_ptr<Rooted>> OpenDir(std::string_view rel) const override {
    if (!below(rel)) return base::Fail(sysErr("open", rel, ERROR_INVALID_NAME));
    std::string p = osJoin(path_, rel);
    HANDLE h = TRY(openNoFollow(p));
    auto st = statHandle(h, p);
    // The type is read from the handle just opened, so the entry checked is the one that is kept.
    // Both failures must close it; otherwise the new WinRooted owns it.
    if (!st || !st->IsDir()) {
      CloseHandle(h);
      if (!st) return base::Fail(st.error());
      return base::Fail(sysErr("open", rel, ERROR_DIRECTORY));
    }
    return std::unique_ptr<Rooted>(new WinRooted(h, p));
  }

  base::Result<FileStat> Lstat(std::string_view rel) const override {
    // Answered from the held handle, so it describes the directory that was opened even if the
    // path now names another.
    if (rel == ".") return statHandle(h_, path_);
    if (!below(rel)) return base::Fail(sysErr("lstat", rel, ERROR_INVALID_NAME));
    std::string p = osJoin(path_, rel);
    HANDLE h = TRY(openNoFollow(p));
    auto st = statHandle(h, p);
    CloseHandle(h);
    return st;
  }

  // Doesn't touch the directory yet; errors come from the first Next.
  base::Result<std::unique_ptr<Lister>> List() const override {
    return std::unique_ptr<Lister>(new WinLister(path_));
  }

 private:
  HANDLE h_;
  std::string path_;
};

bool isSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

// The handle is for the entry at path itself, even when that is a link; Lstat(".") on the result
// tells its type.
base::Result<std::unique_ptr<Rooted>> openRooted(const std::string& path) {
  HANDLE h = TRY(openNoFollow(path));
  return std::unique_ptr<Rooted>(new WinRooted(h, path));
}

base::Result<FileStat> lstatPath(const std::string& path) {
  HANDLE h = TRY(openNoFollow(path));
  auto st = statHandle(h, path);
  CloseHandle(h);
  return st;
}

// Trailing separators are skipped first: "C:\x\y\" has its last name at 5, so cut is 4 and the
// result "C:\x". A drive root such as "C:\" comes back unchanged, so a loop that climbs must stop
// when the path stays the same.
std::string osParent(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && isSep(path[end - 1])) --end;
  size_t i = end;
  while (i > 0 && !isSep(path[i - 1])) --i;
  if (i == 0) return path;  // "C:" or a bare name
  size_t cut = i - 1;
  // "C:\x" -> "C:\": keep the separator after a drive.
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  // For "\x" the separator is the root itself and is kept.
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

// "C:\x\" gives "x", "C:\" gives "C:", and a path of separators alone gives an empty name.
std::string osBase(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && isSep(path[end - 1])) --end;
  size_t i = end;
  while (i > 0 && !isSep(path[i - 1])) --i;
  return path.substr(i, end - i);
}

std::string osForm(std::string_view rel) {
  std::string s(rel);
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// Only rel is converted; path keeps its own separators. "C:\" and "a/b" give "C:\a\b", with no
// doubled separator.
std::string osJoin(const std::string& path, std::string_view rel) {
  if (rel == ".") return path;
  if (!path.empty() && isSep(path.back())) return path + osForm(rel);
  return path + "\\" + osForm(rel);
}

}  // namespace vexo::watch::detail
