// Sections: the pool; manifests; upload; the local version's chunks; download.
#include "internal/syncfolder/transfer.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "internal/syncfolder/chunker.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/base/task.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace {

Result<> transferStopped(std::stop_token stop) {
  if (stop.stop_requested()) return Fail(ErrCancelled);
  return {};
}

std::filesystem::path nativePath(const std::string& p) { return std::filesystem::path(std::u8string(p.begin(), p.end())); }

// A file read at fixed positions; every read checks stop first.
class positioned {
 public:
  explicit positioned(const std::string& path) : in_(nativePath(path), std::ios::binary), path_(path) {}
  bool ok() const { return static_cast<bool>(in_); }
  Result<std::string> readAt(std::stop_token stop, int64_t offset, int64_t size) {
    TRY(transferStopped(stop));
    std::lock_guard lock(mu_);
    std::string out(static_cast<size_t>(size), '\0');
    in_.clear();
    in_.seekg(offset);
    in_.read(out.data(), size);
    if (in_.gcount() != size) return Fail(NewError("reading " + path_ + " failed"));
    return out;
  }
  Result<WalkResult> walk(std::stop_token stop, const ChunkFunc& fn) {
    in_.clear();
    in_.seekg(0);
    return walkChunks(stop, [this](std::span<std::byte> buf) -> Result<size_t> {
      in_.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
      if (in_.bad()) return Fail(NewError("reading " + path_ + " failed"));
      return static_cast<size_t>(in_.gcount());
    }, fn);
  }

 private:
  std::mutex mu_;
  std::ifstream in_;
  std::string path_;
};

}  // namespace

void detail::goTransfer(std::function<void()> fn) {
  // Transfers wait only on their caller, never on each other, so a shared pool cannot stall.
  static vexo::base::TaskPool pool(8, 64);
  pool.Go(std::move(fn));
}

chunkCache& cacheChunks(Engine& e) {
  if (!e.chunks) e.chunks = std::make_unique<chunkCache>(vexo::base::JoinPath(e.StateDir, "chunks"));
  return *e.chunks;
}

// =============================================================================================
// Manifests

Result<fileManifest> readFileManifest(std::stop_token stop, Engine& e, const Entry& entry) {
  if (!validHash(entry.Chunks)) return Fail(NewError("invalid file manifest reference"));
  std::string bytes = TRY(readMetadata(stop, *e.Store, std::string(kManifestsPrefix) + entry.Chunks));
  if (digest(bytes) != entry.Chunks) return Fail(NewError("file manifest checksum mismatch"));
  fileManifest m = TRY(ReadFileManifest(bytes));
  TRY(m.validate(entry));
  return m;
}

// =============================================================================================
// Upload

namespace {

struct uploadJob {
  contentChunk chunk;
  int64_t offset = 0;
};

struct uploadResult {
  std::string hash;
  int64_t size = 0;
  bool sent = false;
};

}  // namespace

Result<Entry> uploadContent(std::stop_token stop, Engine& e, const std::string& path, const std::string& transferDir,
                            const localFile& f) {
  const Entry& entry = f.Entry;
  if (entry.Directory || entry.Deleted || entry.Hash.empty()) return entry;
  std::string staged = TRY(stageLocal(e, stop, path, transferDir, f));
  positioned copy(staged);
  if (!copy.ok()) return Fail(NewError("opening " + staged + " failed"));
  fileManifest m{.algorithm = std::string(kChunkAlgorithm), .hash = entry.Hash, .size = entry.Size};
  chunkCache& cache = cacheChunks(e);
  WalkResult whole = TRY(copy.walk(stop, [&](const std::string& d, int64_t size, std::span<const std::byte> b) {
    m.chunks.push_back({d, size});
    return cache.put(d, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  }));
  if (whole.Digest != entry.Hash || whole.Size != entry.Size) return Fail(NewError("file changed while chunking"));

  std::vector<uploadJob> jobs;
  std::unordered_set<std::string> queued;
  int64_t offset = 0;
  for (const contentChunk& c : m.chunks) {
    if (e.knownChunks.contains(c.hash) || queued.contains(c.hash)) {
      ++e.transferred.ReusedChunks;
    } else {
      jobs.push_back({c, offset});
      queued.insert(c.hash);
    }
    offset += c.size;
  }
  if (e.Progress && !jobs.empty()) e.Progress("Uploading changes in " + path);
  Store& store = *e.Store;
  std::function<Result<uploadResult>(std::stop_token, const uploadJob&)> worker =
      [&](std::stop_token s, const uploadJob& j) -> Result<uploadResult> {
    std::string key = std::string(kChunksPrefix) + j.chunk.hash;
    if (TRY(store.Exists(s, key))) return uploadResult{j.chunk.hash, j.chunk.size, false};
    std::string bytes = TRY(copy.readAt(s, j.offset, j.chunk.size));
    if (digest(bytes) != j.chunk.hash) return Fail(NewError("staged chunk checksum mismatch"));
    vexo::base::StringReader body(std::move(bytes));
    auto w = store.Write(s, key, body, j.chunk.size, kCreateOnly);
    if (!w && !vexo::base::Is(w.error(), ErrObjectChanged)) return Fail(w.error());
    return uploadResult{j.chunk.hash, j.chunk.size, true};
  };
  std::function<Result<>(uploadResult&)> collect = [&](uploadResult& r) -> Result<> {
    e.knownChunks.insert(r.hash);
    if (r.sent) {
      e.transferred.UploadedBytes += r.size;
      ++e.transferred.UploadedChunks;
    } else {
      ++e.transferred.ReusedChunks;
    }
    return {};
  };
  TRY(transferChunks(stop, jobs, worker, collect));
  std::string bytes = EncodeFileManifest(m);
  std::string name = digest(bytes);
  TRY(putImmutable(stop, store, std::string(kManifestsPrefix) + name, bytes));
  Entry out = entry;
  out.Chunks = name;
  return out;
}

// =============================================================================================
// The local version's chunks

namespace {

Result<fileInfo> statOf(const std::string& path) {
  auto st = TRY(vexo::base::Stat(path));
  auto id = TRY(vexo::base::IdentityOf(path));
  return fileInfo{id, st.IsDir ? 0 : st.Size, st.ModTime.time_since_epoch().count(), st.Mode, st.IsDir};
}

}  // namespace

Result<> seedLocalChunks(std::stop_token stop, Engine& e, const std::string& path, const localFile& f) {
  e.localChunks.clear();
  if (f.Entry.Directory || f.Entry.Deleted || f.Entry.Hash.empty()) return {};
  std::string target = TRY(safeTarget(e.Root, path));
  positioned file(target);
  if (!file.ok()) return Fail(NewError("opening " + target + " failed"));
  fileInfo info = TRY(statOf(target));
  if (!equalStat(info, f.info)) return Fail(NewError(path + " changed locally; retrying later"));
  int64_t offset = 0;
  std::unordered_map<std::string, localChunk> index;
  WalkResult whole = TRY(file.walk(stop, [&](const std::string& d, int64_t size, std::span<const std::byte>) {
    index[d] = {path, offset, size, info};
    offset += size;
    return Result<>{};
  }));
  auto after = statOf(target);
  if (whole.Digest != f.Entry.Hash || whole.Size != f.Entry.Size || !after || !equalStat(*after, info)) {
    return Fail(NewError(path + " changed while preparing local chunks; retrying later"));
  }
  e.localChunks = std::move(index);
  return {};
}

Result<std::optional<std::string>> localChunkBytes(std::stop_token stop, Engine& e, const std::string& d,
                                                   int64_t size) {
  auto it = e.localChunks.find(d);
  if (it == e.localChunks.end() || it->second.size != size) return std::nullopt;
  TRY(transferStopped(stop));
  TRY(checkRoot(e));
  std::string target = TRY(safeTarget(e.Root, it->second.name));
  positioned file(target);
  if (!file.ok()) return std::nullopt;
  auto now = statOf(target);
  if (!now || !equalStat(*now, it->second.info)) return std::nullopt;
  std::string bytes = TRY(file.readAt(stop, it->second.offset, size));
  if (digest(bytes) != d) return std::nullopt;
  return bytes;
}

// =============================================================================================
// Download

namespace {

struct downloadJob {
  contentChunk chunk;
  std::vector<int64_t> offsets;
};

struct downloadResult {
  const downloadJob* job = nullptr;
  std::string block;
};

}  // namespace

Result<std::string> downloadChunks(std::stop_token stop, Engine& e, const std::string& transferDir,
                                   const Entry& entry) {
  fileManifest m = TRY(readFileManifest(stop, e, entry));
  std::string tmp = vexo::base::JoinPath(transferDir, "remote-" + entry.Hash);
  std::fstream out(nativePath(tmp), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!out) return Fail(NewError("creating " + tmp + " failed"));
  bool complete = false;
  vexo::base::ScopeExit cleanup([&] {
    out.close();
    if (!complete) (void)vexo::base::Remove(tmp);
  });
  auto writeAt = [&](int64_t offset, std::string_view b) -> Result<> {
    out.seekp(offset);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!out) return Fail(NewError("writing " + tmp + " failed"));
    return {};
  };

  chunkCache& cache = cacheChunks(e);
  std::vector<downloadJob> jobs;
  std::unordered_map<std::string, size_t> queued;
  int64_t offset = 0;
  for (const contentChunk& c : m.chunks) {
    TRY(transferStopped(stop));
    if (auto q = queued.find(c.hash); q != queued.end()) {
      jobs[q->second].offsets.push_back(offset);
      ++e.transferred.ReusedChunks;
    } else if (auto hit = TRY(cache.get(c.hash, c.size))) {
      TRY(writeAt(offset, *hit));
      ++e.transferred.ReusedChunks;
    } else if (auto local = TRY(localChunkBytes(stop, e, c.hash, c.size))) {
      TRY(writeAt(offset, *local));
      ++e.transferred.ReusedChunks;
    } else {
      queued[c.hash] = jobs.size();
      jobs.push_back({c, {offset}});
    }
    offset += c.size;
  }

  Store& store = *e.Store;
  std::function<Result<downloadResult>(std::stop_token, const downloadJob&)> worker =
      [&](std::stop_token s, const downloadJob& j) -> Result<downloadResult> {
    ObjectBody o = TRY(store.Read(s, std::string(kChunksPrefix) + j.chunk.hash));
    std::string block;
    std::string buf(64 << 10, '\0');
    // Never more than one byte past the promised size, whatever the service sends.
    while (static_cast<int64_t>(block.size()) <= j.chunk.size) {
      TRY(transferStopped(s));
      size_t want = std::min(buf.size(), static_cast<size_t>(j.chunk.size + 1) - block.size());
      size_t got = TRY(o.Body->Read(std::span(buf.data(), want)));
      if (got == 0) break;
      block.append(buf.data(), got);
    }
    if (static_cast<int64_t>(block.size()) != j.chunk.size || digest(block) != j.chunk.hash) {
      return Fail(NewError("downloaded chunk checksum mismatch; local files were kept"));
    }
    return downloadResult{&j, std::move(block)};
  };
  std::function<Result<>(downloadResult&)> collect = [&](downloadResult& r) -> Result<> {
    TRY(cache.put(r.job->chunk.hash, r.block));
    for (int64_t at : r.job->offsets) TRY(writeAt(at, r.block));
    e.transferred.DownloadedBytes += static_cast<int64_t>(r.block.size());
    ++e.transferred.DownloadedChunks;
    return {};
  };
  TRY(transferChunks(stop, jobs, worker, collect));

  out.flush();
  out.seekg(0);
  vexo::digest::SHA256 h;
  int64_t total = 0;
  std::string buf(1 << 20, '\0');
  for (;;) {
    TRY(transferStopped(stop));
    out.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize got = out.gcount();
    h.Write(std::string_view(buf.data(), static_cast<size_t>(got)));
    total += got;
    if (out.eof()) break;
    if (!out) return Fail(NewError("reading " + tmp + " failed"));
  }
  if (total != entry.Size || vexo::digest::Hex(h.Sum()) != entry.Hash) {
    return Fail(NewError("reassembled file checksum mismatch"));
  }
  out.clear();
  out.close();
  if (out.fail()) return Fail(NewError("closing " + tmp + " failed"));
  complete = true;
  return tmp;
}

}  // namespace plenith::syncfolder
