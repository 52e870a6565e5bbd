/*
 * Keeps one descriptor of the program folder and resolves every name relative to it, so the
 * folder's own path is not looked up again after OpenRooted. OpenFile and Create go through
 * openBeneath, which leaves the check for climbing out to the kernel; MkdirAll and Symlink first
 * split the path with elements and then refuse links among the folders. Failures become errors
 * through sysError, so callers can test for ErrOutside, ErrNotRegular or the base sentinels.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {

using base::Fail;
using base::Result;

namespace {

base::Error sysError(std::string_view op, std::string_view path, int code) {
  if (code == EXDEV || code == ELOOP) {
    // RESOLVE_BENEATH reports a climb out as EXDEV; a refused link as ELOOP.
    return base::WrapWhole(ErrOutside, fmt::format("{} {}: {}", op, path, ErrOutside.Message()));
  }
  // The sentinel is wrapped so that a caller can match the kind of failure while the text still
  // names the operation and path. Other codes carry text only.
  const base::Error* sentinel = nullptr;
  if (code == ENOENT) sentinel = &base::ErrNotExist;
  if (code == EEXIST) sentinel = &base::ErrExist;
  if (code == EACCES || code == EPERM) sentinel = &base::ErrPermission;
  std::string text = fmt::format("{} {}: {}", op, path, std::strerror(code));
  if (sentinel) return base::WrapWhole(*sentinel, text);
  return base::NewError(text);
}

// The elements of a slash-separated relative path; none for one that could climb out.
std::optional<std::vector<std::string>> elements(std::string_view rel) {
  std::vector<std::string> out;
  if (rel.empty() || rel.starts_with("/")) return std::nullopt;
  size_t i = 0;
  for (;;) {
    size_t slash = rel.find('/', i);
    std::string e(rel.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    // Even a harmless "a/../b" is refused, because ".." is not worked out here. Empty and "."
    // elements just vanish: "a//./b" gives a and b.
    if (e == "..") return std::nullopt;
    if (!e.empty() && e != ".") out.push_back(e);
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  // A path such as "." names the folder itself and leaves nothing to create, so it counts as
  // refused too.
  if (out.empty()) return std::nullopt;
  return out;
}

// openat2 beneath dir; where the kernel lacks it, one element at a time with no links at all.
int openBeneath(int dir, const std::string& rel, uint64_t flags, uint64_t mode, bool noLinks) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  // openat2 rejects a nonzero mode unless the flags create a file, so callers that only open must
  // pass 0.
  how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
  long fd = syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
  // Only ENOSYS leads to the fallback; any other failure is the kernel's answer and must stand, or
  // a refused path would get a second try.
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  auto parts = elements(rel);
  if (!parts) {
    errno = EXDEV;
    return -1;
  }
  // The loop closes each folder once the next is open, so it starts from a duplicate and the
  // caller's descriptor stays open.
  int cur = dup(dir);
  for (size_t k = 0; k + 1 < parts->size() && cur >= 0; ++k) {
    int next = openat(cur, (*parts)[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, and the callers build their error from it, so the value of openat is
    // put back afterwards.
    int saved = errno;
    close(cur);
    errno = saved;
    cur = next;
  }
  if (cur < 0) return -1;
  // The last element is opened with the caller's flags plus O_NOFOLLOW, so a link there fails here
  // even if the caller did not ask for that.
  int out = openat(cur, parts->back().c_str(), static_cast<int>(flags | O_CLOEXEC | O_NOFOLLOW),
                   static_cast<mode_t>(mode));
  int saved = errno;
  close(cur);
  errno = saved;
  return out;
}

class posixFile final : public RootedFile {
 public:
  posixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~posixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override {
    size_t done = 0;
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends; a short count therefore means end of file. A signal before any data just repeats the
    // call.
    while (done < buf.size()) {
      ssize_t n = pread(fd_, buf.data() + done, buf.size() - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(sysError("read", path_, errno));
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  Result<> Write(std::string_view data) override {
    while (!data.empty()) {
      ssize_t n = write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(sysError("write", path_, errno));
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  Result<int64_t> Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return Fail(sysError("stat", path_, errno));
    return static_cast<int64_t>(st.st_size);
  }

  Result<> Close() override {
    int fd = fd_;
    // The field is cleared before closing, also when close fails, so the destructor cannot close a
    // number that the system has meanwhile given to another file.
    fd_ = -1;
    if (close(fd) != 0) return Fail(sysError("close", path_, errno));
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

class posixRooted final : public Rooted {
 public:
  posixRooted(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  ~posixRooted() override { close(fd_); }

  Result<std::unique_ptr<RootedFile>> OpenFile(std::string_view rel) override {
    std::string r(rel);
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the regular-file test
    // below then refuses it.
    int fd = openBeneath(fd_, r, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, false);
    if (fd < 0) {
      if (errno == ELOOP) return Fail(base::WrapWhole(ErrNotRegular, fmt::format("open {}: not a regular file", r)));
      return Fail(sysError("open", r, errno));
    }
    // The descriptor gets its owner before the checks, so each early return closes it.
    auto f = std::make_unique<posixFile>(fd, r);
    struct stat st;
    if (fstat(fd, &st) != 0) return Fail(sysError("stat", r, errno));
    if (!S_ISREG(st.st_mode)) return Fail(base::WrapWhole(ErrNotRegular, fmt::format("open {}: not a regular file", r)));
    return std::unique_ptr<RootedFile>(std::move(f));
  }

  Result<std::unique_ptr<RootedFile>> Create(std::string_view rel, uint32_t mode) override {
    std::string r(rel);
    // O_EXCL makes an existing name fail, a link included. Parents are not made here; MkdirAll has
    // to come first.
    int fd = openBeneath(fd_, r, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, false);
    if (fd < 0) return Fail(sysError("create", r, errno));
    // The process's umask must not take the owner's write bit or the modes the release asks for.
    fchmod(fd, static_cast<mode_t>(mode));
    return std::unique_ptr<RootedFile>(std::make_unique<posixFile>(fd, r));
  }

  Result<> MkdirAll(std::string_view rel, uint32_t mode) override {
    auto parts = elements(rel);
    if (!parts) return Fail(sysError("mkdir", rel, EXDEV));
    int cur = dup(fd_);
    if (cur < 0) return Fail(sysError("mkdir", rel, errno));
    for (const std::string& e : *parts) {
      // An existing name is accepted for now, as it may be a folder from an earlier call; the open
      // below decides whether it is one.
      if (mkdirat(cur, e.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        int saved = errno;
        close(cur);
        return Fail(sysError("mkdir", rel, saved));
      }
      // Each step refuses links: a folder made here is never another name for one outside.
      int next = openBeneath(cur, e, O_PATH | O_DIRECTORY, 0, true);
      int saved = errno;
      close(cur);
      // ENOTDIR means that a file has the folder's name, so it is reported as already existing.
      if (next < 0) return Fail(sysError("mkdir", rel, saved == ENOTDIR ? EEXIST : saved));
      cur = next;
    }
    close(cur);
    return {};
  }

  Result<> Symlink(std::string_view target, std::string_view rel) override {
    auto parts = elements(rel);
    if (!parts) return Fail(sysError("symlink", rel, EXDEV));
    int dir = fd_;
    int parent = -1;
    if (parts->size() > 1) {
      std::string folder;
      for (size_t k = 0; k + 1 < parts->size(); ++k) folder += (k ? "/" : "") + (*parts)[k];
      // For "a/b/l" the folder "a/b" is opened and only "l" is created in it. With a single
      // element the root descriptor serves directly and must not be closed.
      parent = openBeneath(fd_, folder, O_PATH | O_DIRECTORY, 0, true);
      if (parent < 0) return Fail(sysError("symlink", rel, errno));
      dir = parent;
    }
    int rc = symlinkat(std::string(target).c_str(), dir, parts->back().c_str());
    int saved = errno;
    if (parent >= 0) close(parent);
    if (rc != 0) return Fail(sysError("symlink", rel, saved));
    return {};
  }

 private:
  int fd_;
  std::string folder_;
};

}  // namespace

Result<std::unique_ptr<Rooted>> OpenRooted(const std::string& folder) {
  // O_PATH suffices because the descriptor is only a starting point for other opens. The folder's
  // own path may contain links; the rules apply to what lies below it.
  int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(sysError("open", folder, errno));
  return std::unique_ptr<Rooted>(std::make_unique<posixRooted>(fd, folder));
}

}  // namespace vexo::update
