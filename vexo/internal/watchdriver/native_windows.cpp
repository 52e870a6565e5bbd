#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_map>

#include "vexo/base/file_sys.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/watchdriver/notices.h"
#include "vexo/internal/watchdriver/watchdriver.h"

namespace vexo::watchdriver {

namespace {

// Names, sizes and writes: attribute, creation-time and security changes say nothing about
// what a document holds.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// The system's status when it lost changes: a success code that carries no records.
constexpr NTSTATUS kNotifyEnumDir = 0x0000010C;

// Words of a read's buffer: 64 KiB unless a test asks for less.
size_t& bufferWords() {
  static size_t words = 16 * 1024;
  return words;
}

struct Target {
  OVERLAPPED ov{};  // first, so a completion's OVERLAPPED finds its target
  HANDLE dir = INVALID_HANDLE_VALUE;
  uint64_t id = 0;
  bool subtree = false;
  bool closing = false;  // cancelled; freed when its completion arrives
  bool pending = false;  // a read is outstanding
  std::vector<DWORD> buf = std::vector<DWORD>(bufferWords());
  ~Target() {
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
  }
};

base::Error lastError(DWORD code) { return base::detail::sysError(int64_t(code)); }

// The folder at path, opened a second time, and the watched handle are one folder, and the one
// the caller recorded.
base::Result<> sameDirectory(HANDLE h, const std::wstring& path,
                             const platform::FileWatchTarget& t) {
  BY_HANDLE_FILE_INFORMATION opened{}, again{};
  if (!GetFileInformationByHandle(h, &opened)) return base::Fail(lastError(GetLastError()));
  if (!(opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return base::Fail(base::NewError("not a directory"));
  }
  HANDLE second = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (second == INVALID_HANDLE_VALUE) return base::Fail(lastError(GetLastError()));
  const bool read = GetFileInformationByHandle(second, &again);
  const DWORD err = GetLastError();
  CloseHandle(second);
  if (!read) return base::Fail(lastError(err));
  if (!(again.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return base::Fail(base::NewError("not a directory"));
  }
  auto index = [](const BY_HANDLE_FILE_INFORMATION& fi) {
    return (uint64_t(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
  };
  const bool same = opened.dwVolumeSerialNumber == again.dwVolumeSerialNumber &&
                    index(opened) == index(again) &&
                    (!t.Info.Identity || (uint64_t(again.dwVolumeSerialNumber) == t.Info.Identity->first &&
                                          index(again) == t.Info.Identity->second));
  if (!same) return base::Fail(base::NewError("watch target identity changed"));
  return {};
}

// ReadDirectoryChangesW on overlapped directory handles, completed through one port.
class DirectoryWatch final : public Driver {
 public:
  explicit DirectoryWatch(HANDLE port) : port_(port) {}
  ~DirectoryWatch() override { Close(); }

  base::Result<> Add(const platform::FileWatchTarget& t) override {
    if (!t.Directory) return platform::Unsupported();
    std::wstring w;
    for (char16_t c : base::ToUTF16(t.Path)) w.push_back(wchar_t(c));
    // Every share mode: other programs must still be able to save, rename and delete here.
    HANDLE h = CreateFileW(w.c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED |
                               FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return base::Fail(base::Wrap(lastError(GetLastError()), "watch {}", t.Path));
    }
    auto target = std::make_unique<Target>();
    target->dir = h;
    target->id = t.ID;
    target->subtree = t.Subtree;
    if (auto same = sameDirectory(h, w, t); !same) {
      return base::Fail(base::Wrap(same.error(), "watch {}", t.Path));
    }
    if (!CreateIoCompletionPort(h, port_, 1, 0)) {
      return base::Fail(base::Wrap(lastError(GetLastError()), "watch {}", t.Path));
    }
    if (!issue(*target)) {
      DWORD code = GetLastError();
      return base::Fail(base::Wrap(lastError(code), "watch {}", t.Path));
    }
    Remove(t.ID);
    byId_[t.ID] = target.get();
    live_[target.get()] = std::move(target);
    return {};
  }

  void Remove(uint64_t id) override {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    Target* t = it->second;
    byId_.erase(it);
    t->closing = true;
    if (t->pending) {
      CancelIoEx(t->dir, &t->ov);
    } else {
      live_.erase(t);
    }
  }

  void Close() override {
    if (port_ == nullptr) return;
    std::erase_if(live_, [](const auto& kv) { return !kv.second->pending; });
    for (auto& [ptr, t] : live_) {
      t->closing = true;
      CancelIoEx(t->dir, &t->ov);
    }
    byId_.clear();
    // Outstanding reads write into their buffers until cancelled: wait for them a while.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!live_.empty() && std::chrono::steady_clock::now() < until) {
      OVERLAPPED_ENTRY entry{};
      ULONG removed = 0;
      if (GetQueuedCompletionStatusEx(port_, &entry, 1, &removed, 100, TRUE) &&
          entry.lpOverlapped != nullptr) {
        live_.erase(reinterpret_cast<Target*>(entry.lpOverlapped));
      }
    }
    for (auto& [ptr, t] : live_) t.release();  // still written by the system: leak, not corrupt
    live_.clear();
    CloseHandle(port_);
    port_ = nullptr;
  }

  void Wake() override { PostQueuedCompletionStatus(port_, 0, 0, nullptr); }

  base::Result<> Wait(std::vector<platform::FileWatchNotice>& out) override {
    // Alertable: some systems finish a directory read through an APC of the waiting thread.
    OVERLAPPED_ENTRY entry{};
    ULONG removed = 0;
    if (!GetQueuedCompletionStatusEx(port_, &entry, 1, &removed, INFINITE, TRUE)) {
      DWORD err = GetLastError();
      if (err == WAIT_IO_COMPLETION || err == WAIT_TIMEOUT) return {};
      return base::Fail(base::Wrap(lastError(err), "completion port"));
    }
    OVERLAPPED* ov = entry.lpOverlapped;
    DWORD n = entry.dwNumberOfBytesTransferred;
    if (ov == nullptr) return {};  // a wake
    auto* t = reinterpret_cast<Target*>(ov);
    if (!live_.contains(t)) return {};
    t->pending = false;
    // The entry carries the read's status; a failed read lost its target.
    const auto status = NTSTATUS(ov->Internal);
    bool ok = NT_SUCCESS(status);
    if (t->closing) {
      live_.erase(t);
      return {};
    }
    if (!ok) {
      lost(*t, out);
      return {};
    }
    auto overflow = [&] {
      platform::FileWatchNotice lostAll;
      lostAll.Err = ErrOverflow();
      out.push_back(std::move(lostAll));
    };
    if (n == 0 || status == kNotifyEnumDir) {
      overflow();  // the system's buffer overflowed: the changes are lost
    } else {
      const size_t filled = std::min<size_t>(n, t->buf.size() * sizeof(DWORD));
      auto notices = ParseDirectoryChanges(
          std::span(reinterpret_cast<const uint8_t*>(t->buf.data()), filled), t->id);
      if (notices) {
        std::move(notices->begin(), notices->end(), std::back_inserter(out));
      } else {
        overflow();  // what the records said is lost with them: the caller rescans
      }
    }
    if (!issue(*t)) lost(*t, out);
    return {};
  }

 private:
  bool issue(Target& t) {
    t.ov = OVERLAPPED{};
    t.pending = ReadDirectoryChangesW(t.dir, t.buf.data(), DWORD(t.buf.size() * sizeof(DWORD)),
                                      t.subtree, kFilter, nullptr, &t.ov, nullptr);
    return t.pending;
  }

  void lost(Target& t, std::vector<platform::FileWatchNotice>& out) {
    platform::FileWatchNotice n;
    n.Target = t.id;
    n.Kind = 6;
    out.push_back(std::move(n));
    byId_.erase(t.id);
    live_.erase(&t);
  }

  HANDLE port_;
  std::unordered_map<uint64_t, Target*> byId_;
  std::unordered_map<Target*, std::unique_ptr<Target>> live_;
};

}  // namespace

void SetReadBufferBytesForTests(size_t bytes) {
  bufferWords() = bytes == 0 ? 16 * 1024 : (bytes + 3) / 4;
}

NativeTraits Traits() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return {.fileTargets = false, .subtreeTargets = true, .subtreeNotices = !wine,
          .lostTargets = !wine};
}

base::Result<std::shared_ptr<platform::FileWatch>> NewNative(Notify notify) {
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (port == nullptr) {
    return base::Fail(base::Wrap(lastError(GetLastError()), "create completion port"));
  }
  return std::shared_ptr<platform::FileWatch>(
      New(std::make_unique<DirectoryWatch>(port), std::move(notify)));
}

}  // namespace vexo::watchdriver
