// Digests and signatures for downloads and stores: SHA-256, HMAC-SHA-256 and Ed25519
// verification, one code path on both builds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::digest {

using Digest256 = std::array<uint8_t, 32>;

inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;

// An incremental SHA-256: Write any number of times, then Sum once.
class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(SHA256&&) noexcept;
  SHA256& operator=(SHA256&&) noexcept;

  void Write(std::span<const std::byte> data);
  void Write(std::string_view data);
  // The digest of everything written; the hash takes no more writes afterwards.
  Digest256 Sum();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

Digest256 Sum256(std::string_view data);

// 64 lower-case hexadecimal digits.
std::string Hex(const Digest256& d);

Digest256 HMACSHA256(std::string_view key, std::string_view message);

// Whether signature is a valid pure Ed25519 signature (no pre-hashing, no context) of message
// under publicKey. Strict: a scalar S at or above the group order, a public key that is not a
// canonical encoding, and a public key or R of small order are refused before any arithmetic,
// so that one signature has one answer whatever library checks it.
bool Ed25519Verify(std::span<const uint8_t, kEd25519PublicKeySize> publicKey,
                   std::span<const uint8_t> message,
                   std::span<const uint8_t, kEd25519SignatureSize> signature);

}  // namespace vexo::digest
