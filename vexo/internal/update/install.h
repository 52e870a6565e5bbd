// Installing a release beside the running program: a staging folder next to the program's
// folder receives the download (checked for its exact length and its signature while it
// streams to disk), the new program folder is built there from the full archive or a delta,
// and its top-level entries are swapped into the program's folder, the replaced ones kept
// aside until every move succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/base/stream.h"
#include "vexo/internal/update/feed.h"
#include "vexo/internal/update/manifest.h"

namespace vexo::update {

// The most a download may be.
inline constexpr int64_t kMaxDownload = int64_t{1} << 30;
// What an archive may unpack to, headers and padding included: this many times its own size
// (but kMinExtract for a small one, whose tar padding alone may pass that) and never more than
// kMaxExtract.
inline constexpr int64_t kExtractRatio = 8;
inline constexpr int64_t kMinExtract = int64_t{1} << 20;
inline constexpr int64_t kMaxExtract = int64_t{4} << 30;

// The file in a release archive that names its version: checked against the manifest before
// the swap, so that an unsigned manifest cannot present an older signed archive as new.
inline constexpr std::string_view kVersionFile = ".vexo-version";

// Progress of a download: bytes so far and the total.
using Progress = std::function<void(int64_t done, int64_t total)>;

struct InstallEnv {
  base::Clock* clock = nullptr;  // progress throttling; the system clock when null
  int64_t pid = 0;               // names the backups; this process's id when 0
  base::Sleeper sleep;           // the in-use retry's waits; real sleeps when empty
};

// Installs the manifest's release into target (the program's folder).
base::Result<> InstallUpdate(std::stop_token stop, const Getter& get, std::string_view key,
                             std::string_view running, const std::string& target, const Manifest& m,
                             const Progress& progress, const InstallEnv& env = {});

// Fetches url into dest: exactly size bytes whose SHA-256 signature verifies under key.
base::Result<> Download(std::stop_token stop, const Getter& get, std::string_view url, int64_t size,
                        std::string_view signature, const Progress& progress, const PublicKey& key,
                        const std::string& dest, base::Clock& clock);

// Unpacks a gzip-compressed tar into folder (created when missing), decompressing at most
// maxBytes (headers included).
base::Result<> ExtractArchive(base::Reader& stream, const std::string& folder, int64_t maxBytes);

// Moves every top-level entry of newFolder into target; the entries it replaces are renamed
// "." + name + ".old-" + pid and put back should a later move fail.
base::Result<> SwapFiles(const std::string& newFolder, const std::string& target, int64_t pid,
                         const base::Sleeper& sleep = {});

// Removes the backups of earlier updates in folder (".*.old-*"), each only while the entry it
// backs up exists: a backup whose entry is missing is the program itself after a failed rollback.
void CleanUpdateLeftovers(const std::string& folder);

inline const base::Error& ErrEmptyUpdate = base::NewSentinel("the update is empty");

// This process's id.
int64_t ProcessID();
// Starts a program with args (without the program itself) in dir, with no standard streams,
// and does not wait for it.
base::Result<> StartDetached(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir);
[[noreturn]] void ExitNow(int status);

}  // namespace vexo::update
