// The file layer: safe (all-or-nothing) writing, exclusive creation, renames that refuse to
// replace, file identity and the ordinary file operations, over UTF-8 paths. Errors name the
// operation and the path, keep the system's text, and wrap one of the sentinels below when the
// cause is one of theirs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"

namespace vexo::base {

// The file or folder does not exist.
inline const Error& ErrNotExist = NewSentinel("vexo: file does not exist");
// The file or folder already exists.
inline const Error& ErrExist = NewSentinel("vexo: file already exists");
// The system refused access.
inline const Error& ErrPermission = NewSentinel("vexo: permission denied");
// Another process holds the file without sharing it (a Windows sharing or lock violation;
// never reported on POSIX systems).
inline const Error& ErrInUse = NewSentinel("vexo: file in use by another process");
// Another open of the file holds its lock (LockFile).
inline const Error& ErrLocked = NewSentinel("vexo: file locked by another process");
// The file is larger than the caller allowed.
inline const Error& ErrTooLarge = NewSentinel("vexo: file too large");

// The system's own error number (errno, or the Windows error code), carried by errors that came
// from a system call; found with As<SystemError>().
struct SystemError : ErrorDetail {
  explicit SystemError(int64_t code) : Code(code) {}
  int64_t Code = 0;
};

// Permission bits of new files and folders (on Windows only the owner-write bit has a meaning:
// without it a file is read-only).
inline constexpr uint32_t kFileMode = 0644;
inline constexpr uint32_t kFolderMode = 0755;

// What identifies a file object independently of its names: the device and inode (POSIX) or
// the volume serial number and 64-bit file index (Windows). A hard link shares it; a file
// replaced through a temporary file gets a new one.
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file's status; symbolic links are followed.
struct FileInfo {
  int64_t Size = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> ModTime{};
  bool IsDir = false;
  // Permission bits (0 to 0777 and the set-id and sticky bits). On Windows 0444 or 0666 for a
  // file, 0555 or 0777 for a folder, after the read-only attribute.
  uint32_t Mode = 0;
};

// What a folder's listing itself tells of one entry. Windows gives a file's size and time with
// its name, so a listing there needs no status call per file; elsewhere Info is absent.
struct DirEntry {
  enum class Type { Unknown, File, Dir, Link };
  std::string Name;
  Type Kind = Type::Unknown;  // the entry itself, links not followed
  std::optional<FileInfo> Info;  // of files and folders only, never of links
};

// The file system under the file layer: every call of it that creates, writes, flushes,
// renames or removes a file or folder, or lists a folder, goes through the one installed, so
// that tests can record, slow down or fail them. This base class is the system itself; a test
// derives from it and calls it for what it passes on.
class FileSystem {
 public:
  // An open file: a descriptor or a HANDLE.
  using Handle = intptr_t;
  virtual ~FileSystem() = default;
  // A new file for writing; fails with ErrExist when the name is taken.
  virtual Result<Handle> CreateExclusive(const std::string& path, uint32_t mode);
  // For reading and writing, created with mode when missing.
  virtual Result<Handle> OpenReadWrite(const std::string& path, uint32_t mode);
  // An existing file for writing, not truncated.
  virtual Result<Handle> OpenWriteExisting(const std::string& path);
  virtual Result<> Write(Handle file, std::string_view bytes);
  virtual Result<> Sync(Handle file);
  virtual Result<> Truncate(Handle file, int64_t size);
  virtual Result<> Close(Handle file);
  virtual Result<> Rename(const std::string& from, const std::string& to);
  // The platform's replacement of target by replacement (ReplaceFileAtomic).
  virtual Result<> Replace(const std::string& target, const std::string& replacement);
  virtual Result<> RenameNoReplace(const std::string& from, const std::string& to);
  // A file, a link or an empty folder.
  virtual Result<> Remove(const std::string& path);
  // Removes the file unless a live writer holds it; false when one does.
  virtual Result<bool> RemoveIfUnheld(const std::string& path);
  virtual Result<> Mkdir(const std::string& path, uint32_t mode);
  // Makes the entries of a folder durable.
  virtual Result<> SyncDir(const std::string& path);
  // The names in a folder, in no particular order.
  virtual Result<std::vector<std::string>> ReadDir(const std::string& path);
  // The entries of a folder with what the listing tells of each, in no particular order.
  virtual Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path);
};

// The file system in use.
FileSystem& Files();

// Puts fs in use for the whole process while it lives (tests; one at a time).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// A temporary file of a safe write that no live writer holds and that nobody has changed for
// this long is stale: its writer was killed or lost power. The lock (POSIX) or open handle
// (Windows) of a live writer protects its file however slow it is; the age covers the moments
// without one, between creating the file and locking it and between closing and renaming it.
inline constexpr std::chrono::minutes kStaleTemporaryAge{5};

// A wait between attempts; tests pass one that only records.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct WriteOptions {
  // Permission bits of a file that does not exist yet; an existing target keeps its own.
  uint32_t Mode = kFileMode;
  // Fail with ErrExist instead of replacing an existing target; the file still appears whole
  // or not at all.
  bool NoReplace = false;
  // For tests: called with the name of each step before it runs ("creating temporary file",
  // "writing", "setting permissions", "flushing", "reading status", "closing", "replacing",
  // "flushing folder"); an error returned here makes that step fail.
  std::function<Result<>(std::string_view step)> StepHook;
  // Tells the age of stale temporary files (none: the system clock).
  base::Clock* Clock = nullptr;
  // Runs once the new content is on disk, just before it replaces the target (step "checking
  // target"); an error stops the write and leaves the target as it is.
  std::function<Result<>()> BeforeReplace;
  // Replaces through ReplaceFileAtomic (below) instead of a plain rename: on Windows the target
  // keeps its attributes and security, and a target in use is waited for.
  bool PlatformReplace = false;
  // The wait between attempts of PlatformReplace (none: SleepFor).
  Sleeper Sleep;
};

// The file a safe write put in place, as read from its own handle once its content was on
// disk: a change another program makes after the replacement does not show in it.
struct WrittenFile {
  FileInfo Info;
  FileIdentity Identity;
};

// Writes a file safely in pieces: the bytes go to a temporary file beside the target, which
// Commit flushes to disk and moves over the target. Until Commit succeeds the target keeps its
// old content; a writer destroyed without Commit removes its temporary file.
class AtomicWriter {
 public:
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  // Appends bytes. After an error the writer is failed: later writes and Commit return it.
  Result<> Write(std::string_view bytes);
  // Flushes, replaces the target and flushes its folder. On failure the temporary file is
  // removed and the target is as it was (except when only the folder flush failed: the new
  // content is then in place). The first success of a run in a folder also has the stale
  // temporary files of interrupted writes there removed, on a background task. Calling it
  // twice is a misuse.
  Result<> Commit();
  // Removes the temporary file; the target is untouched. Safe to call more than once.
  void Abort();

  // The target's path.
  const std::string& Path() const;
  // The file that replaces the target, as written: set from the moment its content is on
  // disk (BeforeReplace may read it); after a successful Commit it is the file at the path.
  const std::optional<WrittenFile>& Written() const;

  struct State;

 private:
  explicit AtomicWriter(std::unique_ptr<State> state);
  friend Result<std::unique_ptr<AtomicWriter>> NewAtomicWriter(const std::string&,
                                                               const WriteOptions&);
  std::unique_ptr<State> state_;
};

// Starts a safe write of path; creates the temporary file (its folder must exist). A symbolic
// link at path is replaced by the new file, not followed: callers that write through links
// resolve them first.
Result<std::unique_ptr<AtomicWriter>> NewAtomicWriter(const std::string& path,
                                                      const WriteOptions& options = {});

// Replaces path with data whole, or leaves it as it was.
Result<> WriteFileAtomic(const std::string& path, std::string_view data,
                         const WriteOptions& options = {});

// Creates a new file with data (mode 0644), failing with ErrExist when the name is taken. The
// name is claimed at once; a failure while writing removes the file again.
Result<> CreateExclusive(const std::string& path, std::string_view data,
                         uint32_t mode = kFileMode);

// Writes data over an existing file without making a new one (for a folder that takes no new
// files): the bytes go over the old ones from the start, the file is cut to size only after
// all of them are written, then flushed. A failure midway leaves a file at least as long as
// before; only success shortens it. Not all-or-nothing: use it where nothing else can work.
Result<> OverwriteFile(const std::string& path, std::string_view data);

// Reads a whole file of at most maxSize bytes; a larger one fails with ErrTooLarge without
// being read whole.
Result<std::string> ReadFile(const std::string& path,
                             int64_t maxSize = std::numeric_limits<int64_t>::max());

// A whole file's bytes to read in place: mapped where that is safe (a fixed local disk on
// Windows, whose system refuses to cut a file that is mapped), else read into memory as
// ReadFile reads it. Mapping spares the pages of a large read buffer that Wine faults in one by
// one. The bytes stay valid while the value lives, moves included.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& o) noexcept { *this = std::move(o); }
  FileBytes& operator=(FileBytes&& o) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::string_view View() const { return mapped_ ? mappedView_ : std::string_view(owned_); }
  bool Mapped() const { return mapped_ != nullptr; }

 private:
  friend Result<FileBytes> ReadFileBytes(const std::string& path, int64_t maxSize);
  std::string owned_;
  const void* mapped_ = nullptr;
  std::string_view mappedView_;
};

// As ReadFile, the bytes possibly mapped.
Result<FileBytes> ReadFileBytes(const std::string& path,
                                int64_t maxSize = std::numeric_limits<int64_t>::max());

Result<FileInfo> Stat(const std::string& path);
// Whether path exists; a missing file is false, other failures (no access) are errors.
Result<bool> Exists(const std::string& path);
Result<FileIdentity> IdentityOf(const std::string& path);

// Renames from to to, replacing an existing file.
Result<> Rename(const std::string& from, const std::string& to);
// Renames from to to, failing with ErrExist when to exists.
Result<> RenameNoReplace(const std::string& from, const std::string& to);
// Makes to another name (hard link) of the file from.
Result<> Link(const std::string& from, const std::string& to);

// Sets the permission bits (on Windows: the read-only attribute from the owner-write bit).
Result<> Chmod(const std::string& path, uint32_t mode);

// Creates a folder and its missing parents, each flushed into its parent; an existing folder
// is no error.
Result<> MkdirAll(const std::string& path, uint32_t mode = kFolderMode);
// Creates a new folder with a unique name inside parent (TempDir() when empty).
Result<std::string> MkdirTemp(const std::string& parent, std::string_view prefix);
// Removes a file or an empty folder.
Result<> Remove(const std::string& path);
// Removes path and everything below it, without following symbolic links; a missing path is no
// error.
Result<> RemoveAll(const std::string& path);
// The names in a folder, sorted by their bytes.
Result<std::vector<std::string>> ReadDir(const std::string& path);
// The entries of a folder in the order the system lists them, without "." and "..".
Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path);

// The folder for temporary files.
std::string TempDir();
// Joins a folder and a name with the platform's separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The real wait.
void SleepFor(std::chrono::milliseconds d);

inline constexpr int kInUseAttempts = 10;

// A sharing violation, or on Windows also a denied access (a file about to be deleted); on
// other systems a denied access does not pass with time.
bool IsInUse(const Error& err);

// Runs op up to ten times while it fails because another program holds the file, waiting
// 100 ms times the attempt just made in between (no sleep: SleepFor); the last result is
// returned.
template <typename T>
Result<T> RetryInUse(const std::function<Result<T>()>& op, const Sleeper& sleep = {}) {
  for (int attempt = 1;; ++attempt) {
    auto r = op();
    if (r || attempt == kInUseAttempts || !IsInUse(r.error())) return r;
    auto wait = std::chrono::milliseconds(100 * attempt);
    if (sleep) {
      sleep(wait);
    } else {
      SleepFor(wait);
    }
  }
}

// Puts replacement in target's place in one step: target then holds the old or the new
// content, and replacement's name is gone. A missing target is simply created by the move. On
// Windows this is ReplaceFileW (the target keeps its attributes and security), with a plain
// rename where the volume cannot replace; a target that another program holds is waited for as
// RetryInUse does. On failure target keeps its old content and replacement may still exist.
Result<> ReplaceFileAtomic(const std::string& target, const std::string& replacement,
                     const Sleeper& sleep = {});

// An open file whose first byte this process holds locked, exclusively: no other open of the
// file (in this process or another) can lock it until this one is closed or the process ends.
class LockedFile {
 public:
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  LockedFile(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  friend Result<std::unique_ptr<LockedFile>> LockFile(const std::string&, uint32_t);
  std::string path_;
  intptr_t handle_;
};

// Opens path for reading and writing (created with mode when missing) and locks its first byte
// without waiting: when another open holds the lock it fails at once with ErrLocked.
Result<std::unique_ptr<LockedFile>> LockFile(const std::string& path, uint32_t mode = 0600);

// Whether name has the form of a safe write's temporary file ("." + name + "." + 8 base32
// characters + ".tmp").
bool IsWriteTemporary(std::string_view name);
// Removes the temporary files that interrupted safe writes left in folder; returns how many.
// Only for when no safe write into that folder can be running.
Result<int> RemoveStaleTemporaries(const std::string& folder);

}  // namespace vexo::base
