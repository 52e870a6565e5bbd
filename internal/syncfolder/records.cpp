// Sections: endpoints and connections; names and hashes; table checks; JSON forms; local
// metadata writes.
#include "internal/syncfolder/records.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>

#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/rfc3339.h"
#include "vexo/base/scope.h"
#include "vexo/base/strings.h"
#include "vexo/base/normalize.h"
#include "vexo/base/unicode.h"
#include "vexo/base/url.h"
#include "vexo/base/utf8.h"

namespace plenith::syncfolder {

using vexo::base::Error;
using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;
namespace json = vexo::base::json;

// =============================================================================================
// Endpoints and connections

namespace {

// Strips slashes at both ends and keeps inner ones, so "/a/b//" gives "a/b" and "//" gives an
// empty view. The result points into the argument, whose text must outlive it.
std::string_view trimSlashes(std::string_view s) {
  while (s.starts_with('/')) s.remove_prefix(1);
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Compares whole names, so other addresses of the loopback range do not match. The IPv6 form is
// tested without brackets because SplitEndpoint has already taken them off.
bool LoopbackHost(std::string_view hostname) {
  std::string h = vexo::base::ASCIILower(hostname);
  return h == "127.0.0.1" || h == "localhost" || h == "::1";
}

std::string RegionFromHost(std::string_view hostname) {
  std::vector<std::string_view> labels;
  for (std::string_view h = hostname; !h.empty();) {
    size_t dot = h.find('.');
    // With no dot left, substr(0, npos) takes the remainder, so the last label is kept too.
    labels.push_back(h.substr(0, dot));
    h = dot == std::string_view::npos ? std::string_view() : h.substr(dot + 1);
  }
  for (size_t i = 0; i + 1 < labels.size(); ++i) {
    // The hyphen test separates a region from a domain label. "s3.us-west-2.amazonaws.com" gives
    // "us-west-2", while in "s3.amazonaws.com" the label after "s3" has no hyphen and the default
    // below is returned.
    if (vexo::base::ASCIILower(labels[i]) == "s3" && labels[i + 1].find('-') != std::string_view::npos) {
      return std::string(labels[i + 1]);
    }
  }
  return "us-east-1";
}

// Cuts the text at "://", then at the first slash. Case is lowered in the scheme alone; host and
// hostname stay as typed, so code comparing hosts has to fold them itself, as LoopbackHost and
// identity do.
std::optional<EndpointParts> SplitEndpoint(std::string_view t) {
  size_t sep = t.find("://");
  if (sep == std::string_view::npos || !vexo::base::IsScheme(t.substr(0, sep))) return std::nullopt;
  EndpointParts p;
  p.scheme = vexo::base::ASCIILower(t.substr(0, sep));
  std::string_view rest = t.substr(sep + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  for (char c : authority) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // refused as if they were control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return std::nullopt;
  }
  // host keeps the port and any brackets for rebuilding an address, while hostname is the bare
  // name. "[::1]:9000" gives hostname "::1", and "localhost:9000" gives "localhost".
  p.host = std::string(authority);
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    p.hostname = std::string(authority.substr(1, close - 1));
  } else {
    p.hostname = std::string(authority.substr(0, authority.find(':')));
  }
  if (p.hostname.empty()) return std::nullopt;
  if (slash != std::string_view::npos) p.path = vexo::base::PercentDecode(rest.substr(slash));
  return p;
}

Result<> Connection::Validate() const {
  auto p = SplitEndpoint(Endpoint);
  // The endpoint may end in a slash but must carry no path of its own: ParseEndpoint has moved the
  // path into Bucket and Prefix, and URL would drop one left here.
  if (!p || !trimSlashes(p->path).empty()) {
    return Fail(NewError("enter an S3 endpoint such as " + std::string(kExampleServiceEndpoint)));
  }
  if (p->scheme != "https" && !(p->scheme == "http" && LoopbackHost(p->hostname))) {
    return Fail(NewError("S3 connections require HTTPS"));
  }
  // validPath accepts several components and the character '#', so a bucket, which must be a
  // single path segment, needs the second test as well.
  if (!validPath(Bucket) || Bucket.find_first_of("/?#") != std::string::npos) {
    return Fail(NewError("enter a bucket name"));
  }
  std::string_view prefix = trimSlashes(Prefix);
  // An empty prefix is legal and means the root of the bucket. It has to be let through first,
  // because validPath refuses empty text.
  if (!prefix.empty() && !validPath(prefix)) {
    return Fail(NewError("the endpoint path must not contain . or .. components"));
  }
  return {};
}

std::string Connection::URL() const {
  auto p = SplitEndpoint(Endpoint);
  if (!p) return Endpoint;
  std::string out = p->scheme + "://" + p->host + "/" + Bucket;
  std::string_view prefix = trimSlashes(Prefix);
  if (!prefix.empty()) out += "/" + std::string(prefix);
  return out;
}

std::string identity(const Connection& c) {
  // CloudKit connections keep their environment in Region, so here it is part of the location,
  // unlike for S3. The text is used without any case folding.
  if (c.Endpoint.starts_with("cloudkit://")) return c.Endpoint + "/" + c.Region + "/" + c.Bucket;
  std::string_view ep = c.Endpoint;
  while (ep.ends_with('/')) ep.remove_suffix(1);
  // Host names are case-insensitive: one server must not count as two locations.
  std::string endpoint(ep);
  if (size_t sep = endpoint.find("://"); sep != std::string::npos) {
    // Lower-casing stops at the first slash after the authority, since a path may be
    // case-sensitive. Searching from sep + 3 skips the two slashes of "://" itself.
    size_t end = endpoint.find('/', sep + 3);
    if (end == std::string::npos) end = endpoint.size();
    std::string lower = vexo::base::ASCIILower(std::string_view(endpoint).substr(0, end));
    endpoint = lower + endpoint.substr(end);
  }
  return endpoint + "/" + c.Bucket + "/" + std::string(trimSlashes(c.Prefix));
}

void Wipe(Credentials& k) {
  for (std::string* s : {&k.AccessKey, &k.SecretKey, &k.Token}) {
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
    s->shrink_to_fit();
  }
}

Result<Connection> ParseEndpoint(std::string_view text) {
  const std::string example(kExampleEndpoint);
  auto p = SplitEndpoint(vexo::base::TrimSpace(text));
  if (!p) return Fail(NewError("enter an endpoint including its bucket, such as " + example));
  std::string_view path = trimSlashes(p->path);
  size_t slash = path.find('/');
  std::string_view bucket = path.substr(0, slash);
  if (bucket.empty()) return Fail(NewError("include the bucket in the endpoint, such as " + example));
  Connection c{.Endpoint = p->scheme + "://" + p->host,
               .Region = RegionFromHost(p->hostname),
               .Bucket = std::string(bucket)};
  if (slash != std::string_view::npos) c.Prefix = std::string(path.substr(slash + 1));
  // The split above checks just that a bucket is there. The HTTPS rule and the rules for bucket
  // and prefix names are applied here, before a caller sees the connection.
  TRY(c.Validate());
  return c;
}

// =============================================================================================
// Names and hashes

bool validHash(std::string_view s) {
  // The strict form, used for Head and Chunks in Manifest::validate. Content hashes go through the
  // looser hexDigest.
  if (s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

// Accepts upper-case digits as well. Note that same() compares hashes as plain text, so two
// spellings of one digest count as different content.
bool hexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// A file name that Windows cannot create, or opens as a device: reserved device names (with
// any extension), trailing dots and spaces, and the characters the Win32 layer refuses.
bool windowsUnsafe(std::string_view c) {
  if (c.ends_with('.') || c.ends_with(' ')) return true;
  for (char ch : c) {
    unsigned char u = static_cast<unsigned char>(ch);
    // Bytes of multi-byte UTF-8 characters are 0x80 or higher once cast to unsigned, so
    // non-English names pass this test.
    if (u < 0x20 || u == 0x7f || std::string_view("<>:\"|?*").find(ch) != std::string_view::npos) return true;
  }
  // The device name ends at the first dot, and spaces before that dot are dropped: "NUL .tar.gz"
  // reduces to "nul" and is refused, while "console.txt" reduces to "console" and passes.
  std::string stem = vexo::base::ASCIILower(c.substr(0, c.find('.')));
  while (stem.ends_with(' ')) stem.pop_back();
  if (stem == "con" || stem == "nul" || stem == "aux" || stem == "prn") return true;
  // Covers com1 to com9 and lpt1 to lpt9. "com0" and "com10" are ordinary names here, the latter
  // because its stem has five characters.
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return true;
  }
  return false;
}

template <typename F>
void eachComponent(std::string_view p, F&& f) {
  // Calls f at least once, even for empty text, and passes on empty components: "a//b" yields "a",
  // "" and "b". validPath relies on this to refuse doubled and trailing slashes. There is no early
  // exit, so callers collect their answer in a flag.
  for (;;) {
    size_t slash = p.find('/');
    f(p.substr(0, slash));
    if (slash == std::string_view::npos) return;
    p.remove_prefix(slash + 1);
  }
}

// The key under which two names would land on one file of a case-insensitive file system, or
// of one that normalizes names: canonical decomposition around the folding, so that "é" as one
// rune and as "e" with a combining accent meet too.
std::string caseKey(std::string_view p) {
  std::string folded = vexo::base::FoldCase(vexo::base::NFD(p));
  // Full folding of sharp s, which simple folding keeps.
  std::string out;
  for (size_t i = 0; i < folded.size();) {
    // Both forms of sharp s become "ss", so "straße" and "strasse" meet at one key. Near the end
    // of the text compare() shortens its range and simply does not match.
    if (folded.compare(i, 2, "\xc3\x9f") == 0) {
      out += "ss";
      i += 2;
    } else if (folded.compare(i, 3, "\xe1\xba\x9e") == 0) {
      out += "ss";
      i += 3;
    } else {
      out += folded[i++];
    }
  }
  // Folding can change characters, so its output need not be in decomposed form any more. Without
  // this second pass, equivalent names could still differ byte by byte.
  return vexo::base::NFD(out);
}

}  // namespace

bool validPath(std::string_view p) {
  // The backslash is refused because Windows reads it as a separator, which would let one
  // component here become two there.
  if (p.empty() || p.starts_with('/') || p.find('\\') != std::string_view::npos ||
      p.find('\0') != std::string_view::npos || !vexo::base::ValidUTF8(p)) {
    return false;
  }
  bool ok = true;
  eachComponent(p, [&](std::string_view c) {
    if (c.empty() || c == "." || c == ".." || windowsUnsafe(c)) ok = false;
  });
  return ok;
}

bool ignored(std::string_view p) {
  bool hit = false;
  eachComponent(p, [&](std::string_view c) {
    // One matching component at any depth is enough, so "work/.Trash/x" is ignored with everything
    // below that folder. Matching is case-sensitive. The ".vellumor-" prefix covers the temporary
    // files that writeAtomic creates.
    if (c == ".vellumor" || c == ".DS_Store" || c == ".seeded" || c == ".Trash" || c == ".trash" ||
        c.starts_with(".vellumor-") || c.ends_with(".tmp")) {
      hit = true;
    }
  });
  return hit;
}

std::string newID() {
  std::array<std::byte, 16> b;
  if (auto r = vexo::base::SecureRandom(b); !r) {
    vexo::base::fatal(fmt::format("syncfolder: secure random source failed: {}", r.error().Message()));
  }
  std::string out;
  // The padding to two digits keeps the length at 32 and the mapping unique: the byte 10 becomes
  // "0a", not "a".
  for (std::byte x : b) out += fmt::format("{:02x}", static_cast<unsigned>(x));
  return out;
}

// =============================================================================================
// Entries and table checks

bool present(const Entry& e) { return !e.Deleted && (e.Directory || !e.Hash.empty()); }

bool same(const Entry& a, const Entry& b) {
  static const Entry zero;
  // A deletion record is swapped for the zero entry before comparing, so whatever else it holds
  // has no effect. Modified and Chunks are left out: a file that was merely touched, or has just
  // been uploaded, is still the same.
  const Entry& x = a.Deleted ? zero : a;
  const Entry& y = b.Deleted ? zero : b;
  return x.Hash == y.Hash && x.Size == y.Size && x.Directory == y.Directory;
}

// Also tells apart two equal files when one lacks its manifest digest or has a different one.
bool storedSame(const Entry& a, const Entry& b) { return same(a, b) && a.Chunks == b.Chunks; }

Result<> Manifest::validate(bool requireChunks) const {
  // Files must be set. EncodeIndex writes no table, so for an index in that form the caller has to
  // fill in the head snapshot's table before validating.
  if (Version != kManifestVersion || ID.empty() || !Files) {
    return Fail(NewError("the remote folder has an unsupported sync format"));
  }
  if (!Head.empty() && !validHash(Head)) return Fail(NewError("invalid snapshot reference"));
  using vexo::base::Quote;
  // The values are views of the keys in *Files, which stay in place because the table is not
  // changed during the check. They let the message name both colliding paths.
  std::unordered_map<std::string, std::string_view> seen;
  for (const auto& [path, e] : *Files) {
    if (!validPath(path) || ignored(path)) return Fail(NewError("unsafe remote file name: " + Quote(path)));
    // Deletion records take part too, so a deleted "A.txt" and a live "a.txt" in one table
    // collide.
    auto [it, fresh] = seen.emplace(caseKey(path), path);
    if (!fresh) {
      return Fail(NewError("file names differ only in case: " + Quote(it->second) + " and " + Quote(path)));
    }
    // Deliberately wider than present(), which needs a hash. The zero entry counts as a file here
    // and fails the checksum test below instead of passing as absent.
    bool file = !e.Directory && !e.Deleted;
    if (!e.Chunks.empty() && (!file || !validHash(e.Chunks))) {
      return Fail(NewError("invalid chunk manifest for " + Quote(path)));
    }
    if (file) {
      if (requireChunks && e.Chunks.empty()) return Fail(NewError("missing chunk manifest for " + Quote(path)));
      if (!hexDigest(e.Hash) || e.Size < 0) return Fail(NewError("invalid checksum for " + Quote(path)));
    }
  }
  // A second pass over the table, looking for a live file that is also the parent of a live entry.
  // Parents that are missing or deleted are accepted, so folders need no entry of their own.
  for (const auto& [path, e] : *Files) {
    if (!present(e)) continue;
    // Walks from the nearest parent up: "a/b/c.txt" looks up "a/b", then "a". The slash > 0 test
    // keeps slash - 1 from wrapping around to the largest size_t.
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      std::string parent = path.substr(0, slash);
      auto it = Files->find(parent);
      if (it != Files->end() && present(it->second) && !it->second.Directory) {
        return Fail(NewError("file " + Quote(parent) + " is also used as a folder"));
      }
    }
  }
  return {};
}

// =============================================================================================
// JSON forms

std::string FormatTime(SyncTime t) { return vexo::base::FormatRFC3339(t); }

// Canonical times only: UTC, at most nine fraction digits.
Result<SyncTime> ParseTime(std::string_view s) {
  auto t = vexo::base::ParseRFC3339(s, {.UTCOnly = true, .LongFraction = false});
  if (!t) return Fail(NewError("invalid time " + vexo::base::Quote(s)));
  return *t;
}

namespace {

// Members at their default value are left out, so the zero entry is written as {}. These bytes go
// into snapshots, whose ID is their SHA-256: changing the key order or an omission rule would
// change the IDs of equal content.
void writeEntry(json::Writer& w, const Entry& e) {
  w.BeginObject();
  if (!e.Hash.empty()) w.Key("hash"), w.String(e.Hash);
  if (e.Size != 0) w.Key("size"), w.Int(e.Size);
  if (e.Modified != 0) w.Key("modified"), w.Int(e.Modified);
  if (e.Directory) w.Key("directory"), w.Bool(true);
  if (e.Deleted) w.Key("deleted"), w.Bool(true);
  if (!e.Chunks.empty()) w.Key("chunks"), w.String(e.Chunks);
  w.EndObject();
}

void writeTable(json::Writer& w, const Table& t) {
  w.BeginObject();
  // Table is a std::map, so paths come out in ascending byte order however the table was filled.
  // The repeatable bytes of a snapshot depend on that.
  for (const auto& [path, e] : t) {
    w.Key(path);
    writeEntry(w, e);
  }
  w.EndObject();
}

std::string finish(json::Writer& w) {
  auto out = w.Finish();
  // Every value written here is a string, an integer or a boolean: nothing can fail.
  if (!out) vexo::base::fatal("syncfolder: " + out.error().Message());
  return std::move(*out);
}

Result<json::Value> parseMetadata(std::string_view bytes) {
  // Text of exactly 16 MiB is still accepted. Testing the size first gives this message rather
  // than the parser's own.
  if (static_cast<int64_t>(bytes.size()) > kMaxMetadataBytes) {
    return Fail(NewError("sync metadata larger than 16 MiB"));
  }
  return json::Parse(bytes, {.maxBytes = static_cast<size_t>(kMaxMetadataBytes), .maxDepth = 16});
}

std::function<Result<void>(json::Value&)> intoTime(SyncTime& t) {
  // The returned function holds a reference to the caller's variable, so it must run while that
  // variable lives. The readers below use it within a single ReadObject call.
  return [&t](json::Value& v) -> Result<void> {
    auto s = TRY(v.String());
    t = TRY(ParseTime(s));
    return {};
  };
}

Result<void> readEntry(json::Value& v, Entry& e) {
  return json::ReadObject(v, {{"hash", json::Into(e.Hash)},
                              {"size", json::Into(e.Size)},
                              {"modified", json::Into(e.Modified)},
                              {"directory", json::Into(e.Directory)},
                              {"deleted", json::Into(e.Deleted)},
                              {"chunks", json::Into(e.Chunks)}});
}

// A table; a repeated path is refused, since which of the two counts would be a guess.
std::function<Result<void>(json::Value&)> intoTable(std::optional<Table>& t) {
  return [&t](json::Value& v) -> Result<void> {
    if (!v.IsObject()) return Fail(json::TypeError(json::KindName(v.Type()), "object", "files"));
    // The table is built aside and assigned at the end, so a failure leaves t untouched. Since t
    // is optional, a missing "files" member stays distinct from an empty object.
    Table out;
    for (json::Member& m : v.Members()) {
      Entry e;
      if (auto r = readEntry(m.value, e); !r) return Fail(vexo::base::Wrap(r.error(), "files[{}]", vexo::base::Quote(m.key)));
      // emplace does not overwrite an existing key; false as its second value means the path was
      // already read.
      if (!out.emplace(m.key, std::move(e)).second) {
        return Fail(NewError("repeated path " + vexo::base::Quote(m.key)));
      }
    }
    t = std::move(out);
    return {};
  };
}

}  // namespace

std::string EncodeSnapshot(const Snapshot& s) {
  json::Writer w;
  w.BeginObject();
  w.Key("version"), w.Int(s.Version);
  w.Key("folder"), w.String(s.Folder);
  // Parent and Name are left out when empty, while the other members are written regardless. ID is
  // not written, as it is the digest of the finished bytes.
  if (!s.Parent.empty()) w.Key("parent"), w.String(s.Parent);
  w.Key("created"), w.String(FormatTime(s.Created));
  w.Key("device"), w.String(s.Device);
  if (!s.Name.empty()) w.Key("name"), w.String(s.Name);
  w.Key("reason"), w.String(s.Reason);
  w.Key("files");
  writeTable(w, s.Files);
  w.EndObject();
  return finish(w);
}

std::string EncodeIndex(const Manifest& m) {
  json::Writer w;
  w.BeginObject();
  // Writes the current format version, whatever m.Version holds. Head is written even when empty,
  // unlike in the local state file.
  w.Key("version"), w.Int(kManifestVersion);
  w.Key("id"), w.String(m.ID);
  w.Key("head"), w.String(m.Head);
  w.EndObject();
  return finish(w);
}

Result<Manifest> ReadIndex(std::string_view bytes) {
  json::Value v = TRY(parseMetadata(bytes));
  Manifest m;
  // A missing "version" leaves the 0 that Manifest starts with, which validate then refuses.
  TRY(json::ReadObject(v, {{"version", json::Into(m.Version)},
                           {"id", json::Into(m.ID)},
                           {"files", intoTable(m.Files)},
                           {"head", json::Into(m.Head)}}));
  return m;
}

Result<Snapshot> ReadSnapshot(std::string_view bytes) {
  json::Value v = TRY(parseMetadata(bytes));
  Snapshot s;
  // A new Snapshot starts with the current version. Clearing it first keeps an object without a
  // "version" member from passing as a current one.
  s.Version = 0;
  std::optional<Table> files;
  TRY(json::ReadObject(v, {{"version", json::Into(s.Version)},
                           {"folder", json::Into(s.Folder)},
                           {"parent", json::Into(s.Parent)},
                           {"created", intoTime(s.Created)},
                           {"device", json::Into(s.Device)},
                           {"name", json::Into(s.Name)},
                           {"reason", json::Into(s.Reason)},
                           {"files", intoTable(files)}}));
  // Here a missing table and an empty one give the same result, since Snapshot::Files is not
  // optional.
  if (files) s.Files = std::move(*files);
  return s;
}

Result<diskState> ReadDiskState(std::string_view bytes) {
  json::Value v = TRY(parseMetadata(bytes));
  diskState d;
  std::optional<Table> files;
  TRY(json::ReadObject(v, {{"identity", json::Into(d.Identity)},
                           {"id", json::Into(d.ID)},
                           {"files", intoTable(files)},
                           {"head", json::Into(d.Head)}}));
  // As in ReadSnapshot, a state without "files" reads as an empty table.
  if (files) d.Files = std::move(*files);
  return d;
}

Result<pendingPublication> ReadPending(std::string_view bytes) {
  json::Value v = TRY(parseMetadata(bytes));
  pendingPublication p;
  TRY(json::ReadObject(v, {{"key", json::Into(p.Key)}, {"created", intoTime(p.Created)}}));
  return p;
}

// =============================================================================================
// Local metadata writes

namespace {

Result<> writeAtomic(const std::string& path, std::string text) {
  auto& fs = vexo::base::Files();
  std::string dir = ".";
  if (size_t slash = path.find_last_of("/\\"); slash != std::string::npos) dir = path.substr(0, slash);
  TRY(vexo::base::MkdirAll(dir, 0700));
  std::string tmp;
  vexo::base::FileSystem::Handle h{};
  for (int attempt = 0;; ++attempt) {
    // The temporary file sits in the target's own folder so that the rename stays within one file
    // system, where it can replace the target in one step.
    tmp = vexo::base::JoinPath(dir, ".vellumor-state-" + std::to_string(vexo::base::RandomUint64()));
    auto r = fs.CreateExclusive(tmp, 0600);
    if (r) {
      h = *r;
      break;
    }
    // Only a name clash is worth another try with a new random number. Attempts run from 0 to 8,
    // so the ninth clash is returned as the error.
    if (!vexo::base::Is(r.error(), vexo::base::ErrExist) || attempt == 8) return Fail(r.error());
  }
  bool open = true, renamed = false;
  // Runs on each way out from here on. It closes the handle before removing the file, because
  // Windows may refuse to delete a file that is open.
  vexo::base::ScopeExit cleanup([&] {
    if (open) (void)fs.Close(h);
    if (!renamed) (void)fs.Remove(tmp);
  });
  TRY(vexo::base::Chmod(tmp, 0600));
  text += '\n';
  TRY(fs.Write(h, text));
  // Flushed before the rename, so that after a crash the final name does not point to content that
  // never reached the disk.
  TRY(fs.Sync(h));
  // Cleared before the call, so that a failing Close is not followed by a second one on the same
  // handle in the cleanup.
  open = false;
  TRY(fs.Close(h));
  TRY(fs.Rename(tmp, path));
  // Set after the rename has succeeded; until then the cleanup still removes the temporary file.
  renamed = true;
  return {};
}

// For local files that people may open. Snapshots and the index use the plain compact writer,
// since their bytes are canonical.
json::Writer indented() { return json::Writer({.indent = "  "}); }

}  // namespace

Result<> atomicJSON(const std::string& path, const diskState& s) {
  json::Writer w = indented();
  w.BeginObject();
  w.Key("identity"), w.String(s.Identity);
  w.Key("id"), w.String(s.ID);
  w.Key("files");
  writeTable(w, s.Files);
  // Left out when empty; ReadDiskState then keeps the empty default, so the state survives a round
  // trip.
  if (!s.Head.empty()) w.Key("head"), w.String(s.Head);
  w.EndObject();
  return writeAtomic(path, finish(w));
}

Result<> atomicJSON(const std::string& path, const pendingPublication& p) {
  json::Writer w = indented();
  w.BeginObject();
  w.Key("key"), w.String(p.Key);
  w.Key("created"), w.String(FormatTime(p.Created));
  w.EndObject();
  // The JSON text is complete before writeAtomic touches the disk. ReadPending reads back the same
  // two members.
  return writeAtomic(path, finish(w));
}

}  // namespace plenith::syncfolder
