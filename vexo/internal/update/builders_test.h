// Test-side writers of the updater's formats: raw DEFLATE, varints, binary patches, delta files
// and gzip-compressed ustar archives, so that each test states its input in a few lines.
#pragma once

#include <gcrypt.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/base64.h"
#include "vexo/base/deflate_test.h"
#include "vexo/internal/digest/digest.h"

namespace vexo::update::testing {

inline std::string deflateRaw(std::string_view text, int windowBits = -15) {
  return base::testing::Deflate(text, windowBits);
}

inline std::string gzip(std::string_view text) { return deflateRaw(text, 31); }

inline std::string uvarint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

inline std::string svarint(int64_t v) { return uvarint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }

struct Triple {
  uint64_t add, copy;
  int64_t seek;
};

// A binary patch: control triples, the add bytes (new minus old) and the copied bytes.
inline std::string patch(const std::vector<Triple>& triples, std::string_view diff, std::string_view extra) {
  std::string ctrl;
  for (const Triple& t : triples) ctrl += uvarint(t.add) + uvarint(t.copy) + svarint(t.seek);
  std::string c = deflateRaw(ctrl), d = deflateRaw(diff), e = deflateRaw(extra);
  return uvarint(triples.size()) + uvarint(c.size()) + uvarint(d.size()) + c + d + e;
}

struct Entry {
  std::string path;
  bool dir = false;
  std::string link;
  uint32_t mode = 0;
  std::string content;  // of the resulting file: gives size and sha256
  std::string from;
  std::string data;     // the data block
  bool noHash = false;
  std::string sha256;   // overrides the content's digest when set
};

inline std::string index(std::string_view from, std::string_view version, const std::vector<Entry>& entries) {
  namespace json = base::json;
  std::vector<json::Value> es;
  for (const Entry& e : entries) {
    std::vector<json::Member> m{{"path", e.path}};
    if (e.dir) m.push_back({"dir", true});
    if (!e.link.empty()) m.push_back({"link", e.link});
    if (e.mode) m.push_back({"mode", json::Value::Number(std::to_string(e.mode))});
    bool file = !e.dir && e.link.empty();
    if (file && !e.content.empty()) m.push_back({"size", json::Value::Number(std::to_string(e.content.size()))});
    if (file && !e.noHash) {
      m.push_back({"sha256", e.sha256.empty() ? digest::Hex(digest::Sum256(e.content)) : e.sha256});
    }
    if (!e.from.empty()) m.push_back({"from", e.from});
    if (!e.data.empty()) m.push_back({"data", json::Value::Number(std::to_string(e.data.size()))});
    es.emplace_back(std::move(m));
  }
  std::vector<json::Member> top{{"from", std::string(from)}, {"version", std::string(version)},
                                {"entries", json::Value(std::move(es))}};
  return json::Marshal(json::Value(std::move(top))).value();
}

// A delta file around an index text and the entries' data blocks.
inline std::string deltaFile(std::string_view indexText, const std::vector<Entry>& entries) {
  std::string packed = deflateRaw(indexText);
  std::string out = "vexo delta 1\n" + uvarint(packed.size()) + packed;
  for (const Entry& e : entries) out += e.data;
  return out;
}

// One ustar header block with a correct checksum.
inline std::string tarHeader(std::string_view name, char type, int64_t size, std::string_view link = {},
                             uint32_t mode = 0644) {
  std::string b(512, '\0');
  std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 100));
  std::snprintf(b.data() + 100, 8, "%07o", mode);
  std::snprintf(b.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  b[156] = type;
  if (!link.empty()) std::memcpy(b.data() + 157, link.data(), std::min<size_t>(link.size(), 100));
  std::memcpy(b.data() + 257, "ustar\0" "00", 8);
  std::memset(b.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  std::snprintf(b.data() + 148, 8, "%06o", sum);
  return b;
}

inline std::string tarData(std::string_view bytes) {
  std::string out(bytes);
  out.resize((out.size() + 511) / 512 * 512, '\0');
  return out;
}

// The release key of the tests: RFC 8032's first test key.
inline constexpr std::string_view kTestSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr std::string_view kTestPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

inline std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

inline std::string testKeyText() { return base::Base64Encode(unhex(kTestPublic)); }

// Base64 of the Ed25519 signature of message under seed (libgcrypt signs; the product only verifies).
inline std::string signMessage(std::string_view message, std::string_view seedHex = kTestSeed) {
  gcry_check_version(nullptr);
  std::string seed = unhex(seedHex);
  gcry_sexp_t key = nullptr, data = nullptr, sig = nullptr;
  gcry_sexp_build(&key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", 32, seed.data());
  gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                  static_cast<int>(message.size()), message.data());
  gcry_pk_sign(&sig, data, key);
  std::string out;
  for (const char* part : {"r", "s"}) {
    gcry_sexp_t t = gcry_sexp_find_token(sig, part, 0);
    size_t n = 0;
    const char* bytes = gcry_sexp_nth_data(t, 1, &n);
    out.append(bytes, n);
    gcry_sexp_release(t);
  }
  gcry_sexp_release(sig);
  gcry_sexp_release(data);
  gcry_sexp_release(key);
  return base::Base64Encode(out);
}

// A release file's signature: over the SHA-256 digest of its bytes.
inline std::string signFile(std::string_view bytes, std::string_view seedHex = kTestSeed) {
  auto d = digest::Sum256(bytes);
  return signMessage(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), seedHex);
}

}  // namespace vexo::update::testing
