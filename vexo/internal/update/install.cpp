/*
 * Fetches a signed release, builds the new program folder in a staging folder beside the target
 * and swaps it in. InstallUpdate first tries a delta made for the running version, then falls back
 * to the full archive. Both routes go through Download, which hashes the body while it streams to
 * disk and verifies the signature at the end, so nothing is unpacked before that check. Both end
 * in SwapFiles, the step that changes the target. The staging folder is removed on every return,
 * while backups that could not be deleted wait for CleanUpdateLeftovers.
 */
#include "vexo/internal/update/install.h"

#include <set>

#include "vexo/base/cancel.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/internal/digest/digest.h"
#include "vexo/internal/update/delta.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {

using base::Fail;
using base::Result;

namespace {

constexpr auto kReportEvery = std::chrono::milliseconds(100);

// Counts what passes and reports it: at the first read, at the end, on an error, when the
// total is reached, and otherwise at most every 100 ms.
class progressReader final : public base::Reader {
 public:
  // Keeps pointers only, so the inner reader, the callback and the clock must outlive this object.
  progressReader(base::Reader& inner, int64_t total, const Progress& progress, base::Clock& clock)
      : inner_(&inner), total_(total), progress_(&progress), clock_(&clock) {}

  Result<size_t> Read(std::span<char> buf) override {
    auto r = inner_->Read(buf);
    if (r) read_ += static_cast<int64_t>(*r);
    // An empty callback turns reporting off; the bytes still pass through unchanged.
    if (*progress_) {
      auto now = clock_->Now();
      bool ended = !r || *r == 0;
      // When the total is reached the caller is told at once, and the empty read that ends the
      // stream then reports the same count again.
      if (first_ || ended || read_ == total_ || now - last_ > kReportEvery) {
        first_ = false;
        last_ = now;
        (*progress_)(read_, total_);
      }
    }
    return r;
  }

 private:
  base::Reader* inner_;
  int64_t read_ = 0, total_;
  const Progress* progress_;
  base::Clock* clock_;
  base::Clock::Time last_{};
  bool first_ = true;
};

// Hashes what it writes on to the file.
class hashingWriter final : public base::Writer {
 public:
  hashingWriter(base::Writer& out, digest::SHA256& hash) : out_(&out), hash_(&hash) {}
  Result<> Write(std::string_view data) override {
    // Data is hashed even if the write then fails; Download leaves on a copy error before it asks
    // for the sum.
    hash_->Write(data);
    return out_->Write(data);
  }

 private:
  base::Writer* out_;
  digest::SHA256* hash_;
};

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/opt/App" gives "/opt", "/App" gives "/", and a bare "App" gives ".", so the result can always
// be opened as a folder.
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// Runs before any request is made. The upper bound also keeps later arithmetic on the size, such
// as size + 1 and the extraction ratio, far from overflowing.
Result<> checkSize(int64_t size) {
  if (size < 1 || size > kMaxDownload) return Fail(base::Errorf("invalid size {}", size));
  return {};
}

// The archive's own statement of its version must be the manifest's.
Result<> checkVersionFile(const std::string& newFolder, std::string_view version) {
  auto text = base::ReadFile(base::JoinPath(newFolder, kVersionFile));
  if (!text) return Fail(base::Errorf("the update archive does not name its version"));
  // Trimming lets a file that ends in a newline match: "2.0\n" equals "2.0". The comparison is of
  // text, not of version order, so "v2.0" would not match "2.0".
  std::string_view v = base::TrimSpace(*text);
  if (v != version) return Fail(base::Errorf("the update archive holds version {}, not {}", v, version));
  return {};
}

Result<> applyDelta(std::stop_token stop, const Getter& get, const PublicKey& key, std::string_view version,
                    const Progress& progress, const Delta& delta, const std::string& target, const std::string& staging,
                    const std::string& newFolder, base::Clock& clock) {
  TRY(checkSize(delta.Size));
  std::string file = base::JoinPath(staging, "update.delta");
  TRY(Download(stop, get, delta.URL, delta.Size, delta.Signature, progress, key, file, clock));
  auto root = TRY(OpenRooted(staging));
  auto f = TRY(root->OpenFile("update.delta"));
  // The result is held rather than returned at once, so that the file is closed on failure too.
  auto applied = ApplyDelta(*f, delta.Size, delta.From, version, target, newFolder);
  (void)f->Close();
  return applied;
}

}  // namespace

Result<> Download(std::stop_token stop, const Getter& get, std::string_view url, int64_t size,
                  std::string_view signature, const Progress& progress, const PublicKey& key, const std::string& dest,
                  base::Clock& clock) {
  // The request comes before the old file is removed, so a refused request leaves an existing dest
  // in place.
  auto body = TRY(get(stop, url));
  (void)base::Remove(dest);
  auto root = TRY(OpenRooted(parentOf(dest)));
  auto file = TRY(root->Create(baseName(dest), 0666));
  digest::SHA256 hash;
  hashingWriter out(*file, hash);
  progressReader counted(*body, size, progress, clock);
  // One byte beyond the expected size is allowed through, so that a body that is too long shows up
  // as a wrong count. With size 100, a body of 5000 bytes stops at 101 and is refused, without
  // filling the disk.
  auto copied = base::Copy(out, counted, size + 1);
  auto closed = file->Close();
  body.reset();
  if (!copied) return Fail(base::Wrap(copied.error(), "downloading"));
  if (!closed) return Fail(base::Wrap(closed.error(), "downloading"));
  if (*copied != size) return Fail(base::Errorf("downloaded {} bytes, want {}", *copied, size));
  auto digest = hash.Sum();
  // The signed message is the raw digest, not the file's bytes. By now dest is already written, so
  // a caller must not use it unless this returns success.
  return Verify(key, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), signature);
}

Result<> InstallUpdate(std::stop_token stop, const Getter& get, std::string_view keyText, std::string_view running,
                       const std::string& target, const Manifest& m, const Progress& progress, const InstallEnv& env) {
  // A malformed key ends the install before any folder is created or request sent.
  PublicKey key = TRY(ParsePublicKey(keyText));
  base::Clock& clock = env.clock ? *env.clock : base::SystemClock();
  int64_t pid = env.pid ? env.pid : ProcessID();
  // Staging sits in the target's parent folder because SwapFiles moves entries by renaming, which
  // does not work across file systems.
  auto staging = base::MkdirTemp(parentOf(target), "." + baseName(target) + ".update-");
  if (!staging) return Fail(base::Wrap(staging.error(), "cannot write next to the app"));
  // The destructor runs after the return value is computed, hence after SwapFiles has moved the
  // entries out of staging.
  struct cleanup {
    std::string path;
    ~cleanup() { (void)base::RemoveAll(path); }
  } removeStaging{*staging};
  std::string newFolder = base::JoinPath(*staging, "app");

  if (const Delta* delta = m.FindDelta(running)) {
    auto applied = applyDelta(stop, get, key, m.Version, progress, *delta, target, *staging, newFolder, clock);
    // Only a failure to fetch or build the delta leads to the full archive; a failed swap is
    // returned as it is.
    if (applied) return SwapFiles(newFolder, target, pid, env.sleep);
    // A cancelled install must stop here instead of starting a second, larger download.
    if (stop.stop_requested() || base::Is(applied.error(), base::ErrCanceled)) return applied;
    base::Log("vexo: downloading the whole update, as its delta update failed: {}", applied.error());
    // The failed delta may have left a partly built folder, and its files must not mix with those
    // of the archive.
    TRY(base::RemoveAll(newFolder));
  }

  TRY(checkSize(m.Size));
  std::string archivePath = base::JoinPath(*staging, "update.tar.gz");
  TRY(Download(stop, get, m.URL, m.Size, m.Signature, progress, key, archivePath, clock));
  {
    auto root = TRY(OpenRooted(*staging));
    auto f = TRY(root->OpenFile("update.tar.gz"));
    base::SectionReader archive(*f, 0, m.Size);
    // An archive of 100,000 bytes would get 800,000 and is raised to 1 MiB; one of 10 MiB gets 80
    // MiB; one of 1 GiB would get 8 GiB and is held to 4 GiB.
    int64_t cap = std::min(kMaxExtract, std::max(kMinExtract, kExtractRatio * m.Size));
    auto extracted = ExtractArchive(archive, newFolder, cap);
    (void)f->Close();
    TRY(extracted);
  }
  TRY(checkVersionFile(newFolder, m.Version));
  return SwapFiles(newFolder, target, pid, env.sleep);
}

Result<> SwapFiles(const std::string& newFolder, const std::string& target, int64_t pid, const base::Sleeper& sleep) {
  // Both folders are listed before anything moves, so an unreadable or empty one of them that
  // fails the install leaves the target untouched.
  auto names = TRY(base::ReadDir(newFolder));
  if (names.empty()) return Fail(ErrEmptyUpdate);
  auto present = TRY(base::ReadDir(target));
  std::set<std::string> existing(present.begin(), present.end());
  std::vector<std::pair<std::string, std::string>> moved;  // entry in the target, its backup
  // Undoes the moves newest first. The new entry is deleted before its backup returns, since a
  // rename cannot replace a folder that has content.
  auto rollBack = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      (void)base::RemoveAll(it->first);
      (void)base::RetryInUse<void>([&] { return base::Rename(it->second, it->first); }, sleep);
    }
  };
  for (const std::string& n : names) {
    std::string dest = base::JoinPath(target, n);
    if (existing.contains(n)) {
      std::string backup = base::JoinPath(target, "." + n + ".old-" + std::to_string(pid));
      auto aside = base::RetryInUse<void>([&] { return base::Rename(dest, backup); }, sleep);
      if (!aside) {
        rollBack();
        return aside;
      }
      // Recorded before the new entry is moved in, so that a failure of that very move also puts
      // this backup back.
      moved.emplace_back(dest, backup);
    }
    auto in = base::RetryInUse<void>([&] { return base::Rename(base::JoinPath(newFolder, n), dest); }, sleep);
    if (!in) {
      rollBack();
      return in;
    }
  }
  // Past this point the update counts as installed, so a backup that cannot be deleted is no
  // error.
  for (const auto& [entry, backup] : moved) (void)base::RemoveAll(backup);
  return {};
}

void CleanUpdateLeftovers(const std::string& folder) {
  auto names = base::ReadDir(folder);
  if (!names) return;
  std::set<std::string> present(names->begin(), names->end());
  for (const std::string& n : *names) {
    // For ".app.old-12" the marker is at 4 and the entry is "app". The last marker counts, so
    // ".a.old-1.old-2" backs up "a.old-1". Names such as ".old-5" and "..old-5" hold no entry name
    // and are skipped.
    size_t old = n.rfind(".old-");
    if (!n.starts_with(".") || old == std::string::npos || old == 0) continue;
    std::string entry = n.substr(1, old - 1);
    if (entry.empty() || !present.contains(entry)) continue;
    (void)base::RemoveAll(base::JoinPath(folder, n));
  }
}

}  // namespace vexo::update
