/*
 * Implements the file layer's system calls on POSIX, with a plain descriptor as the FileHandle. A
 * failed call leaves its reason in errno, which lastError or sysError turns into an Error before
 * another call can overwrite it. Calls that a signal may interrupt go through retryEintr, while
 * sysClose makes a single attempt. sysCreateExclusive and sysRemoveIfUnheld work as a pair: the
 * first locks the file it creates for as long as it stays open, and the second deletes a file only
 * once it has won that same lock.
 */
#include "vexo/base/file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vexo/base/file_sys.h"

namespace vexo::base::detail {

namespace {

// strerror_r exists in a GNU and an XSI form; either serves.
[[maybe_unused]] const char* errorText(int result, const char* buf) {
  // The XSI form returns a status and puts the text in buf, so buf is used only on 0. The return
  // type of strerror_r picks the overload, which leaves the other one unused.
  return result == 0 ? buf : "unknown error";
}
// The GNU form returns the text itself, which need not be in the caller's buffer.
[[maybe_unused]] const char* errorText(const char* result, const char*) { return result; }

Error lastError() { return sysError(errno); }

int fd(FileHandle file) { return static_cast<int>(file); }

// Repeats fn while it fails with EINTR. fn must return -1 on failure and set errno; any other
// result, or another error, goes back to the caller with errno intact.
template <typename Fn>
auto retryEintr(Fn&& fn) {
  for (;;) {
    auto r = fn();
    if (r != -1 || errno != EINTR) return r;
  }
}

}  // namespace

// Pairs the system's text for the code with a sentinel that callers can test for, whatever the
// exact code was. A code outside the switch gets a null sentinel.
Error sysError(int64_t code) {
  char buf[256];
  const char* text = errorText(strerror_r(static_cast<int>(code), buf, sizeof buf), buf);
  const Error* sentinel = nullptr;
  switch (code) {
    case ENOENT:
      sentinel = &ErrNotExist;
      break;
    case EEXIST:
    // Removing a folder that still has entries therefore matches ErrExist.
    case ENOTEMPTY:
      sentinel = &ErrExist;
      break;
    case EACCES:
    case EPERM:
      sentinel = &ErrPermission;
      break;
    default:
      break;
  }
  return makeSysError(code, text, sentinel);
}

// O_EXCL makes an existing name fail with EEXIST, even a dangling link, so no other file is opened
// or overwritten.
Result<FileHandle> sysCreateExclusive(const std::string& path, uint32_t mode) {
  int f = retryEintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
  if (f < 0) return Fail(lastError());
  // Held until the file is closed, or the process ends however it ends: a file whose lock
  // anyone can take has no live writer. A file system without locks simply goes without.
  (void)::flock(f, LOCK_EX | LOCK_NB);
  return f;
}

// Returns true when the file was deleted, and false when its lock is held elsewhere or the name
// has come to mean another file. O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from
// waiting on a named pipe.
Result<bool> sysRemoveIfUnheld(const std::string& path) {
  int f = retryEintr(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
  if (f < 0) return Fail(lastError());
  // Closes on each return below, which also drops the lock. The result is built before the
  // destructor runs, so close cannot disturb the errno it reports.
  struct Closer {
    int f;
    ~Closer() { ::close(f); }
  } closer{f};
  if (retryEintr([&] { return ::flock(f, LOCK_EX | LOCK_NB); }) != 0) {
    if (errno == EWOULDBLOCK) return false;
    return Fail(lastError());
  }
  // Holding the lock, make sure the name still is the file locked: a writer that ended
  // meanwhile may have renamed it away, and the name is never reused.
  struct stat named, held;
  if (::fstat(f, &held) != 0) return Fail(lastError());
  if (::lstat(path.c_str(), &named) != 0) return Fail(lastError());
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return false;
  if (::unlink(path.c_str()) != 0) return Fail(lastError());
  return true;
}

// Never mapped: a file another program cuts while it is mapped kills the reader (SIGBUS).
const void* sysMapRead(const std::string&, int64_t, size_t&) noexcept { return nullptr; }
// Nothing to undo, since sysMapRead returns null for any path.
void sysUnmap(const void*) noexcept {}

Result<FileHandle> sysOpenRead(const std::string& path) {
  int f = retryEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (f < 0) return Fail(lastError());
  return f;
}

// May return fewer bytes than size; 0 for a nonzero size means the end of the file.
Result<size_t> sysRead(FileHandle file, char* buf, size_t size) {
  ssize_t n = retryEintr([&] { return ::read(fd(file), buf, size); });
  if (n < 0) return Fail(lastError());
  return static_cast<size_t>(n);
}

// write may accept only part of the bytes, so the rest is offered again: of 100 bytes with 60
// taken, the next call gets the last 40. After an error, a first part may already be in the file.
Result<> sysWrite(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = retryEintr([&] { return ::write(fd(file), bytes.data(), bytes.size()); });
    if (n < 0) return Fail(lastError());
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<> sysSync(FileHandle file) {
  if (retryEintr([&] { return ::fsync(fd(file)); }) != 0) return Fail(lastError());
  return {};
}

// Unlike the mode given to open, this one is not reduced by the umask.
Result<> sysSetMode(FileHandle file, uint32_t mode) {
  if (retryEintr([&] { return ::fchmod(fd(file), mode); }) != 0) return Fail(lastError());
  return {};
}

// Gives -1 for anything but a regular file, such as a pipe or a folder, where st_size is not a
// length of content.
Result<int64_t> sysSizeOf(FileHandle file) {
  struct stat st;
  if (::fstat(fd(file), &st) != 0) return Fail(lastError());
  if (!S_ISREG(st.st_mode)) return int64_t{-1};
  return static_cast<int64_t>(st.st_size);
}

Result<> sysClose(FileHandle file) {
  // Linux releases the descriptor even when close is interrupted: never close twice.
  if (::close(fd(file)) != 0 && errno != EINTR) return Fail(lastError());
  return {};
}

namespace {

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.Size = static_cast<int64_t>(st.st_size);
  info.ModTime = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  info.IsDir = S_ISDIR(st.st_mode);
  // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644 becomes
  // 0644.
  info.Mode = st.st_mode & 07777;
  return info;
}

}  // namespace

Result<FileInfo> sysStat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(lastError());
  return infoOf(st);
}

// Describes a link itself where sysStat follows it, so a link to a folder has IsDir false here.
Result<FileInfo> sysStatByName(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Fail(lastError());
  return infoOf(st);
}

// Asks the descriptor, not a path, so the answer stays about this file even if it is renamed. Both
// parts come from one fstat and so agree.
Result<WrittenFile> sysStatWritten(FileHandle file) {
  struct stat st;
  if (::fstat(fd(file), &st) != 0) return Fail(lastError());
  return WrittenFile{infoOf(st), {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}};
}

Result<bool> sysIsRealDir(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Fail(lastError());
  return S_ISDIR(st.st_mode);
}

// Device and inode together identify a file, so two hard links, or a link and its target, compare
// equal.
Result<FileIdentity> sysIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(lastError());
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

Result<> sysRename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(lastError());
  return {};
}

// The arguments run the other way round from sysRename: the target comes first.
Result<> sysReplace(const std::string& target, const std::string& replacement) {
  return sysRename(replacement, target);
}

// Existing content is kept, as there is no O_TRUNC; mode matters only when the file is created.
Result<FileHandle> sysOpenReadWrite(const std::string& path, uint32_t mode) {
  int f = retryEintr([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode); });
  if (f < 0) return Fail(lastError());
  return f;
}

Result<FileHandle> sysOpenWriteExisting(const std::string& path) {
  int f = retryEintr([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); });
  if (f < 0) return Fail(lastError());
  return f;
}

// A size beyond the current end extends the file with zero bytes.
Result<> sysTruncate(FileHandle file, int64_t size) {
  if (retryEintr([&] { return ::ftruncate(fd(file), static_cast<off_t>(size)); }) != 0) {
    return Fail(lastError());
  }
  return {};
}

Result<> sysLockFirstByte(FileHandle file) {
  // An open-file-description lock: tied to this open, so a second open in the same process
  // conflicts too, and released when the file closes or the process ends.
  struct flock lk {};
  // The zeroed struct matters: l_pid must be 0 for this kind of lock, or fcntl fails with EINVAL.
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 1;
  if (retryEintr([&] { return ::fcntl(fd(file), F_OFD_SETLK, &lk); }) != 0) {
    // F_OFD_SETLK does not wait; a conflicting lock shows up as one of these codes and becomes
    // ErrLocked.
    if (errno == EAGAIN || errno == EACCES) {
      return Fail(WrapWhole(ErrLocked, sysError(errno).Message()));
    }
    return Fail(lastError());
  }
  return {};
}

Result<> renameNoReplaceByLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return Fail(lastError());
  if (::unlink(from.c_str()) != 0) {
    // Taken before the second unlink, which may change errno.
    Error err = lastError();
    // Two names are worse than none moved: take the new one back.
    ::unlink(to.c_str());
    return Fail(err);
  }
  return {};
}

Result<> sysRenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These codes say that the kernel or file system lacks the flag. Others, such as EEXIST for a
  // taken name, are final and must not reach the fallback.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP) {
    return renameNoReplaceByLink(from, to);
  }
  return Fail(lastError());
}

Result<> sysLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return Fail(lastError());
  return {};
}

Result<> sysChmod(const std::string& path, uint32_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return Fail(lastError());
  return {};
}

Result<> sysMkdir(const std::string& path, uint32_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return Fail(lastError());
  return {};
}

// Removes a file, a link or an empty folder. unlink refuses a folder with EISDIR on Linux and
// EPERM elsewhere, but EPERM can also concern a plain file, so rmdir settles which it was.
Result<> sysRemove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int unlinkErr = errno;
  if (unlinkErr != EISDIR && unlinkErr != EPERM) return Fail(sysError(unlinkErr));
  if (::rmdir(path.c_str()) == 0) return {};
  // Not a folder after all: the unlink's reason is the one that counts.
  return Fail(sysError(errno == ENOTDIR ? unlinkErr : errno));
}

Result<std::vector<DirEntry>> sysReadDirEntries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail(lastError());
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Unknown covers sockets, pipes and devices, and also file systems that do not report a type,
    // so it does not rule out a file or folder.
    DirEntry::Type kind = entry->d_type == DT_REG   ? DirEntry::Type::File
                          : entry->d_type == DT_DIR ? DirEntry::Type::Dir
                          : entry->d_type == DT_LNK ? DirEntry::Type::Link
                                                    : DirEntry::Type::Unknown;
    entries.push_back(DirEntry{.Name = std::string(name), .Kind = kind});
  }
  // Saved first because closedir may change errno.
  int err = errno;
  ::closedir(dir);
  if (err != 0) return Fail(sysError(err));
  return entries;
}

// Flushes the folder's entries, so that a finished rename or creation survives a power loss;
// syncing the file alone does not ensure that.
Result<> sysSyncDir(const std::string& path) {
  int f = retryEintr([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (f < 0) return Fail(lastError());
  int r = retryEintr([&] { return ::fsync(f); });
  int err = errno;
  ::close(f);
  // Some file systems cannot flush a folder; their entries are as durable as they get.
  if (r != 0 && err != EINVAL && err != ENOTSUP && err != EOPNOTSUPP) return Fail(sysError(err));
  return {};
}

std::string sysTempDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

bool sysIsSeparator(char c) { return c == '/'; }

char sysSeparator() { return '/'; }

}  // namespace vexo::base::detail
