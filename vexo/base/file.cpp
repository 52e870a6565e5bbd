/*
 * Implements whole-file replacement and the ordinary file operations over a swappable FileSystem,
 * whose base methods forward to the platform's sys functions. A safe write collects bytes in
 * AtomicWriter::State and sends them to a temporary file beside the target; Commit then syncs,
 * closes and moves that file before flushing the folder. A failing step goes through State::fail,
 * which keeps the error for later calls and discards the temporary file. Shared by the whole
 * process are the installed file system, the set of folders already swept and the count of running
 * sweeps.
 */
#include "vexo/base/file.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_set>
#include <utility>

#include "vexo/base/file_sys.h"
#include "vexo/base/task.h"

namespace vexo::base {

using detail::FileHandle;

namespace {

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr size_t kRandomChars = 8;
constexpr std::string_view kTempSuffix = ".tmp";
// Keeps "." + name + "." + 8 + ".tmp" within the 255 bytes a name may have.
constexpr size_t kMaxTempBase = 200;
constexpr int kTempAttempts = 10;
constexpr size_t kWriteBuffer = 64 * 1024;

// Each random_device draw supplies 32 bits, enough for six characters of 5 bits; the 2 left over
// are thrown away. Eight characters therefore take two draws and carry 40 random bits.
std::string randomBase32(size_t n) {
  std::random_device rd;
  std::string out;
  uint32_t bits = 0;
  int left = 0;
  while (out.size() < n) {
    if (left < 5) {
      bits = rd();
      left = 32;
    }
    out += kBase32[bits & 31];
    bits >>= 5;
    left -= 5;
  }
  return out;
}

// The position just after the last separator (0 when there is none).
size_t nameStart(std::string_view path) {
  // For "a/b.txt" the scan stops at i = 2, the index of "b". A path ending in a separator gives
  // path.size(), so its name part is empty.
  for (size_t i = path.size(); i > 0; --i) {
    if (detail::sysIsSeparator(path[i - 1])) return i;
  }
  return 0;
}

// The folder that holds path, for flushing it: "." for a bare name.
std::string folderOf(std::string_view path) {
  size_t start = nameStart(path);
  if (start == 0) return ".";
  std::string_view folder = path.substr(0, start);
  // Trailing separators go, so "a//b" gives "a", but a lone root separator stays, and so does one
  // after a colon: on Windows "C:\" is the root of the drive while "C:" means its current folder.
  while (folder.size() > 1 && detail::sysIsSeparator(folder.back()) &&
         folder[folder.size() - 2] != ':') {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

// The parent of a folder path for MkdirAll, or "" when path is a root or a bare name.
std::string parentOf(std::string_view path) {
  while (path.size() > 1 && detail::sysIsSeparator(path.back())) path.remove_suffix(1);
  size_t start = nameStart(path);
  if (start == 0 || start == path.size()) return "";
  return folderOf(path);
}

// What every temporary file of path starts with, folder included: "." + name + ".".
std::string tempPrefixFor(std::string_view path) {
  std::string_view base = path.substr(nameStart(path));
  if (base.size() > kMaxTempBase) {
    // The cut must not split a UTF-8 character. If a three-byte character fills bytes 198 to 200,
    // base[200] and base[199] are continuation bytes, so cut moves back to 198 and the whole
    // character is dropped.
    size_t cut = kMaxTempBase;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base = base.substr(0, cut);
  }
  std::string name(path.substr(0, nameStart(path)));
  name += '.';
  name += base;
  name += '.';
  return name;
}

// For "docs/a.txt" this gives "docs/.a.txt." plus eight random characters and ".tmp". Staying in
// the target's folder makes the last step a rename within one folder. IsWriteTemporary must change
// along with this form.
std::string tempNameFor(std::string_view path) {
  return tempPrefixFor(path) + randomBase32(kRandomChars) + std::string(kTempSuffix);
}

// Removes what killed writes left in folder (see kStaleTemporaryAge), judging age as of now.
// Best effort: the save itself has succeeded, and a file that cannot go now goes in a later run.
void removeStaleTemporariesIn(const std::string& folder,
                              std::chrono::system_clock::time_point now) {
  auto names = Files().ReadDir(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!IsWriteTemporary(name)) continue;
    std::string temp = JoinPath(folder, name);
    auto info = detail::sysStatByName(temp);
    // A file whose time lies after now has a negative age and is kept, which covers files created
    // after the sweep was requested. One last changed four minutes ago stays as well.
    if (!info || info->IsDir || now - info->ModTime < kStaleTemporaryAge) continue;
    (void)Files().RemoveIfUnheld(temp);
  }
}

// The sweeps still running: a file system put in use for a while is not taken away under one.
// Never destroyed, as a sweep may still end while the process exits.
WaitGroup& sweeps() {
  static auto* running = new WaitGroup;
  return *running;
}

// Listing a folder costs as much as the folder holds: each one is swept once a run, after its
// first save, on a background task.
void sweepOnce(const std::string& folder, Clock& clock) {
  static std::mutex mu;
  static std::unordered_set<std::string> swept;
  {
    // Marking the folder before the sweep starts lets concurrent commits start only one. The mark
    // stays even when the task cannot be started. Folders are compared as text: "a" and "./a"
    // count as two.
    std::lock_guard lock(mu);
    if (!swept.insert(folder).second) return;
  }
  // Counted before the task starts, so that ScopedFileSystem's wait cannot miss a sweep about to
  // run. Each Add needs exactly one Done: from the task, or from here when Go refuses it.
  sweeps().Add();
  if (!Go([folder, now = clock.WallNow()] {
        removeStaleTemporariesIn(folder, now);
        sweeps().Done();
      })) {
    sweeps().Done();
  }
}

// r, or its error wrapped with context.
template <typename T, typename... Args>
Result<T> withContext(Result<T> r, fmt::format_string<Args...> context, Args&&... args) {
  if (!r) return Fail(Wrap(r.error(), context, std::forward<Args>(args)...));
  return r;
}

// True for a last path part that cannot name a file: "." and "..", or nothing at all when the path
// is empty or ends in a separator.
bool isBareName(std::string_view base) { return base.empty() || base == "." || base == ".."; }

}  // namespace

// ---- The file system in use ----

namespace {

std::atomic<FileSystem*>& installed() {
  static FileSystem system;
  static std::atomic<FileSystem*> current{&system};
  return current;
}

}  // namespace

FileSystem& Files() { return *installed().load(std::memory_order_acquire); }

ScopedFileSystem::ScopedFileSystem(FileSystem& fs)
    : previous_(installed().exchange(&fs, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() {
  // The previous file system goes back first, so later lookups no longer reach the outgoing one;
  // the wait then lets sweeps that may still use it finish. Nested scopes must end in reverse
  // order, or the wrong one is put back.
  installed().store(previous_, std::memory_order_release);
  sweeps().Wait();
}

Result<FileSystem::Handle> FileSystem::CreateExclusive(const std::string& path, uint32_t mode) {
  return detail::sysCreateExclusive(path, mode);
}
Result<FileSystem::Handle> FileSystem::OpenReadWrite(const std::string& path, uint32_t mode) {
  return detail::sysOpenReadWrite(path, mode);
}
Result<FileSystem::Handle> FileSystem::OpenWriteExisting(const std::string& path) {
  return detail::sysOpenWriteExisting(path);
}
Result<> FileSystem::Write(Handle file, std::string_view bytes) {
  return detail::sysWrite(file, bytes);
}
Result<> FileSystem::Sync(Handle file) { return detail::sysSync(file); }
Result<> FileSystem::Truncate(Handle file, int64_t size) { return detail::sysTruncate(file, size); }
Result<> FileSystem::Close(Handle file) { return detail::sysClose(file); }
Result<> FileSystem::Rename(const std::string& from, const std::string& to) {
  return detail::sysRename(from, to);
}
Result<> FileSystem::Replace(const std::string& target, const std::string& replacement) {
  return detail::sysReplace(target, replacement);
}
Result<> FileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  return detail::sysRenameNoReplace(from, to);
}
Result<> FileSystem::Remove(const std::string& path) { return detail::sysRemove(path); }
Result<bool> FileSystem::RemoveIfUnheld(const std::string& path) {
  return detail::sysRemoveIfUnheld(path);
}
Result<> FileSystem::Mkdir(const std::string& path, uint32_t mode) {
  return detail::sysMkdir(path, mode);
}
Result<> FileSystem::SyncDir(const std::string& path) { return detail::sysSyncDir(path); }
Result<std::vector<std::string>> FileSystem::ReadDir(const std::string& path) {
  auto entries = TRY(detail::sysReadDirEntries(path));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (auto& e : entries) names.push_back(std::move(e.Name));
  return names;
}
Result<std::vector<DirEntry>> FileSystem::ReadDirEntries(const std::string& path) {
  return detail::sysReadDirEntries(path);
}

// Turns a system code and its text into an Error that carries the code as a SystemError detail.
// "Access is denied.\r\n" becomes "access is denied", and an empty text with code 5 becomes
// "system error 5".
Error detail::makeSysError(int64_t code, std::string_view text, const Error* sentinel) {
  // System texts come capitalised and with a full stop; messages here are lower-case clauses.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.remove_suffix(1);
  }
  std::string msg(text);
  if (msg.empty()) msg = fmt::format("system error {}", code);
  if (msg.size() > 1 && msg[0] >= 'A' && msg[0] <= 'Z' && !(msg[1] >= 'A' && msg[1] <= 'Z')) {
    msg[0] = static_cast<char>(msg[0] - 'A' + 'a');
  }
  return WithDetail(std::move(msg), std::make_shared<SystemError>(code), sentinel);
}

// The state of one safe write. open and tempExists say what discard still has to undo, so each is
// cleared as soon as its duty is done or has passed.
struct AtomicWriter::State {
  std::string path;
  std::string tempPath;
  WriteOptions options;
  FileHandle file = -1;
  bool open = false;
  // The temporary file is ours to remove.
  bool tempExists = false;
  bool committed = false;
  // An existing target's permission bits, set on the temporary file before the replacement.
  std::optional<uint32_t> keepMode;
  std::optional<Error> failed;
  std::string buffer;
  std::optional<WrittenFile> written;

  Result<> step(std::string_view name) {
    if (options.StepHook) {
      if (auto r = options.StepHook(name); !r) return fail(name, r.error());
    }
    return {};
  }

  // May also run after the replacement, when the folder flush fails: open and tempExists are false
  // by then, so the error is recorded but nothing is removed.
  std::unexpected<Error> fail(std::string_view stepName, const Error& err) {
    Error wrapped = Wrap(err, "vexo: writing {}: {}", path, stepName);
    failed = wrapped;
    discard();
    return std::unexpected(wrapped);
  }

  // Runs one step: the hook, then the operation.
  template <typename Fn>
  Result<> run(std::string_view name, Fn&& fn) {
    TRY(step(name));
    if (auto r = fn(); !r) return fail(name, r.error());
    return {};
  }

  void closeFile() {
    if (open) {
      (void)Files().Close(file);
      open = false;
    }
  }

  // Closing comes before removing, as Windows may refuse to remove an open file. The flags make
  // repeated calls harmless: fail, Abort and the destructor can all reach this for one writer.
  void discard() {
    closeFile();
    if (tempExists) {
      (void)Files().Remove(tempPath);
      tempExists = false;
    }
  }

  Result<> flushBuffer() {
    if (buffer.empty()) return {};
    TRY(run("writing", [&] { return Files().Write(file, buffer); }));
    buffer.clear();
    return {};
  }
};

AtomicWriter::AtomicWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicWriter::~AtomicWriter() { Abort(); }

const std::string& AtomicWriter::Path() const { return state_->path; }

const std::optional<WrittenFile>& AtomicWriter::Written() const { return state_->written; }

Result<> AtomicWriter::Write(std::string_view bytes) {
  State& s = *state_;
  // This test has to come before the fatal one: a failed writer is closed too, and its callers
  // should get the stored error, not fatal().
  if (s.failed) return Fail(*s.failed);
  if (s.committed || !s.open) fatal("vexo: write to a finished atomic writer");
  // Pieces are gathered up to 64 KiB. With 60000 bytes held, 10000 more would make 70000, above
  // 65536, so the 60000 are written first and the 10000 are kept. A piece of 65536 or more that
  // does not fit skips the buffer, but only after the flush, which keeps the bytes in order.
  if (s.buffer.size() + bytes.size() <= kWriteBuffer) {
    s.buffer.append(bytes);
    return {};
  }
  TRY(s.flushBuffer());
  if (bytes.size() < kWriteBuffer) {
    s.buffer.append(bytes);
    return {};
  }
  return s.run("writing", [&] { return Files().Write(s.file, bytes); });
}

Result<> AtomicWriter::Commit() {
  State& s = *state_;
  if (s.failed) return Fail(*s.failed);
  if (s.committed || !s.open) fatal("vexo: atomic writer committed twice or after Abort");
  TRY(s.flushBuffer());
  if (s.keepMode) {
    TRY(s.run("setting permissions", [&] { return detail::sysSetMode(s.file, *s.keepMode); }));
  }
  // Syncing before the rename matters: otherwise a power cut could leave the target's name on
  // content that never reached the disk.
  TRY(s.run("flushing", [&] { return Files().Sync(s.file); }));
  TRY(s.run("reading status", [&]() -> Result<> {
    s.written = TRY(detail::sysStatWritten(s.file));
    return {};
  }));
  TRY(s.run("closing", [&] {
    // Cleared before the call, so that a failed Close does not lead discard to close the same
    // handle again, when its number may already belong to another file.
    s.open = false;
    return Files().Close(s.file);
  }));
  if (s.options.BeforeReplace) {
    TRY(s.run("checking target", [&] { return s.options.BeforeReplace(); }));
  }
  TRY(s.run("replacing", [&]() -> Result<> {
    // NoReplace wins when both options are set. NewAtomicWriter has already looked for an existing
    // target, but one may have appeared since, so the rename itself has to refuse.
    if (s.options.NoReplace) return Files().RenameNoReplace(s.tempPath, s.path);
    if (s.options.PlatformReplace) return ReplaceFileAtomic(s.path, s.tempPath, s.options.Sleep);
    return Files().Rename(s.tempPath, s.path);
  }));
  // The move used up the temporary name. Clearing the flag before the folder flush keeps fail and
  // the destructor from removing anything under that name.
  s.tempExists = false;
  s.committed = true;
  // The new content is in place; a failure from here on cannot bring the old one back.
  TRY(s.run("flushing folder", [&] { return Files().SyncDir(folderOf(s.path)); }));
  sweepOnce(folderOf(s.path), s.options.Clock ? *s.options.Clock : SystemClock());
  return {};
}

void AtomicWriter::Abort() {
  if (state_) state_->discard();
}

Result<std::unique_ptr<AtomicWriter>> NewAtomicWriter(const std::string& path,
                                                      const WriteOptions& options) {
  if (isBareName(std::string_view(path).substr(nameStart(path)))) {
    return Fail(Errorf("vexo: writing {}: not a file name", path));
  }
  auto s = std::make_unique<AtomicWriter::State>();
  s->path = path;
  s->options = options;
  uint32_t mode = options.Mode;
  if (auto info = detail::sysStat(path)) {
    if (info->IsDir) return Fail(Errorf("vexo: writing {}: the target is a folder", path));
    if (options.NoReplace) {
      return Fail(WrapWhole(ErrExist, fmt::format("vexo: writing {}: the file exists", path)));
    }
    mode = info->Mode;
    s->keepMode = mode;
  }
  TRY(s->step("creating temporary file"));
  // Only a name collision is worth another try, with a fresh random name; other errors, such as a
  // missing folder, end the search at once.
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp = tempNameFor(path);
    auto file = Files().CreateExclusive(temp, mode);
    if (file) {
      s->tempPath = std::move(temp);
      s->file = *file;
      s->open = true;
      s->tempExists = true;
      return std::unique_ptr<AtomicWriter>(new AtomicWriter(std::move(s)));
    }
    if (!Is(file.error(), ErrExist)) {
      return Fail(Wrap(file.error(), "vexo: writing {}: creating temporary file", path));
    }
  }
  return Fail(Errorf("vexo: cannot create a temporary file next to {}", path));
}

Result<> WriteFileAtomic(const std::string& path, std::string_view data,
                         const WriteOptions& options) {
  auto writer = TRY(NewAtomicWriter(path, options));
  TRY(writer->Write(data));
  return writer->Commit();
}

Result<> CreateExclusive(const std::string& path, std::string_view data, uint32_t mode) {
  FileHandle file = TRY(withContext(Files().CreateExclusive(path, mode), "vexo: creating {}", path));
  auto written = Files().Write(file, data);
  if (written) written = Files().Sync(file);
  // Close runs whether or not the write succeeded, and its error counts only when nothing failed
  // before it, so the first cause is the one reported.
  auto closed = Files().Close(file);
  if (written && !closed) written = closed;
  if (!written) {
    (void)Files().Remove(path);
    return Fail(Wrap(written.error(), "vexo: creating {}", path));
  }
  // A failure here leaves the file in place with its full content; only its survival of a power
  // cut is unconfirmed.
  if (auto r = Files().SyncDir(folderOf(path)); !r) {
    return Fail(Wrap(r.error(), "vexo: creating {}: flushing folder", path));
  }
  return {};
}

Result<> OverwriteFile(const std::string& path, std::string_view data) {
  FileHandle file =
      TRY(withContext(Files().OpenWriteExisting(path), "vexo: overwriting {}", path));
  auto r = Files().Write(file, data);
  // Putting 4 bytes over a 10-byte file leaves 10 bytes until this call cuts it to 4. An earlier
  // failure skips the cut and the sync, but the handle is still closed.
  if (r) r = Files().Truncate(file, static_cast<int64_t>(data.size()));
  if (r) r = Files().Sync(file);
  auto closed = Files().Close(file);
  if (r && !closed) r = closed;
  return withContext(r, "vexo: overwriting {}", path);
}

FileBytes& FileBytes::operator=(FileBytes&& o) noexcept {
  if (this == &o) return *this;
  // The mapping held so far is released before the new one is taken over, and exchange empties the
  // source so that only one of the two unmaps it. The move constructor comes through here too,
  // with mapped_ still null.
  if (mapped_) detail::sysUnmap(mapped_);
  owned_ = std::move(o.owned_);
  mapped_ = std::exchange(o.mapped_, nullptr);
  mappedView_ = std::exchange(o.mappedView_, {});
  return *this;
}

FileBytes::~FileBytes() {
  if (mapped_) detail::sysUnmap(mapped_);
}

Result<FileBytes> ReadFileBytes(const std::string& path, int64_t maxSize) {
  FileBytes out;
  size_t size = 0;
  // A null pointer means that no mapping was made; ReadFile then opens the file anew and reports
  // the error if there is one.
  if (const void* p = detail::sysMapRead(path, maxSize, size)) {
    out.mapped_ = p;
    out.mappedView_ = std::string_view(static_cast<const char*>(p), size);
    return out;
  }
  out.owned_ = TRY(ReadFile(path, maxSize));
  return out;
}

Result<std::string> ReadFile(const std::string& path, int64_t maxSize) {
  auto tooLarge = [&] {
    return Fail(WrapWhole(
        ErrTooLarge, fmt::format("vexo: reading {}: the file is larger than {} bytes", path,
                                 maxSize)));
  };
  // A negative limit becomes 0, so that the unsigned conversion below keeps its meaning; even the
  // largest int64_t plus 1 fits in uint64_t.
  if (maxSize < 0) maxSize = 0;
  FileHandle file = TRY(withContext(detail::sysOpenRead(path), "vexo: reading {}", path));
  struct Closer {
    FileHandle f;
    ~Closer() { (void)Files().Close(f); }
  } closer{file};
  int64_t size = TRY(withContext(detail::sysSizeOf(file), "vexo: reading {}", path));
  if (size > maxSize) return tooLarge();
  // One byte beyond the limit tells a file that grew past it.
  const uint64_t limit = static_cast<uint64_t>(maxSize) + 1;
  std::string out;
  size_t used = 0;
  std::optional<Error> failed;
  // The first block is read straight into the string's fresh storage: zeroing it first would
  // touch every page of a large file one more time.
  const size_t first = static_cast<size_t>(
      std::min<uint64_t>(size >= 0 ? static_cast<uint64_t>(size) + 1 : 64 * 1024, limit));
  // The block is one byte larger than the reported size where the limit allows. For a 10-byte file
  // first is 11: reading 10 bytes and then 0 proves the end without growing the string. The error
  // goes into failed because the callback has to return a length.
  out.resize_and_overwrite(first, [&](char* p, size_t n) {
    while (used < n) {
      auto got = detail::sysRead(file, p + used, n - used);
      if (!got) {
        failed = got.error();
        break;
      }
      if (*got == 0) break;
      used += *got;
    }
    return used;
  });
  if (failed) return Fail(Wrap(*failed, "vexo: reading {}", path));
  // Short of the block: the end of the file came first.
  if (used < first) return out;
  // Reached when the first block filled up, so the file is longer than reported. The buffer
  // doubles, to at least 64 KiB but never beyond limit. With maxSize 10, limit is 11, and an
  // eleventh byte is enough to fail.
  for (;;) {
    if (used == out.size()) {
      if (used >= limit) return tooLarge();
      out.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(used * 2, 64 * 1024),
                                                        limit)));
    }
    size_t n = TRY(withContext(detail::sysRead(file, out.data() + used, out.size() - used),
                                 "vexo: reading {}", path));
    if (n == 0) break;
    used += n;
    if (used > static_cast<uint64_t>(maxSize)) return tooLarge();
  }
  out.resize(used);
  return out;
}

Result<FileInfo> Stat(const std::string& path) {
  return withContext(detail::sysStat(path), "vexo: stat {}", path);
}

Result<bool> Exists(const std::string& path) {
  auto info = detail::sysStat(path);
  if (info) return true;
  if (Is(info.error(), ErrNotExist)) return false;
  return Fail(Wrap(info.error(), "vexo: stat {}", path));
}

Result<FileIdentity> IdentityOf(const std::string& path) {
  return withContext(detail::sysIdentity(path), "vexo: identifying {}", path);
}

Result<> Rename(const std::string& from, const std::string& to) {
  return withContext(Files().Rename(from, to), "vexo: renaming {} to {}", from, to);
}

Result<> RenameNoReplace(const std::string& from, const std::string& to) {
  return withContext(Files().RenameNoReplace(from, to), "vexo: renaming {} to {}", from, to);
}

Result<> Link(const std::string& from, const std::string& to) {
  return withContext(detail::sysLink(from, to), "vexo: linking {} to {}", from, to);
}

Result<> Chmod(const std::string& path, uint32_t mode) {
  return withContext(detail::sysChmod(path, mode), "vexo: chmod {}", path);
}

namespace {

// For "a/b/c" with nothing there, the recursion first makes "a", then "a/b", then the folder
// itself. A folder that already exists ends it, so only new ones are flushed into their parents.
Result<> mkdirAll(const std::string& path, uint32_t mode) {
  if (auto info = detail::sysStat(path)) {
    if (info->IsDir) return {};
    return Fail(Errorf("vexo: creating folder {}: a file has that name", path));
  }
  std::string parent = parentOf(path);
  if (!parent.empty() && parent != path) TRY(mkdirAll(parent, mode));
  auto made = Files().Mkdir(path, mode);
  if (!made) {
    // Someone else may have made it meanwhile.
    if (auto info = detail::sysStat(path); info && info->IsDir) return {};
    return Fail(Wrap(made.error(), "vexo: creating folder {}", path));
  }
  // Until its parent is flushed, a new folder and all that goes into it can vanish with the
  // power.
  if (auto r = Files().SyncDir(parent.empty() ? std::string(".") : parent); !r) {
    return Fail(Wrap(r.error(), "vexo: creating folder {}: flushing its parent", path));
  }
  return {};
}

#ifdef _WIN32
// About half a second in all.
constexpr int kEmptiedFolderAttempts = 20;
#endif

// Empties a folder first, because Remove takes only an empty one. A link to a folder is removed as
// a link. Entries that vanish meanwhile count as removed; another error stops the work with the
// rest still in place.
Result<> removeAll(const std::string& path) {
  auto isDir = detail::sysIsRealDir(path);
  if (!isDir) {
    if (Is(isDir.error(), ErrNotExist)) return {};
    return Fail(Wrap(isDir.error(), "vexo: removing {}", path));
  }
  if (*isDir) {
    auto names = Files().ReadDir(path);
    if (!names && !Is(names.error(), ErrNotExist)) {
      return Fail(Wrap(names.error(), "vexo: removing {}", path));
    }
    if (names) {
      for (const std::string& name : *names) TRY(removeAll(JoinPath(path, name)));
    }
  }
  auto removed = Files().Remove(path);
#ifdef _WIN32
  // A folder just emptied can still hold entries that are removed but open elsewhere (a look at
  // the folder by another thread or program), and a removed folder open for listing stays until
  // that closes: both pass soon, and the caller expects the folder gone.
  for (int attempt = 1; attempt <= kEmptiedFolderAttempts && *isDir; ++attempt) {
    // After a successful removal the name must also be gone; after a failed one, only ErrExist and
    // in-use errors are waited out. The pauses grow from 2 to 40 ms, 420 ms in all.
    if (removed) {
      auto still = detail::sysStatByName(path);
      if (!still && Is(still.error(), ErrNotExist)) break;
    } else if (!Is(removed.error(), ErrExist) && !IsInUse(removed.error())) {
      break;
    }
    SleepFor(std::chrono::milliseconds(2 * attempt));
    // Once a removal has succeeded only the check repeats: a second Remove could hit a new folder
    // of the same name.
    if (!removed) removed = Files().Remove(path);
  }
#endif
  if (!removed && !Is(removed.error(), ErrNotExist)) {
    return Fail(Wrap(removed.error(), "vexo: removing {}", path));
  }
  return {};
}

}  // namespace

Result<> MkdirAll(const std::string& path, uint32_t mode) {
  if (path.empty()) return Fail(NewError("vexo: creating folder: empty path"));
  return mkdirAll(path, mode);
}

Result<std::string> MkdirTemp(const std::string& parent, std::string_view prefix) {
  std::string folder = parent.empty() ? TempDir() : parent;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = JoinPath(folder, std::string(prefix) + randomBase32(kRandomChars));
    // Creating the folder is what claims the name, with no check beforehand, so two callers cannot
    // both get it. Only ErrExist leads to another name.
    auto made = Files().Mkdir(path, 0700);
    if (made) return path;
    if (!Is(made.error(), ErrExist)) {
      return Fail(Wrap(made.error(), "vexo: creating folder {}", path));
    }
  }
  return Fail(Errorf("vexo: cannot create a temporary folder in {}", folder));
}

Result<> Remove(const std::string& path) {
  return withContext(Files().Remove(path), "vexo: removing {}", path);
}

Result<> RemoveAll(const std::string& path) {
  if (path.empty()) return Fail(NewError("vexo: removing: empty path"));
  return removeAll(path);
}

Result<std::vector<std::string>> ReadDir(const std::string& path) {
  auto names = TRY(withContext(Files().ReadDir(path), "vexo: reading folder {}", path));
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path) {
  return withContext(Files().ReadDirEntries(path), "vexo: reading folder {}", path);
}

std::string TempDir() { return detail::sysTempDir(); }

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gives the bare name, not one at the root: JoinPath("", "a") is "a".
  if (!out.empty() && !detail::sysIsSeparator(out.back())) out += detail::sysSeparator();
  out += name;
  return out;
}

bool IsWriteTemporary(std::string_view name) {
  // "." + at least one byte of name + "." + random + ".tmp"
  constexpr size_t tail = 1 + kRandomChars + kTempSuffix.size();
  // The shortest match has 15 bytes: the 13 of the tail, the leading dot and one byte of name. The
  // length test also keeps the index arithmetic below from wrapping under zero.
  if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(kTempSuffix)) return false;
  std::string_view random = name.substr(name.size() - kTempSuffix.size() - kRandomChars,
                                        kRandomChars);
  if (name[name.size() - tail] != '.') return false;
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return kBase32.find(c) != std::string_view::npos; });
}

Result<int> RemoveStaleTemporaries(const std::string& folder) {
  auto names = TRY(ReadDir(folder));
  int removed = 0;
  for (const std::string& name : names) {
    if (!IsWriteTemporary(name)) continue;
    std::string path = JoinPath(folder, name);
    // Unlike the background sweep, this looks at neither age nor holder. A file that someone else
    // removed first is not counted; another error ends the run, and files already removed stay
    // removed.
    auto r = Files().Remove(path);
    if (r) {
      ++removed;
    } else if (!Is(r.error(), ErrNotExist)) {
      return Fail(Wrap(r.error(), "vexo: removing {}", path));
    }
  }
  return removed;
}

Result<> ReplaceFileAtomic(const std::string& target, const std::string& replacement,
                     const Sleeper& sleep) {
  return withContext(
      RetryInUse<void>([&] { return Files().Replace(target, replacement); }, sleep),
      "vexo: replacing {}", target);
}

LockedFile::~LockedFile() { (void)Files().Close(handle_); }

Result<std::unique_ptr<LockedFile>> LockFile(const std::string& path, uint32_t mode) {
  FileHandle file = TRY(withContext(Files().OpenReadWrite(path, mode), "vexo: opening {}", path));
  // No LockedFile owns the handle yet, so a failed lock has to close it here.
  if (auto r = detail::sysLockFirstByte(file); !r) {
    (void)Files().Close(file);
    return Fail(Wrap(r.error(), "vexo: locking {}", path));
  }
  return std::unique_ptr<LockedFile>(new LockedFile(path, file));
}

void SleepFor(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

bool IsInUse(const Error& err) {
#ifdef _WIN32
  if (Is(err, ErrPermission)) return true;
#endif
  return Is(err, ErrInUse);
}

}  // namespace vexo::base
