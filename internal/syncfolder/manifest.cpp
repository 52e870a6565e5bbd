/*
 * Turns a file manifest into JSON and back, and checks one against the entry that names it.
 * Reading checks only size and form, so a caller has to run validate before relying on the chunk
 * list.
 */
#include "internal/syncfolder/manifest.h"

#include <optional>

#include "internal/syncfolder/chunker.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;
namespace json = vexo::base::json;

// Chunks are taken off the file size one by one. As none may exceed what is left, the remainder
// cannot go negative and no sum can overflow: for 100 bytes, 60 leaves 40, and a next chunk of 41
// is refused. An empty file passes with a list that is present but empty.
Result<> fileManifest::validate(const Entry& e) const {
  if (version != 1 || algorithm != kChunkAlgorithm || hash != e.Hash || size != e.Size || size < 0 || !listed) {
    return Fail(NewError("invalid file chunk manifest"));
  }
  int64_t left = size;
  for (const contentChunk& c : chunks) {
    if (!validHash(c.hash) || c.size < 1 || c.size > kMaxChunk || c.size > left) {
      return Fail(NewError("invalid content chunk"));
    }
    left -= c.size;
  }
  if (left != 0) return Fail(NewError("chunk sizes do not match file size"));
  return {};
}

std::string EncodeFileManifest(const fileManifest& m) {
  json::Writer w;
  w.BeginObject();
  // The object is named by the digest of these bytes, so changing the order or form of the keys
  // would give the same content another name.
  w.Key("version"), w.Int(m.version);
  w.Key("algorithm"), w.String(m.algorithm);
  w.Key("hash"), w.String(m.hash);
  w.Key("size"), w.Int(m.size);
  w.Key("chunks");
  w.BeginArray();
  for (const contentChunk& c : m.chunks) {
    w.BeginObject();
    w.Key("hash"), w.String(c.hash);
    w.Key("size"), w.Int(c.size);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  auto out = w.Finish();
  if (!out) vexo::base::fatal("syncfolder: " + out.error().Message());
  return std::move(*out);
}

Result<fileManifest> ReadFileManifest(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kMaxMetadataBytes) return Fail(NewError("sync metadata exceeds 16 MiB"));
  json::Value v = TRY(json::Parse(bytes, {.maxBytes = static_cast<size_t>(kMaxMetadataBytes), .maxDepth = 8}));
  fileManifest m;
  // The struct's defaults suit a new manifest. Clearing them here makes an absent version or chunk
  // list fail in validate instead of passing as valid.
  m.version = 0;
  m.listed = false;
  TRY(json::ReadObject(v, {{"version", json::Into(m.version)},
                           {"algorithm", json::Into(m.algorithm)},
                           {"hash", json::Into(m.hash)},
                           {"size", json::Into(m.size)},
                           {"chunks", [&](json::Value& list) -> Result<void> {
                              if (!list.IsArray()) {
                                return Fail(json::TypeError(json::KindName(list.Type()), "array", "chunks"));
                              }
                              m.listed = true;
                              for (json::Value& el : list.Elements()) {
                                contentChunk c;
                                TRY(json::ReadObject(el, {{"hash", json::Into(c.hash)}, {"size", json::Into(c.size)}}));
                                m.chunks.push_back(std::move(c));
                              }
                              return {};
                            }}}));
  return m;
}

}  // namespace plenith::syncfolder
