/*
 * Hashes with SHA-256 and HMAC-SHA-256 and checks Ed25519 signatures, all through libgcrypt. The
 * library is started before it is used: hash handles get this from openHash, while Sum256 and
 * Ed25519Verify call initGcrypt themselves. A failure to start the library, open a handle or set a
 * key ends in base::fatal, whereas a signature that can't be checked is simply refused.
 * Ed25519Verify compares encodings with the constant tables before libgcrypt sees them, so those
 * tables decide part of what is accepted.
 */
#include "vexo/internal/digest/digest.h"

#include <gcrypt.h>

#include <cstring>

namespace vexo::digest {

namespace {

void initGcrypt() {
  // The static initializer runs once even when several threads arrive together. The version check
  // has to come before the other libgcrypt calls, and secure memory has to be turned off before
  // the setup is declared finished. If the process has already finished the setup elsewhere, its
  // settings are left alone.
  static const bool ready = [] {
    if (gcry_check_version(nullptr) == nullptr) base::fatal("digest: libgcrypt failed to start");
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  (void)ready;
}

gcry_md_hd_t openHash(unsigned flags) {
  initGcrypt();
  gcry_md_hd_t h = nullptr;
  if (gcry_md_open(&h, GCRY_MD_SHA256, flags) != 0) base::fatal("digest: cannot open SHA-256");
  return h;
}

Digest256 readHash(gcry_md_hd_t h) {
  Digest256 out;
  // gcry_md_read finalizes the hash and returns a pointer into the handle's own buffer, so the
  // bytes are copied out before a caller closes the handle.
  std::memcpy(out.data(), gcry_md_read(h, GCRY_MD_SHA256), out.size());
  return out;
}

// Little-endian encodings compared as numbers.
bool lessLE(std::span<const uint8_t, 32> a, const std::array<uint8_t, 32>& b) {
  // Byte 31 is the most significant, so the first difference from the top decides. Equal values
  // give false, which puts S = L and y = p out of range.
  for (int i = 31; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493.
constexpr std::array<uint8_t, 32> kOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// The field prime p = 2^255 - 19.
constexpr std::array<uint8_t, 32> kPrime = {
    0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};

// The y coordinates of the eight points of small order (0, 1, p-1 and the two of order 8; each
// y stands for two points) and the non-canonical p and p+1, which decode to 0 and 1. The sign
// bit is not part of the comparison.
constexpr std::array<std::array<uint8_t, 32>, 7> kSmallOrder = {{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

bool smallOrder(std::span<const uint8_t, 32> point) {
  for (const auto& bad : kSmallOrder) {
    // The top bit of the last byte is the sign of x, so it is masked off and each entry matches
    // both signs: a last byte of 0x85 compares as 0x05.
    if (std::memcmp(point.data(), bad.data(), 31) == 0 && (point[31] & 0x7f) == bad[31]) return true;
  }
  return false;
}

bool canonicalPoint(std::span<const uint8_t, 32> point) {
  std::array<uint8_t, 32> y;
  std::memcpy(y.data(), point.data(), 32);
  // With the sign bit left in, the last byte would be at least 0x80, above the 0x7f of p, and half
  // of the proper keys would be refused.
  y[31] &= 0x7f;
  return lessLE(y, kPrime);
}

// Frees its expression on each way out of Ed25519Verify. After a failed build some of the three
// are still null, which gcry_sexp_release accepts.
struct Sexp {
  gcry_sexp_t s = nullptr;
  ~Sexp() { gcry_sexp_release(s); }
};

}  // namespace

struct SHA256::State {
  gcry_md_hd_t h = nullptr;
  ~State() { gcry_md_close(h); }
};

SHA256::SHA256() : s_(std::make_unique<State>()) { s_->h = openHash(0); }
// Defined here because unique_ptr needs the complete State to delete it. A moved-from SHA256 has a
// null s_ and may only be assigned to or destroyed.
SHA256::~SHA256() = default;
SHA256::SHA256(SHA256&&) noexcept = default;
SHA256& SHA256::operator=(SHA256&&) noexcept = default;

void SHA256::Write(std::span<const std::byte> data) { gcry_md_write(s_->h, data.data(), data.size()); }
void SHA256::Write(std::string_view data) { gcry_md_write(s_->h, data.data(), data.size()); }

Digest256 SHA256::Sum() { return readHash(s_->h); }

Digest256 Sum256(std::string_view data) {
  initGcrypt();
  Digest256 out;
  gcry_md_hash_buffer(GCRY_MD_SHA256, out.data(), data.data(), data.size());
  return out;
}

std::string Hex(const Digest256& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Digest256 HMACSHA256(std::string_view key, std::string_view message) {
  gcry_md_hd_t h = openHash(GCRY_MD_FLAG_HMAC);
  // The HMAC flag makes this a keyed handle, so the key has to be in place before the first write.
  if (gcry_md_setkey(h, key.data(), key.size()) != 0) base::fatal("digest: cannot set an HMAC key");
  gcry_md_write(h, message.data(), message.size());
  Digest256 out = readHash(h);
  gcry_md_close(h);
  return out;
}

bool Ed25519Verify(std::span<const uint8_t, kEd25519PublicKeySize> publicKey,
                   std::span<const uint8_t> message,
                   std::span<const uint8_t, kEd25519SignatureSize> signature) {
  auto r = signature.first<32>();
  auto s = signature.last<32>();
  if (!lessLE(s, kOrder)) return false;
  if (smallOrder(r)) return false;
  if (!canonicalPoint(publicKey) || smallOrder(publicKey)) return false;

  // The length goes to libgcrypt as an int, and this bound keeps the cast below exact.
  if (message.size() > (size_t{1} << 30)) return false;

  initGcrypt();
  Sexp key, sig, data;
  if (gcry_sexp_build(&key.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      32, publicKey.data()) != 0 ||
      gcry_sexp_build(&sig.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, r.data(), 32,
                      s.data()) != 0 ||
      gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0) {
    return false;
  }
  return gcry_pk_verify(sig.s, data.s, key.s) == 0;
}

}  // namespace vexo::digest
