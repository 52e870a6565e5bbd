#include <windows.h>

#include <algorithm>
#include <iterator>

#include "vexo/base/file_sys.h"

namespace vexo::base::detail {

namespace {

Error lastError() { return sysError(static_cast<int64_t>(GetLastError())); }

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

std::string toUTF8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

bool hasDotComponent(std::wstring_view w) {
  size_t start = 0;
  while (start <= w.size()) {
    size_t end = w.find(L'\\', start);
    if (end == std::wstring_view::npos) end = w.size();
    std::wstring_view part = w.substr(start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

// Absolute paths beyond the old 260-character limit need the "\\?\" form, which the system
// takes literally: separators normalised, no "." or ".." parts.
std::wstring extendedLength(std::wstring w) {
  if (w.size() < 248 || w.starts_with(L"\\\\?\\")) return w;
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  std::wstring prefix;
  size_t rest;
  if (w.size() > 2 && w[1] == L':' && w[2] == L'\\') {
    prefix = L"\\\\?\\";
    rest = 0;
  } else if (w.starts_with(L"\\\\")) {
    prefix = L"\\\\?\\UNC\\";
    rest = 2;
  } else {
    return w;
  }
  std::wstring body;
  for (size_t i = rest; i < w.size(); ++i) {
    if (w[i] == L'\\' && !body.empty() && body.back() == L'\\') continue;
    body += w[i];
  }
  if (hasDotComponent(body)) return w;
  return prefix + body;
}

// The path in UTF-16 for the W functions; text that is not UTF-8 cannot name a file.
Result<std::wstring> wide(const std::string& path) {
  if (path.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                              static_cast<int>(path.size()), nullptr, 0);
  if (n == 0) return Fail(lastError());
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      out.data(), n);
  if (out.find(L'\0') != std::wstring::npos) return Fail(sysError(ERROR_INVALID_NAME));
  return extendedLength(std::move(out));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open handle for reading the status and identity of a file or folder.
Result<HANDLE> openForInfo(const std::string& path) {
  std::wstring w = TRY(wide(path));
  HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError());
  return h;
}

std::chrono::sys_time<std::chrono::nanoseconds> fromFileTime(FILETIME ft) {
  // 100-nanosecond ticks since 1601-01-01.
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                       ft.dwLowDateTime);
  constexpr int64_t kUnixEpochTicks = 116444736000000000;
  return std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::nanoseconds((ticks - kUnixEpochTicks) * 100));
}

FileInfo infoFrom(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, FILETIME written) {
  FileInfo info;
  info.IsDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.Size = info.IsDir ? 0
                         : static_cast<int64_t>((static_cast<uint64_t>(sizeHigh) << 32) | sizeLow);
  info.ModTime = fromFileTime(written);
  info.Mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (info.IsDir) info.Mode |= 0111;
  return info;
}

}  // namespace

Error sysError(int64_t code) {
  wchar_t buf[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           buf, static_cast<DWORD>(std::size(buf)), nullptr);
  if (n == 0) {
    n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buf, static_cast<DWORD>(std::size(buf)),
                       nullptr);
  }
  std::string text = toUTF8(std::wstring_view(buf, n));
  const Error* sentinel = nullptr;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      sentinel = &ErrNotExist;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      sentinel = &ErrExist;
      break;
    case ERROR_ACCESS_DENIED:
      sentinel = &ErrPermission;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      sentinel = &ErrInUse;
      break;
    default:
      break;
  }
  return makeSysError(code, text, sentinel);
}

Result<FileHandle> sysCreateExclusive(const std::string& path, uint32_t mode) {
  std::wstring w = TRY(wide(path));
  DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  // Reading its attributes lets a safe write stamp the file from this handle.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError());
  return fileOf(h);
}

Result<bool> sysRemoveIfUnheld(const std::string& path) {
  std::wstring w = TRY(wide(path));
  // Sharing nothing, the open fails while any other handle is open (a writer's among them), and
  // none can be opened while this one is: the removal on close cannot meet a live writer.
  HANDLE h = CreateFileW(w.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return false;
    return Fail(lastError());
  }
  if (!CloseHandle(h)) return Fail(lastError());
  return true;
}

const void* sysMapRead(const std::string& path, int64_t maxSize, size_t& size) noexcept {
  auto w = wide(path);
  if (!w) return nullptr;
  // Only a fixed disk: a mapped file on removable or network storage that goes away faults
  // the reader where a read would fail.
  wchar_t volume[MAX_PATH + 1];
  if (!GetVolumePathNameW(w->c_str(), volume, MAX_PATH + 1) ||
      GetDriveTypeW(volume) != DRIVE_FIXED) {
    return nullptr;
  }
  HANDLE f = CreateFileW(w->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER n{};
  const void* view = nullptr;
  // An empty file can't be mapped; a large one is refused by the read, with its error.
  if (GetFileType(f) == FILE_TYPE_DISK && GetFileSizeEx(f, &n) && n.QuadPart > 0 &&
      n.QuadPart <= maxSize && static_cast<uint64_t>(n.QuadPart) <= SIZE_MAX) {
    if (HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      view = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(m);  // the view keeps the mapping, and the file uncut, until it is unmapped
    }
  }
  CloseHandle(f);
  if (view) size = static_cast<size_t>(n.QuadPart);
  return view;
}

void sysUnmap(const void* p) noexcept { UnmapViewOfFile(p); }

Result<FileHandle> sysOpenRead(const std::string& path) {
  std::wstring w = TRY(wide(path));
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError());
  return fileOf(h);
}

Result<size_t> sysRead(FileHandle file, char* buf, size_t size) {
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handleOf(file), buf, want, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
    return Fail(lastError());
  }
  return static_cast<size_t>(got);
}

Result<> sysWrite(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(handleOf(file), bytes.data(), want, &done, nullptr)) {
      return Fail(lastError());
    }
    bytes.remove_prefix(done);
  }
  return {};
}

Result<> sysSync(FileHandle file) {
  if (!FlushFileBuffers(handleOf(file))) return Fail(lastError());
  return {};
}

// Windows has no permission bits on a handle; a replacement keeps nothing of the old file's
// attributes but a read-only target refuses the replacement anyway.
Result<> sysSetMode(FileHandle, uint32_t) { return {}; }

Result<int64_t> sysSizeOf(FileHandle file) {
  if (GetFileType(handleOf(file)) != FILE_TYPE_DISK) return int64_t{-1};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handleOf(file), &size)) return Fail(lastError());
  return static_cast<int64_t>(size.QuadPart);
}

Result<> sysClose(FileHandle file) {
  if (!CloseHandle(handleOf(file))) return Fail(lastError());
  return {};
}

Result<WrittenFile> sysStatWritten(FileHandle file) {
  // A write time set through the handle is the one the file keeps: closing a written file
  // would otherwise stamp it with the time of the close.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  if (!SetFileTime(handleOf(file), nullptr, nullptr, &now)) return Fail(lastError());
  BY_HANDLE_FILE_INFORMATION fi;
  if (!GetFileInformationByHandle(handleOf(file), &fi)) return Fail(lastError());
  return WrittenFile{
      infoFrom(fi.dwFileAttributes, fi.nFileSizeHigh, fi.nFileSizeLow, fi.ftLastWriteTime),
      {fi.dwVolumeSerialNumber, (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow}};
}

Result<FileInfo> sysStat(const std::string& path) {
  std::wstring w = TRY(wide(path));
  auto h = openForInfo(path);
  if (h) {
    BY_HANDLE_FILE_INFORMATION fi;
    BOOL ok = GetFileInformationByHandle(*h, &fi);
    Error err = ok ? Error() : lastError();
    CloseHandle(*h);
    if (!ok) return Fail(err);
    return infoFrom(fi.dwFileAttributes, fi.nFileSizeHigh, fi.nFileSizeLow, fi.ftLastWriteTime);
  }
  if (Is(h.error(), ErrNotExist)) return Fail(h.error());
  // A file that cannot be opened at all (in use without sharing) still has a status.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return Fail(h.error());
  return infoFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                  data.ftLastWriteTime);
}

Result<FileInfo> sysStatByName(const std::string& path) {
  std::wstring w = TRY(wide(path));
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return Fail(lastError());
  return infoFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                  data.ftLastWriteTime);
}

Result<bool> sysIsRealDir(const std::string& path) {
  std::wstring w = TRY(wide(path));
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Fail(lastError());
  return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

Result<FileIdentity> sysIdentity(const std::string& path) {
  HANDLE h = TRY(openForInfo(path));
  BY_HANDLE_FILE_INFORMATION fi;
  BOOL ok = GetFileInformationByHandle(h, &fi);
  Error err = ok ? Error() : lastError();
  CloseHandle(h);
  if (!ok) return Fail(err);
  return FileIdentity{fi.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow};
}

Result<> sysRename(const std::string& from, const std::string& to) {
  std::wstring f = TRY(wide(from));
  std::wstring t = TRY(wide(to));
  // One rename that replaces: the target never goes missing in between (ReplaceFileW without
  // a backup name can lose the target when its last step fails).
  if (!MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(lastError());
  }
  return {};
}

Result<> sysReplace(const std::string& target, const std::string& replacement) {
  std::wstring t = TRY(wide(target));
  std::wstring r = TRY(wide(replacement));
  auto move = [&]() -> Result<> {
    if (!MoveFileExW(r.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Fail(lastError());
    }
    return {};
  };
  const DWORD before = GetFileAttributesW(t.c_str());
  if (before == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return move();
    return Fail(sysError(e));
  }
  // The target keeps its attributes: ReplaceFileW carries them over on Windows, but neither a
  // plain move nor every implementation of it does (Wine's drops them).
  auto keepAttributes = [&]() -> Result<> {
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD now = GetFileAttributesW(t.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (before & kKept)) {
      (void)SetFileAttributesW(t.c_str(), (now & ~kKept & ~FILE_ATTRIBUTE_NORMAL) | (before & kKept));
    }
    return {};
  };
  // With a backup name the old file always has a known name: when the last step fails it is
  // moved back, where without one it could be left under a name nobody knows.
  std::wstring backup = r + L".old";
  if (::ReplaceFileW(t.c_str(), r.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                   nullptr, nullptr)) {
    (void)DeleteFileW(backup.c_str());
    return keepAttributes();
  }
  DWORD e = GetLastError();
  switch (e) {
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The old file is at the backup name and the new one could not take its place.
      (void)MoveFileExW(backup.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH);
      return Fail(sysError(e));
    case ERROR_FILE_NOT_FOUND:
      // The target went away between the look and the replacement.
      return move();
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      // Both files keep their names; volumes that cannot replace still rename.
      TRY(move());
      return keepAttributes();
    default:
      return Fail(sysError(e));
  }
}

Result<FileHandle> sysOpenReadWrite(const std::string& path, uint32_t mode) {
  std::wstring w = TRY(wide(path));
  DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError());
  return fileOf(h);
}

Result<FileHandle> sysOpenWriteExisting(const std::string& path) {
  std::wstring w = TRY(wide(path));
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError());
  return fileOf(h);
}

Result<> sysTruncate(FileHandle file, int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  if (!SetFilePointerEx(handleOf(file), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(file))) {
    return Fail(lastError());
  }
  return {};
}

Result<> sysLockFirstByte(FileHandle file) {
  OVERLAPPED ov{};
  if (!LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &ov)) {
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) {
      return Fail(WrapWhole(ErrLocked, sysError(e).Message()));
    }
    return Fail(sysError(e));
  }
  return {};
}

Result<> sysRenameNoReplace(const std::string& from, const std::string& to) {
  std::wstring f = TRY(wide(from));
  std::wstring t = TRY(wide(to));
  if (!MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH)) return Fail(lastError());
  return {};
}

Result<> sysLink(const std::string& from, const std::string& to) {
  std::wstring f = TRY(wide(from));
  std::wstring t = TRY(wide(to));
  if (!CreateHardLinkW(t.c_str(), f.c_str(), nullptr)) return Fail(lastError());
  return {};
}

Result<> sysChmod(const std::string& path, uint32_t mode) {
  std::wstring w = TRY(wide(path));
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Fail(lastError());
  DWORD b = (mode & 0200) ? (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
                          : (a | FILE_ATTRIBUTE_READONLY);
  if (b == 0) b = FILE_ATTRIBUTE_NORMAL;
  if (b != a && !SetFileAttributesW(w.c_str(), b)) return Fail(lastError());
  return {};
}

Result<> sysMkdir(const std::string& path, uint32_t) {
  std::wstring w = TRY(wide(path));
  if (!CreateDirectoryW(w.c_str(), nullptr)) return Fail(lastError());
  return {};
}

Result<> sysRemove(const std::string& path) {
  std::wstring w = TRY(wide(path));
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Fail(lastError());
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    if (!RemoveDirectoryW(w.c_str())) return Fail(lastError());
    return {};
  }
  if (DeleteFileW(w.c_str())) return {};
  DWORD code = GetLastError();
  Error err = sysError(code);
  // As on POSIX systems, a read-only file can be removed: its folder decides.
  if (!(a & FILE_ATTRIBUTE_READONLY) || code != ERROR_ACCESS_DENIED) return Fail(err);
  if (!SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    return Fail(err);
  }
  if (DeleteFileW(w.c_str())) return {};
  err = lastError();
  SetFileAttributesW(w.c_str(), a);
  return Fail(err);
}

Result<std::vector<DirEntry>> sysReadDirEntries(const std::string& path) {
  std::wstring w = TRY(wide(path));
  if (!w.empty() && w.back() != L'\\' && w.back() != L'/') w += L'\\';
  w += L'*';
  WIN32_FIND_DATAW data;
  // Basic information and the larger fetch: a library folder of thousands of canvases is read
  // in a few calls, with each file's size and time.
  HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirEntry> entries;
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A root folder may have no entries at all, not even "." and "..".
    if (err == ERROR_FILE_NOT_FOUND && sysIsRealDir(path).value_or(false)) return entries;
    return Fail(sysError(err));
  }
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    DirEntry e{.Name = toUTF8(name)};
    // Only links and junctions are links here: other reparse points, such as files kept by a
    // cloud service, are files and folders as the user sees them.
    bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                 data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    if (link) {
      e.Kind = DirEntry::Type::Link;
    } else {
      e.Info = infoFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                        data.ftLastWriteTime);
      e.Kind = e.Info->IsDir ? DirEntry::Type::Dir : DirEntry::Type::File;
    }
    entries.push_back(std::move(e));
  } while (FindNextFileW(h, &data));
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return Fail(sysError(err));
  return entries;
}

// NTFS makes a rename durable with the MOVEFILE_WRITE_THROUGH of the rename itself.
Result<> sysSyncDir(const std::string&) { return {}; }

std::string sysTempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buf)), buf);
  if (n == 0 || n > std::size(buf)) return "C:\\Windows\\Temp";
  std::wstring_view dir(buf, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.remove_suffix(1);
  return toUTF8(dir);
}

bool sysIsSeparator(char c) { return c == '/' || c == '\\'; }

char sysSeparator() { return '\\'; }

}  // namespace vexo::base::detail
