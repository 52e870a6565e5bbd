// Windows has no openat: each element of a path is opened on its own, refused when it is a
// reparse point (a symbolic link, a junction, a mount point) or not a file on disk, and the
// folders on the way stay open without delete sharing, so that nobody renames them under us.
// Paths go to the system with the \\?\ prefix: no device names, no trailing-dot trimming.

#include <windows.h>

#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {

using base::Fail;
using base::Result;

namespace {

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one for one.
std::wstring rootedWide(std::string_view s) {
  std::u16string u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

base::Error winError(std::string_view op, std::string_view path) {
  // The code is read before anything else, since later system calls may overwrite it. For the same
  // reason winError must directly follow the call that failed.
  DWORD code = GetLastError();
  const base::Error* sentinel = nullptr;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) sentinel = &base::ErrNotExist;
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) sentinel = &base::ErrExist;
  if (code == ERROR_ACCESS_DENIED) sentinel = &base::ErrPermission;
  std::string text = fmt::format("{} {}: Windows error {}", op, path, static_cast<unsigned long>(code));
  if (sentinel) return base::WrapWhole(*sentinel, text);
  return base::NewError(text);
}

// Sole owner of a Windows handle: moving empties the source, and the destructor closes what is
// left.
struct handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  handle() = default;
  explicit handle(HANDLE v) : h(v) {}
  handle(handle&& o) noexcept : h(std::exchange(o.h, INVALID_HANDLE_VALUE)) {}
  handle& operator=(handle&& o) noexcept {
    // The old handle passes to the source object and is closed when that one is destroyed.
    std::swap(h, o.h);
    return *this;
  }
  ~handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

std::optional<std::vector<std::string>> elements(std::string_view rel) {
  std::vector<std::string> out;
  if (rel.empty() || rel.starts_with("/")) return std::nullopt;
  size_t i = 0;
  for (;;) {
    size_t slash = rel.find('/', i);
    std::string e(rel.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    // Windows takes a backslash as a separator and a colon as part of a drive or stream name, so
    // an element with either could mean more than one name.
    if (e == ".." || e.find_first_of("\\:") != std::string::npos) return std::nullopt;
    if (!e.empty() && e != ".") out.push_back(e);
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

base::Error outside(std::string_view rel) {
  return base::WrapWhole(ErrOutside, fmt::format("{}: {}", rel, ErrOutside.Message()));
}

// Whether an open handle is a plain file or folder on disk (not a reparse point or a device).
Result<bool> plain(HANDLE h, bool wantDir) {
  // Pipes and consoles are ruled out first. A failed query also answers false, so a handle that
  // cannot be judged is treated as refused.
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return dir == wantDir;
}

class winFile final : public RootedFile {
 public:
  winFile(handle h, std::string path) : h_(std::move(h)), path_(std::move(path)) {}

  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override {
    size_t done = 0;
    while (done < buf.size()) {
      OVERLAPPED ov{};
      // The structure carries the position in two halves: for offset 5368709120 (5 GiB) OffsetHigh
      // is 1 and Offset is 1073741824.
      uint64_t at = static_cast<uint64_t>(offset) + done;
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD got = 0;
      // The length parameter has 32 bits, so a larger buffer is read in pieces of at most 1 GiB.
      DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size() - done, 1 << 30));
      if (!ReadFile(h_.h, buf.data() + done, want, &got, &ov)) {
        // Reading at or past the end is reported as an error when a position is given; here it
        // simply ends the loop, and the count says how much was read.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return Fail(winError("read", path_));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  Result<> Write(std::string_view data) override {
    while (!data.empty()) {
      DWORD wrote = 0;
      DWORD n = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
      if (!WriteFile(h_.h, data.data(), n, &wrote, nullptr)) return Fail(winError("write", path_));
      // The loop drops what was written and continues with the rest, so success means that all the
      // data was taken.
      data.remove_prefix(wrote);
    }
    return {};
  }

  Result<int64_t> Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_.h, &size)) return Fail(winError("stat", path_));
    return static_cast<int64_t>(size.QuadPart);
  }

  Result<> Close() override {
    // The member is emptied first, so its destructor does not close the same handle again, even if
    // this close fails.
    HANDLE h = std::exchange(h_.h, INVALID_HANDLE_VALUE);
    if (!CloseHandle(h)) return Fail(winError("close", path_));
    return {};
  }

 private:
  handle h_;
  std::string path_;
};

class winRooted final : public Rooted {
 public:
  winRooted(std::wstring root, handle h) : root_(std::move(root)), h_(std::move(h)) {}

  Result<std::unique_ptr<RootedFile>> OpenFile(std::string_view rel) override {
    // Declared in the caller so that the folder handles opened by walk last until the file itself
    // is open.
    std::vector<handle> held;
    auto path = TRY(walk(rel, held, false));
    // Opening the reparse point itself lets plain see a link instead of its target. Backup
    // semantics let a folder open too, so it is reported as not regular. Others may read the file
    // meanwhile, but not write or delete it.
    handle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!f.ok()) return Fail(winError("open", rel));
    if (!TRY(plain(f.h, false))) {
      return Fail(base::WrapWhole(ErrNotRegular, fmt::format("open {}: not a regular file", rel)));
    }
    return std::unique_ptr<RootedFile>(std::make_unique<winFile>(std::move(f), std::string(rel)));
  }

  Result<std::unique_ptr<RootedFile>> Create(std::string_view rel, uint32_t mode) override {
    std::vector<handle> held;
    // Missing parents are an error here, so MkdirAll must have made them.
    auto path = TRY(walk(rel, held, false));
    // Of the mode only the owner's write bit counts: 0644 gives a normal file, 0444 a read-only
    // one. The handle being created can still write to it.
    DWORD attrs = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    handle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attrs | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
    if (!f.ok()) return Fail(winError("create", rel));
    if (!TRY(plain(f.h, false))) return Fail(outside(rel));
    return std::unique_ptr<RootedFile>(std::make_unique<winFile>(std::move(f), std::string(rel)));
  }

  Result<> MkdirAll(std::string_view rel, uint32_t) override {
    std::vector<handle> held;
    // The last element is a folder too, so walk makes and checks it like the others.
    TRY(walk(rel, held, true, true));
    return {};
  }

  Result<> Symlink(std::string_view target, std::string_view rel) override {
    std::vector<handle> held;
    auto path = TRY(walk(rel, held, false));
    std::wstring t = rootedWide(target);
    // The system stores the target text as given, and a relative target needs backslashes to
    // resolve.
    for (wchar_t& c : t) {
      if (c == L'/') c = L'\\';
    }
    if (!CreateSymbolicLinkW(path.c_str(), t.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return Fail(base::Errorf(
          "cannot make the symbolic link {}: Windows allows them only in Developer Mode or to administrators (error {})",
          rel, static_cast<unsigned long>(GetLastError())));
    }
    return {};
  }

 private:
  // The full path of rel with each folder on the way opened and checked (the last element too
  // when all is set); missing folders are made when create is set.
  Result<std::wstring> walk(std::string_view rel, std::vector<handle>& held, bool create, bool all = false) {
    auto parts = elements(rel);
    if (!parts) return Fail(outside(rel));
    std::wstring path = root_;
    // For "a/b/f.txt" this is 2, so a and b are opened and checked while f.txt is only appended to
    // the path; with all set it is 3.
    size_t folders = all ? parts->size() : parts->size() - 1;
    for (size_t k = 0; k < parts->size(); ++k) {
      path += L"\\" + rootedWide((*parts)[k]);
      if (k >= folders) break;
      // An existing name passes at this point; if it is a file or a reparse point, the check below
      // refuses it.
      if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Fail(winError("mkdir", rel));
      }
      // Backup semantics are required to open a folder at all, and the reparse flag opens a link
      // itself, so its attributes are the ones tested.
      handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!h.ok()) return Fail(winError("open", rel));
      if (!TRY(plain(h.h, true))) return Fail(outside(rel));
      held.push_back(std::move(h));
    }
    return path;
  }

  std::wstring root_;
  handle h_;
};

}  // namespace

Result<std::unique_ptr<Rooted>> OpenRooted(const std::string& folder) {
  std::wstring w = rootedWide(folder);
  // With no buffer the call returns the size including the final NUL, the second time the length
  // without it: 8 and then 7 for C:\app\. The resize cuts the spare character.
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Fail(winError("open", folder));
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // The prefix switches off path normalization, so it can only go in front of a full path. C:\app
  // becomes \\?\C:\app, and the share \\srv\x becomes \\?\UNC\srv\x.
  if (!full.starts_with(L"\\\\?\\")) {
    full = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  }
  // Without the reparse flag the program folder itself may be reached through a link; only the
  // elements below it are held to the stricter rule.
  handle h(CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return Fail(winError("open", folder));
  return std::unique_ptr<Rooted>(std::make_unique<winRooted>(std::move(full), std::move(h)));
}

}  // namespace vexo::update
