/*
 * Turns the kernel's inotify events for folders and single files into notices addressed to target
 * IDs. Wait blocks in poll until events arrive or Wake writes to the eventfd, then drain reads the
 * queue and event translates each record through wds_. Add also drains the queue, into early_,
 * which the next Wait hands out first. The maps, early_ and the descriptors have no lock, so Add,
 * Remove, Wait and Close must not overlap.
 */
#include "vexo/internal/watchdriver/inotify.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "vexo/base/file_sys.h"
#include "vexo/internal/platform/errors.h"

namespace vexo::watchdriver {

const base::Error& ErrWatchLimit() {
  static const base::Error& e = base::NewSentinel(
      "inotify watch limit reached; raise fs.inotify.max_user_watches");
  return e;
}

namespace detail {

// The usual text for ENOSPC speaks of a full disk, but here it means too many watches, so it gets
// its own sentinel. Other codes keep their system error.
base::Error inotifyAddError(int code, const std::string& path) {
  if (code == ENOSPC) return base::Wrap(ErrWatchLimit(), "watch {}", path);
  return base::Wrap(base::detail::sysError(code), "watch {}", path);
}

}  // namespace detail

namespace {

// IN_ONLYDIR makes the kernel itself refuse a path that is not a folder, and IN_DONT_FOLLOW keeps
// a symbolic link from standing in for one. IN_EXCL_UNLINK ends events for entries that are
// unlinked but still open.
constexpr uint32_t kDirMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr uint32_t kFileMask =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

class Inotify final : public Driver {
 public:
  Inotify(int fd, int wake) : fd_(fd), wake_(wake) {}
  ~Inotify() override { Close(); }

  base::Result<> Add(const platform::FileWatchTarget& t) override {
    if (t.Subtree) return platform::Unsupported();
    // Events already queued belong to registrations made before this one: a folder moved
    // away reports its loss, which must not take a new registration of it along.
    if (auto r = drain(early_); !r) earlyErr_ = r.error();
    // Hard links of one file give one watch: the kernel returns the same descriptor, which
    // then serves every target registered on it.
    int wd = inotify_add_watch(fd_, t.Path.c_str(), t.Directory ? kDirMask : kFileMask);
    if (wd < 0) {
      int code = errno;
      // A file or link now in the folder's place is reported like a missing folder.
      if (code == ENOTDIR && t.Directory) code = ENOENT;
      return base::Fail(detail::inotifyAddError(code, t.Path));
    }
    if (t.Info.Identity) {
      // Checked after registering, since a swap between an earlier check and the registration
      // would go unnoticed. lstat matches IN_DONT_FOLLOW: a link is judged as itself.
      struct stat st {};
      if (lstat(t.Path.c_str(), &st) != 0 || uint64_t(st.st_dev) != t.Info.Identity->first ||
          uint64_t(st.st_ino) != t.Info.Identity->second) {
        // A descriptor already in wds_ serves earlier targets, so only a watch that this call
        // created is taken back.
        if (!wds_.contains(wd)) inotify_rm_watch(fd_, wd);
        return base::Fail(base::Errorf("watch {}: watched root identity changed", t.Path));
      }
    }
    Remove(t.ID);
    wds_[wd].push_back(t.ID);
    ids_[t.ID] = wd;
    return {};
  }

  // The kernel's watch goes only with its last target. With targets 1 and 2 on one descriptor,
  // Remove(1) leaves {2} and the watch; Remove(2) then drops both. An unknown ID does nothing.
  void Remove(uint64_t id) override {
    auto it = ids_.find(id);
    if (it == ids_.end()) return;
    int wd = it->second;
    ids_.erase(it);
    auto& list = wds_[wd];
    std::erase(list, id);
    if (list.empty()) {
      wds_.erase(wd);
      inotify_rm_watch(fd_, wd);  // its IN_IGNORED finds no targets and is dropped
    }
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    if (wake_ >= 0) close(wake_);
    // The destructor calls Close again; -1 keeps it from closing descriptor numbers that may since
    // have been reused.
    fd_ = wake_ = -1;
  }

  void Wake() override {
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
  }

  base::Result<> Wait(std::vector<platform::FileWatchNotice>& out) override {
    // These events were read before whatever is queued now, so they go out first, and without
    // polling, as nothing else may arrive to end the wait. An error follows the notices read
    // before it and is reported once.
    if (!early_.empty() || earlyErr_) {
      out.insert(out.end(), early_.begin(), early_.end());
      early_.clear();
      if (earlyErr_) return base::Fail(*std::exchange(earlyErr_, std::nullopt));
      return {};
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return base::Fail(base::Wrap(base::detail::sysError(errno), "poll"));
    }
    // Reading sets the eventfd's counter back to zero; otherwise each later poll would return at
    // once. Several wakes before this read count as one.
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      [[maybe_unused]] auto r = read(wake_, &n, sizeof n);
    }
    if (fds[0].revents & POLLIN) TRY(drain(out));
    return {};
  }

 private:
  // Reads until EAGAIN, which relies on the descriptor being non-blocking. The buffer is aligned
  // because records are used in place.
  base::Result<> drain(std::vector<platform::FileWatchNotice>& out) {
    alignas(inotify_event) char buf[64 * 1024];
    while (true) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return {};
        return base::Fail(base::Wrap(base::detail::sysError(errno), "read inotify"));
      }
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        // Records vary in length: a 16-byte header with a len of 16 puts the next one 32 bytes on.
        p += sizeof(inotify_event) + ev->len;
        event(*ev, out);
      }
    }
  }

  void event(const inotify_event& ev, std::vector<platform::FileWatchNotice>& out) {
    // An overflow record belongs to no watch, so it must be caught before the lookup below would
    // discard it.
    if (ev.mask & IN_Q_OVERFLOW) {
      platform::FileWatchNotice n;
      n.Err = ErrOverflow();
      out.push_back(std::move(n));
      return;
    }
    auto it = wds_.find(ev.wd);
    if (it == wds_.end()) return;
    std::string name = ev.len ? std::string(ev.name, strnlen(ev.name, ev.len)) : std::string();
    int64_t kind = 0;
    bool lost = false;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
      kind = 6, lost = true, name.clear();
    } else if (ev.mask & IN_CREATE) {
      kind = 2;
    } else if (ev.mask & IN_DELETE) {
      kind = 3;
    } else if (ev.mask & IN_MOVED_FROM) {
      kind = 4;
    } else if (ev.mask & IN_MOVED_TO) {
      kind = 5;
    } else if (ev.mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) {
      kind = 1;
    } else {
      return;
    }
    // A copy, because erasing the entry below destroys the list it came from.
    std::vector<uint64_t> ids = it->second;
    if (lost) {
      // The platform drops a lost target itself, so the caller need not remove it.
      wds_.erase(it);
      for (auto id : ids) ids_.erase(id);
      // After a move the kernel's watch would live on at the new place, so it is removed here.
      // IN_IGNORED means it is already gone. The IN_IGNORED that follows finds no entry, so a loss
      // is reported once.
      if (!(ev.mask & IN_IGNORED)) inotify_rm_watch(fd_, ev.wd);
    }
    for (auto id : ids) {
      platform::FileWatchNotice n;
      n.Target = id;
      n.Kind = kind;
      n.Name = name;
      out.push_back(std::move(n));
    }
  }

  int fd_;
  int wake_;
  std::vector<platform::FileWatchNotice> early_;
  std::optional<base::Error> earlyErr_;
  // The two maps mirror each other: an ID in a descriptor's list has that descriptor in ids_, and
  // a list that becomes empty is erased.
  std::unordered_map<int, std::vector<uint64_t>> wds_;
  std::unordered_map<uint64_t, int> ids_;
};

}  // namespace

base::Result<std::unique_ptr<Driver>> NewInotify() {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return base::Fail(base::Wrap(base::detail::sysError(errno), "inotify_init1"));
  int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    // Saved first, since close may overwrite errno.
    int code = errno;
    close(fd);
    return base::Fail(base::Wrap(base::detail::sysError(code), "eventfd"));
  }
  return std::unique_ptr<Driver>(new Inotify(fd, wake));
}

// inotify's queue belongs to the kernel: there is no read buffer to shrink.
void SetReadBufferBytesForTests(size_t) {}

NativeTraits Traits() {
  return {.fileTargets = true, .subtreeTargets = false, .subtreeNotices = false,
          .lostTargets = true};
}

base::Result<std::shared_ptr<platform::FileWatch>> NewNative(Notify notify) {
  auto d = TRY(NewInotify());
  return std::shared_ptr<platform::FileWatch>(New(std::move(d), std::move(notify)));
}

}  // namespace vexo::watchdriver
