#include "internal/syncfolder/store.h"

#include <fmt/format.h>

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace {

Result<> storeStopped(std::stop_token stop) {
  if (stop.stop_requested()) return Fail(ErrCancelled);
  return {};
}

// Reads up to limit bytes, checking stop before every read.
Result<std::string> readBounded(std::stop_token stop, vexo::base::Reader& r, int64_t limit) {
  std::string out;
  std::string buf(64 << 10, '\0');
  while (static_cast<int64_t>(out.size()) < limit) {
    TRY(storeStopped(stop));
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit - static_cast<int64_t>(out.size())));
    size_t got = TRY(r.Read(std::span(buf.data(), want)));
    if (got == 0) break;
    out.append(buf.data(), got);
  }
  return out;
}

}  // namespace

Result<std::string> readMetadata(std::stop_token stop, Store& s, const std::string& key) {
  ObjectBody o = TRY(s.Read(stop, key));
  std::string bytes = TRY(readBounded(stop, *o.Body, kMaxMetadataBytes + 1));
  if (static_cast<int64_t>(bytes.size()) > kMaxMetadataBytes) return Fail(NewError("sync metadata exceeds 16 MiB"));
  return bytes;
}

Result<> putImmutable(std::stop_token stop, Store& s, const std::string& key, std::string_view bytes) {
  vexo::base::StringReader body{std::string(bytes)};
  auto w = s.Write(stop, key, body, static_cast<int64_t>(bytes.size()), kCreateOnly);
  if (w || !vexo::base::Is(w.error(), ErrObjectChanged)) return w ? Result<>{} : Fail(w.error());
  std::string existing = TRY(readMetadata(stop, s, key));
  if (existing != bytes) return Fail(NewError("immutable sync object has different contents"));
  return {};
}

Result<bool> MemoryStore::Exists(std::stop_token stop, const std::string& key) {
  TRY(storeStopped(stop));
  std::lock_guard lock(mu_);
  return objects_.contains(key);
}

Result<ObjectBody> MemoryStore::Read(std::stop_token stop, const std::string& key) {
  TRY(storeStopped(stop));
  std::lock_guard lock(mu_);
  auto it = objects_.find(key);
  if (it == objects_.end()) return Fail(vexo::base::Wrap(ErrObjectMissing, "{}", key));
  return ObjectBody{std::make_unique<vexo::base::StringReader>(it->second.bytes), it->second.etag};
}

Result<std::string> MemoryStore::Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                       int64_t size, std::string_view condition) {
  TRY(storeStopped(stop));
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = TRY(body.ReadAt(std::span(bytes.data(), bytes.size()), 0));
  if (got != bytes.size()) return Fail(vexo::base::ErrUnexpectedEOF);
  std::lock_guard lock(mu_);
  auto it = objects_.find(key);
  if (condition.empty() && it != objects_.end()) return Fail(vexo::base::Wrap(ErrObjectChanged, "{}", key));
  if (!condition.empty() && condition != kUnconditional && (it == objects_.end() || it->second.etag != condition)) {
    return Fail(vexo::base::Wrap(ErrObjectChanged, "{}", key));
  }
  ++writes_;
  std::string etag = fmt::format("\"{}\"", ++version_);
  objects_[key] = {std::move(bytes), etag};
  return etag;
}

std::map<std::string, std::string> MemoryStore::Objects() const {
  std::lock_guard lock(mu_);
  std::map<std::string, std::string> out;
  for (const auto& [k, o] : objects_) out[k] = o.bytes;
  return out;
}

int64_t MemoryStore::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

}  // namespace plenith::syncfolder
