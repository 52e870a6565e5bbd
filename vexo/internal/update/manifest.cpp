/*
 * Reads and writes the JSON manifest of a release, checks Ed25519 signatures and orders version
 * strings. ReadManifest walks the parsed object with small typed readers that each fill one field
 * and name the member in their error; WriteManifest produces the same member names. Keys and
 * signatures travel as base64 text and are checked for length before use. Compare splits a version
 * into its main and pre-release parts and hands both to compareFields.
 */
#include "vexo/internal/update/manifest.h"

#include "vexo/base/base64.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/strings.h"

#include <cstring>

namespace vexo::update {

using base::Fail;
using base::Result;
namespace json = base::json;

namespace {

// A member reader: exact names, the last of duplicates wins, null leaves the field alone.
template <typename Fn>
Result<> members(const json::Value& v, std::string_view what, Fn&& fn) {
  // A null in place of the object counts as absent and leaves every field as it was.
  if (v.IsNull()) return {};
  if (!v.IsObject()) return Fail(json::TypeError(json::KindName(v.Type()), "object", what));
  for (const json::Member& m : v.Members()) {
    if (m.value.IsNull()) continue;
    TRY(fn(m.key, m.value));
  }
  return {};
}

Result<> str(const json::Value& v, std::string_view key, std::string& out) {
  auto s = v.String();
  if (!s) return Fail(json::InField(s.error(), key));
  out = std::string(*s);
  return {};
}

Result<> i64(const json::Value& v, std::string_view key, int64_t& out) {
  auto n = v.Int64();
  if (!n) return Fail(json::InField(n.error(), key));
  out = *n;
  return {};
}

// Reads an array with one call of the given reader per element. A null element is not dropped: it
// yields a default item, so positions are kept.
template <typename T, typename Read>
Result<> list(const json::Value& v, std::string_view key, std::vector<T>& out, Read read) {
  if (!v.IsArray()) return Fail(json::TypeError(json::KindName(v.Type()), "array", key));
  // Needed for a repeated key: the later array replaces the earlier one instead of adding to it.
  out.clear();
  for (const json::Value& e : v.Elements()) {
    T item;
    if (!e.IsNull()) TRY(read(e, item));
    out.push_back(std::move(item));
  }
  return {};
}

Result<> readDelta(const json::Value& v, Delta& d) {
  return members(v, "deltas", [&](std::string_view k, const json::Value& x) -> Result<> {
    if (k == "from") return str(x, k, d.From);
    if (k == "url") return str(x, k, d.URL);
    if (k == "size") return i64(x, k, d.Size);
    if (k == "signature") return str(x, k, d.Signature);
    // Unknown members are ignored, so a manifest may gain new ones without breaking this reader.
    return {};
  });
}

Result<> readArchive(const json::Value& v, Archive& a) {
  return members(v, "previous", [&](std::string_view k, const json::Value& x) -> Result<> {
    if (k == "version") return str(x, k, a.Version);
    if (k == "url") return str(x, k, a.URL);
    if (k == "size") return i64(x, k, a.Size);
    if (k == "signature") return str(x, k, a.Signature);
    return {};
  });
}

// Decimal digits only; none beyond 64 bits.
std::optional<uint64_t> number(std::string_view s) {
  // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so
  // the loop cannot overflow. Longer fields count as text.
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// Reduces the result of a string comparison, whose size is unspecified, to -1, 0 or 1.
int sign(int v) { return (v > 0) - (v < 0); }

// Compares dot-separated fields from the left; each pass removes one field from both sides, so the
// loop ends. "1.10" against "1.9" finds equal first fields, then 10 > 9, and gives 1.
int compareFields(std::string_view x, std::string_view y) {
  for (;;) {
    if (x.empty() && y.empty()) return 0;
    size_t xd = x.find('.'), yd = y.find('.');
    std::string_view xf = x.substr(0, xd), yf = y.substr(0, yd);
    x = xd == std::string_view::npos ? std::string_view() : x.substr(xd + 1);
    y = yd == std::string_view::npos ? std::string_view() : y.substr(yd + 1);
    // A side that ran out gives empty fields; "1." still has a (empty) second field, which
    // only matters against a present one.
    if (xf == yf) {
      if (xd == std::string_view::npos && yd == std::string_view::npos) return 0;
      continue;
    }
    // The side that ran out of fields is the lower one, even against a zero: "1.0" sorts below
    // "1.0.0".
    if (xf.empty()) return -1;
    if (yf.empty()) return 1;
    auto xn = number(xf), yn = number(yf);
    if (xn && yn) {
      // Different text may still be the same number, as with "1" and "01"; then the next field
      // decides.
      if (*xn != *yn) return *xn < *yn ? -1 : 1;
      if (xd == std::string_view::npos && yd == std::string_view::npos) return 0;
      continue;
    }
    // A numeric field ranks below a textual one, so "1" comes before "beta"; two textual fields
    // are compared byte by byte.
    if (xn) return -1;
    if (yn) return 1;
    return sign(xf.compare(yf));
  }
}

}  // namespace

// Matches the exact text, not by Compare, and the first match wins. The pointer refers into
// Deltas, so it is valid only while the manifest lives and that list is unchanged. Null means
// there is no delta for this version.
const Delta* Manifest::FindDelta(std::string_view from) const {
  for (const Delta& d : Deltas) {
    if (d.From == from) return &d;
  }
  return nullptr;
}

// Checks types but not completeness: a missing member is no error, and the size's range is checked
// only by InstallUpdate.
Result<Manifest> ReadManifest(std::string_view text) {
  json::Value v = TRY(json::Parse(text));
  // The member reader accepts null, so without this test a document that is just null would pass
  // as a manifest.
  if (!v.IsObject()) return Fail(json::TypeError(json::KindName(v.Type()), "object"));
  Manifest m;
  TRY(members(v, "", [&](std::string_view k, const json::Value& x) -> Result<> {
    if (k == "version") return str(x, k, m.Version);
    if (k == "notes") return str(x, k, m.Notes);
    if (k == "date") return str(x, k, m.Date);
    if (k == "url") return str(x, k, m.URL);
    if (k == "size") return i64(x, k, m.Size);
    if (k == "signature") return str(x, k, m.Signature);
    if (k == "deltas") return list(x, k, m.Deltas, readDelta);
    if (k == "previous") return list(x, k, m.Previous, readArchive);
    return {};
  }));
  return m;
}

std::string WriteManifest(const Manifest& m) {
  std::vector<json::Member> out;
  auto add = [&](const char* key, json::Value v) { out.push_back({key, std::move(v)}); };
  // Passes the integer on as decimal text, so a large size is not rounded on its way through a
  // floating-point value.
  auto num = [](int64_t n) { return json::Value::Number(std::to_string(n)); };
  add("version", m.Version);
  // Empty optional members are left out, while version, url, size and signature are written even
  // when empty.
  if (!m.Notes.empty()) add("notes", m.Notes);
  if (!m.Date.empty()) add("date", m.Date);
  add("url", m.URL);
  add("size", num(m.Size));
  add("signature", m.Signature);
  if (!m.Deltas.empty()) {
    std::vector<json::Value> ds;
    for (const Delta& d : m.Deltas) {
      ds.emplace_back(std::vector<json::Member>{
          {"from", d.From}, {"url", d.URL}, {"size", num(d.Size)}, {"signature", d.Signature}});
    }
    add("deltas", std::move(ds));
  }
  if (!m.Previous.empty()) {
    std::vector<json::Value> ps;
    for (const Archive& a : m.Previous) {
      ps.emplace_back(std::vector<json::Member>{
          {"version", a.Version}, {"url", a.URL}, {"size", num(a.Size)}, {"signature", a.Signature}});
    }
    add("previous", std::move(ps));
  }
  return json::Marshal(json::Value(std::move(out))).value();
}

Result<PublicKey> ParsePublicKey(std::string_view text) {
  auto bytes = base::Base64Decode(base::TrimSpace(text));
  // Text that is not base64 and a key of the wrong length give the same error. The length must be
  // checked before the copy below, which takes its byte count from the key type.
  if (!bytes || bytes->size() != digest::kEd25519PublicKeySize) return Fail(ErrInvalidKey);
  PublicKey key;
  std::memcpy(key.data(), bytes->data(), key.size());
  return key;
}

// The message is whatever bytes were signed; for downloads that is the file's SHA-256 digest. A
// malformed signature and one that does not match both end in ErrNotSigned.
Result<> Verify(const PublicKey& key, std::string_view message, std::string_view signature) {
  auto sig = base::Base64Decode(signature);
  if (!sig || sig->size() != digest::kEd25519SignatureSize) return Fail(ErrNotSigned);
  std::span<const uint8_t> msg(reinterpret_cast<const uint8_t*>(message.data()), message.size());
  // The view has a fixed length of 64 bytes, so it may be built only after the length test above.
  std::span<const uint8_t, 64> s(reinterpret_cast<const uint8_t*>(sig->data()), 64);
  if (!digest::Ed25519Verify(key, msg, s)) return Fail(ErrNotSigned);
  return {};
}

int Compare(std::string_view a, std::string_view b) {
  auto split = [](std::string_view v) {
    if (v.starts_with("v")) v.remove_prefix(1);
    // The build suffix is cut before the dash is looked for, as it may contain one: "1.0+a-b"
    // becomes "1.0" with no pre-release part.
    if (size_t plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
    size_t dash = v.find('-');
    if (dash == std::string_view::npos) return std::pair(v, std::string_view());
    return std::pair(v.substr(0, dash), v.substr(dash + 1));
  };
  auto [am, al] = split(a);
  auto [bm, bl] = split(b);
  int r = compareFields(am, bm);
  if (r != 0 || al == bl) return r;
  // With equal main parts, a release ranks above its own pre-releases: "2.0" is newer than
  // "2.0-rc.1".
  if (al.empty()) return 1;
  if (bl.empty()) return -1;
  // Fields compare as numbers here too: "v2.0-beta.2" against "2.0-beta.10" gives -1, because 2 <
  // 10.
  return compareFields(al, bl);
}

}  // namespace vexo::update
