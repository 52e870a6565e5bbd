// What the Sync pages use of the sync folder manager and its S3 store: the records they copy,
// the Manager they drive (the sync engine implements it; every method takes the manager's own
// lock and may be called from any thread), and the endpoint rules they apply themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/cancel.h"
#include "vexo/base/error.h"

namespace plenith::settings {

using SyncTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Where an S3 folder lives: "scheme://host", the region, the bucket and a key prefix.
struct Connection {
  std::string Endpoint;
  std::string Region;
  std::string Bucket;
  std::string Prefix;

  // The endpoint with the bucket and the prefix as its path; the endpoint text as it stands
  // when it is no "scheme://host".
  std::string URL() const;
};

// Keys of an S3 connection; the token is optional.
struct Credentials {
  std::string AccessKey;
  std::string SecretKey;
  std::string Token;
};

// Overwrites the keys' bytes before letting them go, so the secret leaves no copy behind.
void Wipe(Credentials& k);

struct Folder {
  std::string ID;
  std::string Name;
  std::string Path;      // absolute
  std::string Provider;  // "s3", "cloudkit" or "local"
  bool Auto = false;     // off: paused
  bool Pending = false;
  settings::Connection Connection;
};

struct Report {
  int64_t Waiting = 0;    // files whose remote change waits because they are open
  int64_t Conflicts = 0;  // conflict copies made
};

struct Status {
  bool Running = false;
  std::string Message;  // progress, an English catalog key
  std::string Error;    // the last failure; empty when none
  SyncTime LastSync{};  // zero when never
  settings::Report Report;
};

struct SnapshotInfo {
  std::string ID;
  std::string Parent;
  std::string Device;
  std::string Name;
  std::string Reason;  // "manual" for snapshots made on request
  SyncTime Created{};
  int64_t FileCount = 0;
};

struct Entry {
  std::string Hash;  // empty: no content
  bool Directory = false;
  bool Deleted = false;
};

struct Snapshot {
  std::string ID;
  std::string Name;
  SyncTime Created{};
  std::map<std::string, Entry> Files;  // by slash-separated path
};

// One page of a folder's history, newest first; Next is empty at its start.
struct SnapshotPage {
  std::vector<SnapshotInfo> Snapshots;
  std::string Next;
};

// The manager's texts that callers compare with.
inline const vexo::base::Error& ErrCredentialsMissing =
    vexo::base::NewSentinel("S3 credentials are not saved on this device");
inline const vexo::base::Error& ErrCanvasOpen =
    vexo::base::NewSentinel("close the open canvas to receive its remote changes");

// The S3 store of one connection.
class S3 {
 public:
  virtual ~S3() = default;
  // Asks for the bucket, writes a probe, reads it back and checks that a second create-only
  // write of it is refused; the probe is deleted afterwards.
  virtual vexo::base::Result<> Test(const vexo::base::CancelScope& scope) = 0;
};

class Manager {
 public:
  virtual ~Manager() = default;
  // A fresh copy of the registered folders, in registry order.
  virtual std::vector<Folder> Folders() = 0;
  // The zero record for an ID without status.
  virtual settings::Status Status(const std::string& id) = 0;
  virtual vexo::base::Result<Folder> AddS3(const std::string& name, const std::string& endpoint,
                                           const settings::Credentials& keys) = 0;
  // The folder of the account, registered when it has none.
  virtual vexo::base::Result<Folder> AddCloudKit(const std::string& account) = 0;
  // Stores keys (when given) and the edited folder.
  virtual vexo::base::Result<> Save(const std::optional<settings::Credentials>& keys,
                                    const Folder& folder) = 0;
  virtual vexo::base::Result<> Remove(const std::string& id) = 0;
  // Files a sync request; forced requests ignore the retry time.
  virtual void Request(const std::string& id, bool forced) = 0;
  // The stored keys; ErrCredentialsMissing when none are stored.
  virtual vexo::base::Result<settings::Credentials> Credentials(const std::string& id) = 0;
  // From cursor (empty: the current head) toward older snapshots, up to pageSize.
  virtual vexo::base::Result<SnapshotPage> ListSnapshots(const vexo::base::CancelScope& scope,
                                                         const std::string& id,
                                                         const std::string& cursor,
                                                         int64_t pageSize) = 0;
  virtual vexo::base::Result<Snapshot> ReadSnapshot(const vexo::base::CancelScope& scope,
                                                    const std::string& id,
                                                    const std::string& snapshot) = 0;
  // A forced sync that publishes a snapshot with that name.
  virtual vexo::base::Result<settings::Report> CreateSnapshot(const vexo::base::CancelScope& scope,
                                                              const std::string& id,
                                                              const std::string& name) = 0;
  // Syncs, then publishes the file's content from the snapshot as a new current snapshot.
  virtual vexo::base::Result<settings::Report> RestoreFile(const vexo::base::CancelScope& scope,
                                                           const std::string& id,
                                                           const std::string& snapshot,
                                                           const std::string& path) = 0;
  // The S3 store of a connection, as the engine makes it (its own HTTP client and time-out).
  virtual vexo::base::Result<std::unique_ptr<S3>> NewS3(const settings::Connection& connection,
                                                        const settings::Credentials& keys) = 0;
};

// The example the endpoint's placeholder and its errors show: an HTTPS address whose path is
// the bucket.
inline constexpr std::string_view kExampleEndpoint = "https://s3.us-west-2.amazonaws.com/my-bucket";

// Splits an endpoint text ("https://host/bucket/prefix") into a connection and validates it.
vexo::base::Result<Connection> ParseEndpoint(std::string_view text);

}  // namespace plenith::settings
