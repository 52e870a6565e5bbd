/*
 * Gives the watcher its view of the file system on POSIX, through open directory descriptors.
 * openRooted opens a directory, and the object it returns resolves names against that descriptor,
 * so it stays with the same directory even if its path is renamed. Each object owns its descriptor
 * and closes it when destroyed. The remaining functions work on whole paths and need no open
 * directory.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/base/file_sys.h"
#include "vexo/watch/internal_fs.h"

namespace vexo::watch::detail {

namespace {

base::Error sysErr(std::string_view op, std::string_view path, int code) {
  return pathErr(op, path, base::detail::sysError(code));
}

// Keeps the nine permission bits and rebuilds the type from kMode bits. A regular file gets no
// type bit, which is how it is told from the rest.
FileStat fromStat(const struct stat& st) {
  FileStat s;
  uint32_t m = st.st_mode & 0777;
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR: m |= kModeDir; break;
    case S_IFLNK: m |= kModeLink; break;
    case S_IFBLK: m |= kModeDevice; break;
    case S_IFCHR: m |= kModeDevice | kModeCharDevice; break;
    case S_IFIFO: m |= kModePipe; break;
    case S_IFSOCK: m |= kModeSocket; break;
    default: break;
  }
  if (st.st_mode & S_ISUID) m |= kModeSetUID;
  if (st.st_mode & S_ISGID) m |= kModeSetGID;
  if (st.st_mode & S_ISVTX) m |= kModeSticky;
  s.Mode = m;
  s.Size = st.st_size;
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
  s.MTime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.HasID = true;
  s.Volume = uint64_t(st.st_dev);
  s.Index = uint64_t(st.st_ino);
  return s;
}

class PosixLister final : public Lister {
 public:
  explicit PosixLister(DIR* d) : d_(d) {}
  ~PosixLister() override { closedir(d_); }
  // Returns fewer than max entries only at the end of the directory, so for max above 0 an empty
  // result means done. On an error, the entries gathered in this call are dropped.
  base::Result<std::vector<DirEntry>> Next(size_t max) override {
    std::vector<DirEntry> out;
    while (out.size() < max) {
      // readdir returns null both at the end and on failure, and only a failure sets errno. A
      // value left from an earlier call would look like an error.
      errno = 0;
      dirent* e = readdir(d_);
      if (e == nullptr) {
        if (errno != 0) return base::Fail(sysErr("readdir", "", errno));
        break;
      }
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      // The type is that of the entry itself, so a link to a folder is not marked as a directory.
      out.push_back({std::string(n), e->d_type == DT_DIR});
    }
    return out;
  }

 private:
  DIR* d_;
};

class PosixRooted final : public Rooted {
 public:
  explicit PosixRooted(int fd) : fd_(fd) {}
  ~PosixRooted() override { close(fd_); }

  base::Result<std::unique_ptr<Rooted>> OpenDir(std::string_view rel) const override {
    std::string r(rel);
    int fd = openat(fd_, r.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP, from a link at the end of rel, is reported as ENOTDIR, so a link fails like any other
    // entry that is no directory.
    if (fd < 0) return base::Fail(sysErr("open", r, errno == ELOOP ? ENOTDIR : errno));
    return std::unique_ptr<Rooted>(new PosixRooted(fd));
  }

  base::Result<FileStat> Lstat(std::string_view rel) const override {
    std::string r(rel);
    struct stat st {};
    if (fstatat(fd_, r.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return base::Fail(sysErr("lstat", r, errno));
    }
    return fromStat(st);
  }

  base::Result<std::unique_ptr<Lister>> List() const override {
    // Opening "." anew gives the listing its own read position; a duplicate of fd_ would share one
    // among all listings.
    int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return base::Fail(sysErr("open", ".", errno));
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
      // Saved first because close may change errno. The descriptor is closed here only on failure:
      // after success it belongs to d, and closedir closes it.
      int code = errno;
      close(fd);
      return base::Fail(sysErr("open", ".", code));
    }
    return std::unique_ptr<Lister>(new PosixLister(d));
  }

 private:
  int fd_;
};

}  // namespace

// Follows a link given as path, unlike OpenDir and lstatPath.
base::Result<std::unique_ptr<Rooted>> openRooted(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::Fail(sysErr("open", path, errno));
  return std::unique_ptr<Rooted>(new PosixRooted(fd));
}

base::Result<FileStat> lstatPath(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return base::Fail(sysErr("lstat", path, errno));
  return fromStat(st);
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".".
std::string osParent(const std::string& path) {
  auto i = path.find_last_of('/');
  if (i == std::string::npos) return ".";
  if (i == 0) return "/";
  return path.substr(0, i);
}

std::string osBase(const std::string& path) {
  if (path == "/") return "/";
  auto i = path.find_last_of('/');
  return i == std::string::npos ? path : path.substr(i + 1);
}

std::string osForm(std::string_view rel) { return std::string(rel); }

// No second slash after one that is there: "/" and "a" give "/a".
std::string osJoin(const std::string& path, std::string_view rel) {
  if (rel == ".") return path;
  if (!path.empty() && path.back() == '/') return path + std::string(rel);
  return path + "/" + std::string(rel);
}

}  // namespace vexo::watch::detail
