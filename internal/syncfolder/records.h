// The sync folder records every part of the sync store and engine shares: where a folder lives
// remotely, the table of its paths, snapshots and the folder index with their exact JSON forms,
// the rules that decide which names and hashes are acceptable, and the one writer of local
// metadata. The settings pages copy these records; the engine never includes the settings.
//
// Decisions fixed for the whole package:
// - Cancellation is a std::stop_token; an ended token makes a call fail with ErrCancelled.
// - Canonical JSON (snapshots, the index, file manifests) is compact, keys in the written order,
//   strings escaped by the base JSON writer's one rule: " and \ with a backslash, control
//   characters as \b \f \n \r \t or \u00XX, U+2028 and U+2029 as \u2028 and \u2029, everything
//   else as its UTF-8 bytes. validPath refuses invalid UTF-8, so no path is altered on the way.
// - The FastCDC gear table (chunker.h) is generated once by tools/gen-gear-table.py; it belongs
//   to the algorithm name "fastcdc-64k-256k-1m-v1" and never changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/cancel.h"
#include "vexo/base/error.h"

namespace plenith::syncfolder {

using SyncTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The end of a std::stop_token, as every package reports it.
inline const vexo::base::Error& ErrCancelled = vexo::base::ErrCanceled;

// No metadata object (index, snapshot, file manifest) may be larger.
inline constexpr int64_t kMaxMetadataBytes = int64_t{16} << 20;

// The metadata folder, remotely under the store's root and locally inside a sync folder.
inline constexpr std::string_view kMetaDir = ".vellumor";
inline constexpr std::string_view kIndexKey = ".vellumor/index.json";
inline constexpr std::string_view kSnapshotsPrefix = ".vellumor/snapshots/";
inline constexpr std::string_view kManifestsPrefix = ".vellumor/manifests/";
inline constexpr std::string_view kChunksPrefix = ".vellumor/chunks/";

// ---------------------------------------------------------------------------------------------
// Connections and credentials

// Where one folder's metadata and chunks live: for S3 "scheme://host[:port]", the signing
// region, the bucket and a key prefix (slashes at either end carry no meaning); for iCloud
// "cloudkit://container", the environment and the account, no prefix.
struct Connection {
  std::string Endpoint;
  std::string Region;
  std::string Bucket;
  std::string Prefix;

  // Whether the connection is usable for S3; the first failure in the order of the checks.
  vexo::base::Result<> Validate() const;
  // The endpoint with the bucket and the prefix as its path; the endpoint text as it stands
  // when it does not parse.
  std::string URL() const;
};

// The remote location a base state belongs to: the host in lower case, region (S3) and slashes
// around the prefix take no part.
std::string identity(const Connection& c);

// Keys of an S3 connection; the token is optional. User data: never logged nor stored outside
// the host's secret store.
struct Credentials {
  std::string AccessKey;
  std::string SecretKey;
  std::string Token;
};

// Overwrites the keys' bytes before letting them go, so the secret leaves no copy behind.
void Wipe(Credentials& k);

// The example the endpoint messages show: an HTTPS address whose path is the bucket.
inline constexpr std::string_view kExampleEndpoint = "https://s3.us-west-2.amazonaws.com/my-bucket";
// The same without the bucket, for the connection's own endpoint.
inline constexpr std::string_view kExampleServiceEndpoint = "https://s3.us-west-2.amazonaws.com";

// Splits an endpoint text as a user types it ("https://host/bucket/prefix") into a connection
// and validates it.
vexo::base::Result<Connection> ParseEndpoint(std::string_view text);

// An endpoint's scheme://host[/path] apart (the scheme lower-cased, the path decoded); none
// for anything else, user information, a query or a fragment included.
struct EndpointParts {
  std::string scheme, host, hostname, path;
};
std::optional<EndpointParts> SplitEndpoint(std::string_view t);
// Whether a host name is this machine's, where plain HTTP is allowed.
bool LoopbackHost(std::string_view hostname);
// The region an "s3.<region>." label pair in a host name names (as written), or us-east-1.
std::string RegionFromHost(std::string_view hostname);

// ---------------------------------------------------------------------------------------------
// Tables, snapshots and the folder index

// One path of a table. Four kinds: a live file (Hash set), a folder (Directory and Modified),
// a deletion record (Deleted only) and the zero entry ("no entry").
struct Entry {
  std::string Hash;  // SHA-256 of the content, 64 lower-case hexadecimal digits
  int64_t Size = 0;
  int64_t Modified = 0;  // nanoseconds since 1970-01-01 UTC
  bool Directory = false;
  bool Deleted = false;
  std::string Chunks;  // digest of the file manifest; empty until uploaded
  friend bool operator==(const Entry&, const Entry&) = default;
};

using Table = std::map<std::string, Entry>;  // by slash-separated path, ascending bytes

bool present(const Entry& e);
// Equal content and kind; a deletion record is the same as no entry.
bool same(const Entry& a, const Entry& b);
bool storedSame(const Entry& a, const Entry& b);

// The folder index as read from the store. Files is absent in what this program writes; after
// reading, the engine puts the head snapshot's table there.
struct Manifest {
  int64_t Version = 0;
  std::string ID;
  std::optional<Table> Files;
  std::string Head;

  // Checks a table read from an index, a snapshot or a scan.
  vexo::base::Result<> validate(bool requireChunks) const;
};

inline constexpr int64_t kManifestVersion = 2;
inline constexpr int64_t kSnapshotVersion = 1;

// An immutable record of the whole folder at one publication. ID, the SHA-256 of the object's
// bytes, is never written into the object.
struct Snapshot {
  std::string ID;
  int64_t Version = kSnapshotVersion;
  std::string Folder;
  std::string Parent;
  SyncTime Created{};
  std::string Device;
  std::string Name;
  std::string Reason;  // "sync", "manual" or "restore"
  Table Files;
};

// One row of the history.
struct SnapshotInfo {
  std::string ID;
  std::string Parent;
  std::string Device;
  std::string Name;
  std::string Reason;
  SyncTime Created{};
  int64_t FileCount = 0;  // live files, folders not counted
};

// One page of a folder's history, newest first; Next is empty at its end.
struct SnapshotPage {
  std::vector<SnapshotInfo> Snapshots;
  std::string Next;
};

struct TransferStats {
  int64_t UploadedBytes = 0;
  int64_t DownloadedBytes = 0;
  int64_t UploadedChunks = 0;
  int64_t DownloadedChunks = 0;
  int64_t ReusedChunks = 0;
  friend bool operator==(const TransferStats&, const TransferStats&) = default;
};

// The outcome of one run or history operation.
struct Report {
  int64_t Uploaded = 0;
  int64_t Downloaded = 0;
  int64_t Conflicts = 0;  // conflict copies made
  int64_t Waiting = 0;    // remote changes refused for now because the file is open
  int64_t Skipped = 0;    // links and other entries that are neither files nor folders
  std::string Head;
  TransferStats Transfer;
};

// The base state of one sync folder (state.json).
struct diskState {
  std::string Identity;
  std::string ID;
  Table Files;
  std::string Head;
};

// An unfinished publication (pending-publication.json).
struct pendingPublication {
  std::string Key;
  SyncTime Created{};
};

// Canonical bytes: the same record always gives the same bytes.
std::string EncodeSnapshot(const Snapshot& s);
// The index object: exactly "version", "id" and "head".
std::string EncodeIndex(const Manifest& m);

// The inputs of one publication attempt; only its compact JSON's digest is kept.
struct publicationKey {
  std::string Identity;
  std::string Device;
  std::string Tag;  // the index ETag the publication is conditional on
  std::string Name;
  std::string Reason;
  Manifest Next;      // still carrying the old head
  Manifest Previous;  // as read from the store
};
std::string EncodePublicationKey(const publicationKey& k);
// Readers of remote bytes: fail on text over kMaxMetadataBytes, on bad JSON and on fields of
// the wrong type. Checking the tables is left to validate. ReadSnapshot does not set ID.
vexo::base::Result<Manifest> ReadIndex(std::string_view bytes);
vexo::base::Result<Snapshot> ReadSnapshot(std::string_view bytes);
vexo::base::Result<diskState> ReadDiskState(std::string_view bytes);
vexo::base::Result<pendingPublication> ReadPending(std::string_view bytes);

// RFC 3339 in UTC, up to nine fraction digits with trailing zeros dropped, ending in "Z".
std::string FormatTime(SyncTime t);
vexo::base::Result<SyncTime> ParseTime(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Names and hashes

// 64 hexadecimal digits, none upper-case.
bool validHash(std::string_view s);
// A clean relative slash path that every supported system can hold as a file name.
bool validPath(std::string_view p);
// Inside the metadata folder, or a name that is never synchronised.
bool ignored(std::string_view p);

// 32 lower-case hexadecimal digits from the secure random source; a failing source ends the
// program.
std::string newID();

// ---------------------------------------------------------------------------------------------
// Local metadata

// Writes indented JSON and one line feed through a fresh ".vellumor-state-" temporary file
// (permissions 600, flushed) renamed over path; folders are made with 700. The target is left
// as it was on any failure, and no temporary file stays behind.
vexo::base::Result<> atomicJSON(const std::string& path, const diskState& state);
vexo::base::Result<> atomicJSON(const std::string& path, const pendingPublication& pending);
// The same for JSON text another record encoded (the folder registry).
vexo::base::Result<> atomicText(const std::string& path, std::string json);

// ---------------------------------------------------------------------------------------------
// What the settings pages use of the folder manager

struct Folder {
  std::string ID;
  std::string Name;
  std::string Path;      // absolute
  std::string Provider;  // "s3", "cloudkit" or "local"
  bool Auto = false;     // off: paused
  bool Pending = false;
  syncfolder::Connection Connection;
};

struct Status {
  bool Running = false;
  std::string Message;  // progress, an English catalog key
  std::string Error;    // the last failure; empty when none
  SyncTime LastSync{};  // zero when never
  syncfolder::Report Report;
};

// The manager's texts that callers compare with.
inline const vexo::base::Error& ErrCredentialsMissing =
    vexo::base::NewSentinel("S3 credentials are not saved on this device");
inline const vexo::base::Error& ErrCanvasOpen =
    vexo::base::NewSentinel("close the open canvas to receive its remote changes");

// The S3 store of one connection, as the settings pages test it.
class S3 {
 public:
  virtual ~S3() = default;
  // Asks for the bucket, writes a probe, reads it back and checks that a second create-only
  // write of it is refused; the probe is deleted afterwards.
  virtual vexo::base::Result<> Test(const vexo::base::CancelScope& scope) = 0;
};

// The folder manager; every method takes the manager's own lock and may be called from any
// thread.
class Manager {
 public:
  virtual ~Manager() = default;
  // A fresh copy of the registered folders, in registry order.
  virtual std::vector<Folder> Folders() = 0;
  // The zero record for an ID without status.
  virtual syncfolder::Status Status(const std::string& id) = 0;
  virtual vexo::base::Result<Folder> AddS3(const std::string& name, const std::string& endpoint,
                                           const syncfolder::Credentials& keys) = 0;
  // The folder of the account, registered when it has none.
  virtual vexo::base::Result<Folder> AddCloudKit(const std::string& account) = 0;
  // Stores keys (when given) and the edited folder.
  virtual vexo::base::Result<> Save(const std::optional<syncfolder::Credentials>& keys,
                                    const Folder& folder) = 0;
  virtual vexo::base::Result<> Remove(const std::string& id) = 0;
  // Files a sync request; forced requests ignore the retry time.
  virtual void Request(const std::string& id, bool forced) = 0;
  // The stored keys; ErrCredentialsMissing when none are stored.
  virtual vexo::base::Result<syncfolder::Credentials> Credentials(const std::string& id) = 0;
  // From cursor (empty: the current head) toward older snapshots, up to pageSize.
  virtual vexo::base::Result<SnapshotPage> ListSnapshots(const vexo::base::CancelScope& scope,
                                                         const std::string& id,
                                                         const std::string& cursor,
                                                         int64_t pageSize) = 0;
  virtual vexo::base::Result<Snapshot> ReadSnapshot(const vexo::base::CancelScope& scope,
                                                    const std::string& id,
                                                    const std::string& snapshot) = 0;
  // A forced sync that publishes a snapshot with that name.
  virtual vexo::base::Result<syncfolder::Report> CreateSnapshot(
      const vexo::base::CancelScope& scope, const std::string& id, const std::string& name) = 0;
  // Syncs, then publishes the file's content from the snapshot as a new current snapshot.
  virtual vexo::base::Result<syncfolder::Report> RestoreFile(const vexo::base::CancelScope& scope,
                                                             const std::string& id,
                                                             const std::string& snapshot,
                                                             const std::string& path) = 0;
  // The S3 store of a connection, as the engine makes it (its own HTTP client and time-out).
  virtual vexo::base::Result<std::unique_ptr<S3>> NewS3(const syncfolder::Connection& connection,
                                                        const syncfolder::Credentials& keys) = 0;
};

}  // namespace plenith::syncfolder
