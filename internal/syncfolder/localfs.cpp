// Sections: file facts; scan; staging; targets and the root; applying a change; the trash.
#include "internal/syncfolder/localfs.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "vexo/base/format.h"
#include "vexo/base/random.h"
#include "vexo/base/scope.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder::detail {

// The fields have a fixed width and leading zeros, so comparing two stamps as strings compares
// their local clock times; trimTrash relies on this.
std::string localStamp(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  int64_t frac = ns % 1000000000;
  // Division truncates towards zero. For -1 ns it gives 0 s and -1 ns, which becomes -1 s and
  // 999999999 ns.
  if (frac < 0) frac += 1000000000, --secs;
  struct tm tm {};
#ifdef _WIN32
  localtime_s(&tm, &secs);
#else
  localtime_r(&secs, &tm);
#endif
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}.{:09d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

}  // namespace plenith::syncfolder::detail

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;
using detail::nodeKind;
namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuffer = 1 << 20;

// Goes through u8string so that the bytes are taken as UTF-8 on every system, not in the Windows
// code page.
fs::path native(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }

// "/r" and "a/b" give "/r/a/b"; a root that already ends in a separator gets no second one.
std::string join(const std::string& root, std::string_view rel) {
  std::string out = root;
  if (!out.ends_with('/') && !out.ends_with('\\')) out += '/';
  out += rel;
#ifdef _WIN32
  std::replace(out.begin(), out.end(), '/', '\\');
#endif
  return out;
}

std::string parentOf(const std::string& p) {
  size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Folders get size 0, so a file system's own idea of a folder's size never enters a comparison.
Result<fileInfo> infoOf(const std::string& path) {
  auto st = TRY(vexo::base::Stat(path));
  auto id = TRY(vexo::base::IdentityOf(path));
  return fileInfo{id, st.IsDir ? 0 : st.Size, st.ModTime.time_since_epoch().count(), st.Mode, st.IsDir};
}

Result<> stopped(std::stop_token stop) {
  if (stop.stop_requested()) return Fail(ErrCancelled);
  return {};
}

// Streams a file through fn, checking stop before every read.
Result<> readThrough(std::stop_token stop, const std::string& path,
                     const std::function<Result<>(std::string_view)>& fn) {
  std::ifstream in(native(path), std::ios::binary);
  if (!in) return Fail(NewError(fmt::format("opening {} failed", vexo::base::Quote(path))));
  std::string buf(kCopyBuffer, '\0');
  for (;;) {
    TRY(stopped(stop));
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize got = in.gcount();
    // The last, short read sets both eof and fail, so its bytes are handed over before either is
    // tested. A file of 2.5 MiB arrives as 1, 1 and 0.5 MiB; an empty file succeeds without a call
    // to fn.
    if (got > 0) TRY(fn(std::string_view(buf.data(), static_cast<size_t>(got))));
    if (in.eof()) return {};
    if (!in) return Fail(NewError(fmt::format("reading {} failed", vexo::base::Quote(path))));
  }
}

// Writes path afresh (created or truncated) from the pieces fn hands over, then flushes it.
class outFile {
 public:
  // With exclusive set, an existing file is an error. Otherwise it is emptied first, so that no
  // tail of a longer old version stays behind the new content.
  static Result<outFile> create(const std::string& path, bool exclusive) {
    auto& f = vexo::base::Files();
    vexo::base::FileSystem::Handle h{};
    if (exclusive) {
      h = TRY(f.CreateExclusive(path, 0666));
    } else {
      h = TRY(f.OpenReadWrite(path, 0666));
      TRY(f.Truncate(h, 0));
    }
    return outFile(h);
  }
  // The source is marked closed, so the handle is closed by one owner only.
  outFile(outFile&& o) noexcept : h_(o.h_), open_(std::exchange(o.open_, false)) {}
  ~outFile() {
    if (open_) (void)vexo::base::Files().Close(h_);
  }
  Result<> write(std::string_view b) { return vexo::base::Files().Write(h_, b); }
  // If the flush fails, open_ stays set and the destructor closes the handle. It is cleared before
  // Close, so a failed Close is not tried a second time.
  Result<> close(bool sync) {
    if (sync) TRY(vexo::base::Files().Sync(h_));
    open_ = false;
    return vexo::base::Files().Close(h_);
  }

 private:
  explicit outFile(vexo::base::FileSystem::Handle h) : h_(h) {}
  vexo::base::FileSystem::Handle h_;
  bool open_ = true;
};

}  // namespace

// An unset side never matches, not even another unset one, so a path without recorded facts cannot
// pass as unchanged.
bool equalStat(const std::optional<fileInfo>& a, const std::optional<fileInfo>& b) {
  return a && b && a->Identity == b->Identity && a->Size == b->Size && a->Modified == b->Modified &&
         a->Mode == b->Mode;
}

// =============================================================================================
// Scan

namespace {

// Walks the folder depth first and collects the table in out. Any error ends the walk, and scan
// then drops the partial table.
struct walker {
  Engine& e;
  std::stop_token stop;
  bool force;
  scanResult out;

  Result<> folder(const std::string& abs, const std::string& rel) {
    auto names = TRY(vexo::base::ReadDir(abs));
    // Makes the walk, and so the first error reported, independent of the order in which the
    // system lists names.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      TRY(stopped(stop));
      std::string childRel = rel.empty() ? name : rel + "/" + name;
      std::string childAbs = join(abs, name);
      // Comes before the other checks, so an ignored name can neither fail the scan nor be entered
      // as a folder.
      if (ignored(childRel)) continue;
      nodeKind kind = TRY(detail::nodeAt(childAbs));
      if (kind == nodeKind::missing) continue;  // gone since the listing
      // Links are counted but not followed, so the walk cannot leave the folder or run in a circle
      // through them.
      if (kind == nodeKind::link || kind == nodeKind::other) {
        ++out.Skipped;
        continue;
      }
      // Fails the whole scan instead of leaving the name out, because a path absent from the table
      // reads as not on disk.
      if (!validPath(childRel)) return Fail(NewError("unsupported file name: " + vexo::base::Quote(childRel)));
      fileInfo info = TRY(infoOf(childAbs));
      if (kind == nodeKind::dir) {
        // The folder gets its own entry before its contents, so an empty folder is recorded too.
        out.Files[childRel] = {.Entry = {.Modified = info.Modified, .Directory = true}, .info = info};
        TRY(folder(childAbs, childRel));
        continue;
      }
      TRY(file(childAbs, childRel, info));
    }
    return {};
  }

  Result<> file(const std::string& abs, const std::string& rel, const fileInfo& info) {
    if (auto it = e.cache.find(rel); !force && it != e.cache.end() && equalStat(it->second.info, info)) {
      localFile f = it->second;
      // A staged copy belongs to the run that made it, so a cached path must not carry it into
      // this one.
      f.snapshot.clear();
      out.Files[rel] = std::move(f);
      return {};
    }
    vexo::digest::SHA256 h;
    TRY(readThrough(stop, abs, [&](std::string_view b) -> Result<> {
      h.Write(b);
      return {};
    }));
    // A write during the read could give a hash of half old and half new content; equal facts
    // before and after are required to accept it.
    auto after = infoOf(abs);
    if (!after || !equalStat(info, *after)) {
      return Fail(NewError(rel + " changed while being scanned; retrying later"));
    }
    out.Files[rel] = {.Entry = {.Hash = vexo::digest::Hex(h.Sum()), .Size = info.Size, .Modified = info.Modified},
                      .info = info};
    return {};
  }
};

}  // namespace

Result<scanResult> scan(Engine& e, std::stop_token stop, bool force) {
  auto root = infoOf(e.Root);
  if (!root) return Fail(vexo::base::Wrap(root.error(), "sync folder is unavailable"));
  if (!root->IsDir) return Fail(NewError("sync folder is not a directory"));
  // Set before the walk; checkRoot later compares the root's identity with this one.
  e.rootInfo = *root;
  walker w{e, stop, force, {}};
  TRY(w.folder(e.Root, ""));
  // A temporary manifest puts the local names through the manifest's own rules, which refuse for
  // example "Read.txt" beside "read.txt".
  Manifest check{.Version = kManifestVersion, .ID = "local", .Files = Table{}};
  for (const auto& [path, f] : w.out.Files) (*check.Files)[path] = f.Entry;
  TRY(check.validate(false));
  e.cache = w.out.Files;
  return std::move(w.out);
}

// =============================================================================================
// Staging

Result<std::string> stageLocal(Engine& e, std::stop_token stop, const std::string& path, const std::string& dir,
                               const localFile& f) {
  (void)e;
  // A copy already made by this run is used as it is, without a look at the disk.
  if (!f.snapshot.empty()) return f.snapshot;
  std::string target = TRY(safeTarget(e.Root, path));
  const std::string changed = path + " changed before upload; retrying later";
  auto now = infoOf(target);
  if (!now || !equalStat(*now, f.info)) return Fail(NewError(changed));
  std::string staged = join(dir, f.Entry.Hash);
  // Not exclusive: two paths with the same content share one hash and so one staged name, and the
  // second copy simply rewrites the first.
  auto out = TRY(outFile::create(staged, false));
  vexo::digest::SHA256 h;
  TRY(readThrough(stop, target, [&](std::string_view b) -> Result<> {
    h.Write(b);
    return out.write(b);
  }));
  TRY(out.close(false));
  // The check before the copy cannot see an edit made while it runs. Hashing the very bytes
  // written ensures that the copy matches the entry.
  if (vexo::digest::Hex(h.Sum()) != f.Entry.Hash) return Fail(NewError(changed));
  return staged;
}

// =============================================================================================
// Targets and the root

Result<std::string> safeTarget(const std::string& root, const std::string& path) {
  if (!validPath(path) || ignored(path)) return Fail(NewError("unsafe sync path"));
  std::string target = join(root, path);
  fs::path top = native(root).lexically_normal();
  // Climbs from the target to the root and checks each step. For root "/r" and path "a/b.txt" it
  // looks at "/r/a/b.txt" and "/r/a"; the root itself is not checked. Steps that do not exist yet
  // pass, since a download may create them.
  for (fs::path p = native(target).lexically_normal(); p != top; p = p.parent_path()) {
    // The top of the file system is its own parent; without this test a path outside the root
    // would loop for ever.
    if (p == p.parent_path()) return Fail(NewError("path is outside sync folder"));
    std::u8string u = p.u8string();
    nodeKind k = TRY(detail::nodeAt(std::string(u.begin(), u.end())));
    if (k == nodeKind::link) return Fail(NewError("sync does not replace symbolic links: " + path));
  }
  return target;
}

Result<fileInfo> statInfo(const std::string& path) { return infoOf(path); }

// Compares identity, not the path, so another folder put in the same place is noticed. Before the
// first scan there is nothing to compare, and it is enough that the root exists.
Result<> checkRoot(const Engine& e) {
  fileInfo now = TRY(infoOf(e.Root));
  if (e.rootInfo && !(e.rootInfo->Identity == now.Identity)) {
    return Fail(NewError("sync folder moved or was replaced; retrying later"));
  }
  return {};
}

// =============================================================================================
// The trash

namespace {

// Whether a folder holds nothing but names that are never synchronised (".DS_Store", ".tmp").
Result<bool> onlyIgnored(const std::string& abs, const std::string& rel) {
  auto names = TRY(vexo::base::ReadDir(abs));
  for (const std::string& name : names) {
    std::string childRel = rel + "/" + name;
    if (ignored(childRel)) continue;
    nodeKind k = TRY(detail::nodeAt(join(abs, name)));
    // One regular file or link at any depth makes the answer false; an empty subfolder does not.
    if (k != nodeKind::dir || !TRY(onlyIgnored(join(abs, name), childRel))) return false;
  }
  return true;
}

// Works without raising errors: when the walk fails it ends, and the sum so far is the result.
int64_t treeBytes(const fs::path& p) {
  std::error_code ec;
  int64_t n = 0;
  for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) n += static_cast<int64_t>(it->file_size(ec));
  }
  return n;
}

// Drops whole time-stamped trash folders older than the age limit, then the oldest while the
// trash is over its size; the newest folder always stays. Failures leave the trash as it is.
void trimTrash(const std::string& root, std::chrono::system_clock::time_point now) {
  fs::path trash = native(join(root, ".vellumor/trash"));
  std::error_code ec;
  std::vector<std::pair<std::string, int64_t>> stamps;
  for (const auto& d : fs::directory_iterator(trash, ec)) {
    std::u8string n = d.path().filename().u8string();
    stamps.emplace_back(std::string(n.begin(), n.end()), treeBytes(d.path()));
  }
  std::sort(stamps.begin(), stamps.end());  // stamps sort by time
  // Written in the same form as the folder names, so the two can be compared as strings.
  std::string cutoff = detail::localStamp(now - kTrashMaxAge);
  int64_t total = 0;
  for (const auto& s : stamps) total += s.second;
  for (size_t i = 0; i + 1 < stamps.size(); ++i) {
    // The list is sorted, so the first folder that may stay ends the work. With recent folders of
    // 0.6, 0.6 and 0.3 GiB the total of 1.5 is over the 1 GiB bound; the first goes, 0.9 is left
    // and the loop stops.
    if (stamps[i].first >= cutoff && total <= kTrashMaxBytes) break;
    fs::remove_all(trash / native(stamps[i].first), ec);
    if (ec) return;
    total -= stamps[i].second;
  }
}

}  // namespace

// =============================================================================================
// Applying a change

Result<> apply(Engine& e, std::stop_token stop, const std::string& path, const std::string& staged,
               const localFile& before, const Entry& entry) {
  // The root and target are checked here and again in commit, because the host may take its time
  // before it calls commit.
  TRY(checkRoot(e));
  std::string target = TRY(safeTarget(e.Root, path));
  vexo::base::Clock& clock = e.Clock ? *e.Clock : vexo::base::SystemClock();
  bool live = present(entry) && !entry.Directory;
  // Chosen now, made only by the commit: a refused change leaves no trace in the folder.
  std::string trashPath;
  // Only a file seen by the scan gets its place here. For a folder the commit decides, once it
  // knows whether the folder is empty.
  if (!present(entry) && before.info && !before.info->IsDir) {
    trashPath = join(e.Root, ".vellumor/trash/" + detail::localStamp(clock.WallNow()) + "/" + path);
  }
  std::string tmp;
  bool committed = false;
  vexo::base::ScopeExit cleanup([&] {
    if (!tmp.empty() && !committed) (void)vexo::base::Remove(tmp);
  });
  if (live) {
    TRY(vexo::base::MkdirAll(parentOf(target), 0755));
    // In the target's own folder, so the final rename stays on one file system and can replace the
    // target in one step.
    std::string name = join(parentOf(target), ".vellumor-download-" + vexo::base::RandomHex(8));
    auto out = TRY(outFile::create(name, true));
    // Set only once the exclusive create has succeeded, so the cleanup never removes a file that
    // this call did not make.
    tmp = name;
    TRY(readThrough(stop, staged, [&](std::string_view b) { return out.write(b); }));
    // Flushed before the rename, or a crash could leave the final name on incomplete content.
    TRY(out.close(true));
    // Without a recorded time the file keeps the time of writing. A failure to set the time is
    // ignored, as the content is complete.
    if (entry.Modified > 0) {
      std::error_code ec;
      auto t = std::chrono::file_clock::from_sys(SyncTime(std::chrono::nanoseconds(entry.Modified)));
      fs::last_write_time(native(tmp), t, ec);
    }
  }

  // Compares what lies at the target now with what the scan saw, and only then changes anything. A
  // refusal leaves the local version in place for a later run.
  auto commit = [&]() -> Result<> {
    TRY(checkRoot(e));
    TRY(stopped(stop));
    TRY(safeTarget(e.Root, path));
    nodeKind k = TRY(detail::nodeAt(target));
    if (entry.Directory && !entry.Deleted && k == nodeKind::dir) return {};
    // For folders only the identity counts: their time changes whenever something inside is added
    // or removed, which this same run may have done.
    if (k == nodeKind::dir && before.info && before.info->IsDir) {
      fileInfo now = TRY(infoOf(target));
      if (!(now.Identity == before.info->Identity)) return Fail(NewError(path + " changed locally; retrying later"));
    } else if (k != nodeKind::missing) {
      auto now = infoOf(target);
      // Also refuses a file created since the scan: before.info is unset then, and equalStat is
      // false.
      if (!now || !equalStat(*now, before.info)) {
        return Fail(NewError(path + " changed locally before download; retrying later"));
      }
    } else if (before.info) {
      // The scan saw something here that is gone now, so the local removal is not silently
      // overruled.
      return Fail(NewError(path + " changed locally before download; retrying later"));
    }
    if (present(entry)) {
      if (entry.Directory) {
        // A file that became a folder remotely: the file, unchanged since the scan, goes to
        // the trash like a deleted one, or the folder could never be made.
        if (k == nodeKind::file) {
          std::string t = join(e.Root, ".vellumor/trash/" + detail::localStamp(clock.WallNow()) + "/" + path);
          TRY(vexo::base::MkdirAll(parentOf(t), 0700));
          TRY(vexo::base::Rename(target, t));
          trimTrash(e.Root, clock.WallNow());
        }
        return vexo::base::MkdirAll(target, 0755);
      }
      TRY(vexo::base::Rename(tmp, target));
      // The temporary name no longer exists after the rename, so the cleanup has nothing to
      // remove.
      committed = true;
      return {};
    }
    // Reached only if the scan saw nothing here either; the deletion is then already done.
    if (k == nodeKind::missing) return {};
    if (k == nodeKind::dir) {
      // Succeeds only on an empty folder, so the failure itself tells that something is inside.
      auto r = vexo::base::Remove(target);
      if (r) return {};
      // A folder that holds only never-synchronised files (".DS_Store") would fail every run:
      // it goes to the trash with them.
      if (!TRY(onlyIgnored(target, path))) return Fail(r.error());
      trashPath = join(e.Root, ".vellumor/trash/" + detail::localStamp(clock.WallNow()) + "/" + path);
    }
    // A file leaves the folder only by way of the trash; without a place chosen there the deletion
    // is refused.
    if (trashPath.empty()) {
      return Fail(NewError(path + " changed locally before download; retrying later"));
    }
    TRY(vexo::base::MkdirAll(parentOf(trashPath), 0700));
    TRY(vexo::base::Rename(target, trashPath));
    trimTrash(e.Root, clock.WallNow());
    return {};
  };
  if (!e.Apply) return commit();
  // commit refers to this call's local variables, so the host must call it before returning. If it
  // does not call it, the cleanup removes the temporary file.
  return e.Apply(stop, target, commit);
}

}  // namespace plenith::syncfolder
