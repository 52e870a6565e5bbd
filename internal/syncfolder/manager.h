// The folder manager: the registry of sync folders (sync-folders.json in the settings
// directory), each folder's status, the credentials in the host's secret store, and the one
// worker that runs requested syncs.
//
// Decisions:
// - The shell creates the manager (NewManager) for the settings and library hosts and closes
//   it at shutdown; the manager owns its one worker task, started by Start. No run ever happens
//   on the caller's thread except the history operations, which the pages call off the UI
//   thread.
// - Back-off: a failed run holds back unforced requests for 1 minute, doubling up to 10
//   minutes; a success or a forced request resets it. The retry is requested by a timer of the
//   injected clock, so tests advance time instead of sleeping.
// - Credentials are stored with their security token, so temporary keys keep working.
// - A damaged registry is never overwritten: it is renamed aside and NewManager reports it.
// - Members of the registry this version does not know are kept when it is saved.
// - Exists of a store answers whether an object is there (a missing one is false, not an
//   error); the engine asks it only to skip chunks that are stored already.
// - Remove refuses a folder while its sync or history operation runs; Close cancels a run at
//   its next read, transfer or commit.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "internal/syncfolder/engine.h"
#include "internal/syncfolder/records.h"
#include "internal/syncfolder/store.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/json.h"
#include "vexo/base/task.h"

namespace plenith::syncfolder {

inline constexpr std::string_view kRegistryFile = "sync-folders.json";
inline constexpr int64_t kRegistryVersion = 1;
inline constexpr std::chrono::minutes kFirstRetry{1};
inline constexpr std::chrono::minutes kLongestRetry{10};
inline constexpr std::string_view kICloudEndpoint = "cloudkit://iCloud.com.zuvantelo.plenith";
inline constexpr std::string_view kICloudEnvironment = "Development";

inline const vexo::base::Error& ErrICloudAccountChanged = vexo::base::NewSentinel(
    "the iCloud account changed; pause this folder and reconnect with its original account");

// Where S3 credentials live, by folder id; supplied by the host.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual vexo::base::Result<> Delete(const std::string& id) = 0;
  virtual vexo::base::Result<syncfolder::Credentials> Get(const std::string& id) = 0;
  virtual vexo::base::Result<> Set(const std::string& id, const syncfolder::Credentials& keys) = 0;
};

using StoreFactory =
    std::function<vexo::base::Result<std::shared_ptr<Store>>(const Connection&, const syncfolder::Credentials&)>;
using CloudStoreFactory = std::function<vexo::base::Result<std::shared_ptr<Store>>(std::stop_token, const Connection&)>;

struct ManagerOptions {
  std::string Dir;          // the settings directory
  std::string DefaultRoot;  // the library root
  std::shared_ptr<SecretStore> Secrets;  // may be null: no credentials can be kept
  std::function<void()> Notify;          // after a status changed; never called under the lock
  syncfolder::Apply Apply;
  StoreFactory NewStore;                 // unset: the S3 store over the HTTP client
  CloudStoreFactory NewCloudStore;       // unset: iCloud folders cannot sync
  vexo::base::Clock* Clock = nullptr;    // none: the system clock
};

class FolderManager;
vexo::base::Result<std::shared_ptr<FolderManager>> NewManager(ManagerOptions options);

class FolderManager final : public Manager, public std::enable_shared_from_this<FolderManager> {
 public:
  explicit FolderManager(ManagerOptions o);
  ~FolderManager() override;

  std::vector<Folder> Folders() override;
  syncfolder::Status Status(const std::string& id) override;
  vexo::base::Result<Folder> AddS3(const std::string& name, const std::string& endpoint,
                                   const syncfolder::Credentials& keys) override;
  vexo::base::Result<Folder> AddCloudKit(const std::string& account) override;
  vexo::base::Result<> Save(const std::optional<syncfolder::Credentials>& keys, const Folder& folder) override;
  vexo::base::Result<> Remove(const std::string& id) override;
  void Request(const std::string& id, bool forced) override;
  vexo::base::Result<syncfolder::Credentials> Credentials(const std::string& id) override;
  vexo::base::Result<SnapshotPage> ListSnapshots(const vexo::base::CancelScope& scope, const std::string& id,
                                                 const std::string& cursor, int64_t pageSize) override;
  vexo::base::Result<Snapshot> ReadSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                            const std::string& snapshot) override;
  vexo::base::Result<syncfolder::Report> CreateSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                                        const std::string& name) override;
  vexo::base::Result<syncfolder::Report> RestoreFile(const vexo::base::CancelScope& scope, const std::string& id,
                                                     const std::string& snapshot, const std::string& path) override;
  vexo::base::Result<std::unique_ptr<S3>> NewS3(const Connection& connection,
                                                const syncfolder::Credentials& keys) override;

  // Requests the syncs that are due: automatic folders and pending ones not running.
  void SyncAutomatic();
  // Starts the worker once.
  void Start();
  // Stops the worker, cancelling a run at its next read or transfer, and waits for it.
  void Close();
  std::string StateDir(const std::string& id) const;
  std::string Device();
  std::string Active();

  vexo::base::Result<> load();  // NewManager's: reads or creates the registry

 private:
  struct entry {
    Folder folder;
    std::vector<vexo::base::json::Member> extra;  // members this version does not know
  };
  struct retry {
    vexo::base::Clock::Time at{};
    vexo::base::Clock::Duration delay{};
    vexo::base::Timer timer;
  };

  vexo::base::Clock& clock() const { return o_.Clock ? *o_.Clock : vexo::base::SystemClock(); }
  std::string resolve(const std::string& p) const;
  std::string portable(const std::string& p) const;
  vexo::base::Result<> saveLocked();
  entry* find(const std::string& id);
  vexo::base::Result<std::shared_ptr<Store>> store(std::stop_token stop, const Folder& f);
  vexo::base::Result<std::unique_ptr<Engine>> newEngine(std::stop_token stop, const std::string& id);
  vexo::base::Result<> changeHistory(std::stop_token stop, const std::string& id,
                                     const std::function<vexo::base::Result<>(Engine&, Report&)>& op,
                                     Report& report);
  void work(std::stop_token stop);
  void runOne(std::stop_token stop, const std::string& id);
  void notify() const {
    if (o_.Notify) o_.Notify();
  }

  ManagerOptions o_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  int64_t version_ = kRegistryVersion;
  std::string device_, active_;
  std::vector<entry> folders_;
  std::vector<vexo::base::json::Member> extra_;
  std::map<std::string, syncfolder::Status> statuses_;
  std::map<std::string, std::unique_ptr<Engine>> engines_;
  // Folders waiting for a run, each with its place in line: the worker takes the one that has
  // waited longest, so that a folder requested again and again cannot keep the others waiting.
  std::map<std::string, uint64_t> requests_;
  uint64_t requested_ = 0;
  std::set<std::string> mutating_;
  std::map<std::string, retry> retries_;
  std::stop_source lifetime_;
  std::unique_ptr<vexo::base::TaskPool> worker_;
};

}  // namespace plenith::syncfolder
