// The update feed's manifest, the one version order of the updater, and the release signature:
// pure Ed25519 over the SHA-256 digest of a downloaded file, with the application's key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/digest/digest.h"

namespace vexo::update {

// The most of a manifest that is read; a longer document is cut there and so fails to decode.
inline constexpr int64_t kMaxManifest = 1 << 20;

struct Delta {
  std::string From;  // "from": the installed version it starts from
  std::string URL;   // "url"
  int64_t Size = 0;  // "size"
  std::string Signature;  // "signature"
};

struct Archive {
  std::string Version;  // "version"
  std::string URL;      // "url"
  int64_t Size = 0;     // "size"
  std::string Signature;  // "signature"
};

struct Manifest {
  std::string Version;         // "version"
  std::string Notes;           // "notes", left out when empty
  std::string Date;            // "date" (RFC 3339), left out when empty
  std::string URL;             // "url": the full archive
  int64_t Size = 0;            // "size"
  std::string Signature;       // "signature"
  std::vector<update::Delta> Deltas;  // "deltas", left out when empty
  std::vector<Archive> Previous;      // "previous", left out when empty; kept, not used

  // The first delta whose from is exactly from, or null.
  const update::Delta* FindDelta(std::string_view from) const;
};

// One JSON object; member names match exactly, unknown members are ignored.
base::Result<Manifest> ReadManifest(std::string_view json);
std::string WriteManifest(const Manifest& m);

inline const base::Error& ErrInvalidKey = base::NewSentinel("invalid update public key");
inline const base::Error& ErrNotSigned = base::NewSentinel("the update is not signed with the app's key");

using PublicKey = std::array<uint8_t, digest::kEd25519PublicKeySize>;

// Standard padded Base64 of 32 bytes, white space around it allowed; else ErrInvalidKey.
base::Result<PublicKey> ParsePublicKey(std::string_view text);

// Whether signature (standard Base64) signs message under key; else ErrNotSigned.
base::Result<> Verify(const PublicKey& key, std::string_view message, std::string_view signature);

// Negative, 0 or positive as a is older than, equal to or newer than b: a leading "v" and
// build metadata after "+" are ignored, dotted fields compare as numbers where both are, and a
// pre-release after "-" is older than its release.
int Compare(std::string_view a, std::string_view b);

}  // namespace vexo::update
