/*
 * Drives the folder manager end to end against an in-memory store, with real settings and library
 * directories under one temporary top directory. Each device is a manager with its own
 * directories; devices of a fixture share the store and the fake clock, so what one uploads
 * another can download. Runs happen on the manager's worker, so a test starts it, requests a sync
 * and then waits on a condition variable that the Notify callback signals. Opening a second device
 * under an earlier name reuses that name's directories, which is how the tests cover reopening a
 * registry.
 */
#include "internal/syncfolder/manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <filesystem>

#include "vexo/base/file.h"

namespace plenith::syncfolder {
namespace {

namespace fs = std::filesystem;
using vexo::base::Result;

// Keeps the keys in a map that outlives a manager, so a reopened device can be given the same
// secrets. The mutex is there because the manager has a worker beside the callers' threads.
class memorySecrets final : public SecretStore {
 public:
  Result<> Delete(const std::string& id) override {
    std::lock_guard lock(mu);
    // Erasing an id that has no keys is a success too, so deleting twice does no harm.
    keys.erase(id);
    return {};
  }
  Result<Credentials> Get(const std::string& id) override {
    std::lock_guard lock(mu);
    auto it = keys.find(id);
    // A missing id is reported as the sentinel the tests compare with, not as empty credentials.
    if (it == keys.end()) return vexo::base::Fail(ErrCredentialsMissing);
    return it->second;
  }
  Result<> Set(const std::string& id, const Credentials& k) override {
    std::lock_guard lock(mu);
    keys[id] = k;
    return {};
  }
  std::mutex mu;
  std::map<std::string, Credentials> keys;
};

// One device: a settings directory and a library against the shared store.
struct deviceManager {
  std::string dir, library;
  std::shared_ptr<memorySecrets> secrets = std::make_shared<memorySecrets>();
  std::shared_ptr<FolderManager> m;
  // Guards notified and is the mutex cv waits with. The manager has its own lock, which settle
  // takes through Status while holding this one.
  std::mutex mu;
  std::condition_variable cv;
  int notified = 0;

  // Both store factories ignore the connection and return the store passed in, so folders with
  // different endpoints still land in the same memory. On failure m stays null, which TearDown
  // checks. The Notify lambda keeps this pointer, so the deviceManager must stay at its address
  // until the manager is closed.
  Result<> open(const std::string& top, std::shared_ptr<Store> store, vexo::base::Clock* clock) {
    dir = top + "/settings";
    library = top + "/library";
    (void)vexo::base::MkdirAll(library);
    auto made = NewManager({.Dir = dir,
                            .DefaultRoot = library,
                            .Secrets = secrets,
                            .Notify =
                                [this] {
                                  // Taking mu here closes the gap between settle's check of the
                                  // status and its sleep, so a wake-up cannot get lost. It also
                                  // means Notify must come without the manager's lock held: settle
                                  // locks mu first and the manager second, and the reverse order
                                  // could deadlock.
                                  std::lock_guard lock(mu);
                                  ++notified;
                                  cv.notify_all();
                                },
                            .NewStore = [store](const Connection&, const Credentials&) { return Result<std::shared_ptr<Store>>(store); },
                            .NewCloudStore = [store](std::stop_token, const Connection&) { return Result<std::shared_ptr<Store>>(store); },
                            .Clock = clock});
    if (!made) return vexo::base::Fail(made.error());
    m = *made;
    return {};
  }
  // Waits until the folder's status is not running after a notification.
  syncfolder::Status settle(const std::string& id) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] {
      auto s = m->Status(id);
      // Not running is not enough, since a folder whose request is still queued is not running
      // either; a finished run shows as a sync time or an error. Both outlast the run, so this
      // suits the first run of a folder: later calls can return at once on the old result.
      return !s.Running && (s.LastSync != SyncTime{} || !s.Error.empty());
    });
    return m->Status(id);
  }
};

class Manage : public ::testing::Test {
 protected:
  void SetUp() override {
    top = *vexo::base::MkdirTemp("", "manager");
    store = std::make_shared<MemoryStore>();
  }
  void TearDown() override {
    // Managers are closed before the directory goes, so no worker is still reading or writing
    // below top. Some tests have closed theirs already, so Close has to accept a second call.
    for (auto& d : devices) {
      if (d->m) d->m->Close();
    }
    (void)vexo::base::RemoveAll(top);
  }
  deviceManager& device(const std::string& name, std::shared_ptr<memorySecrets> secrets = nullptr) {
    // Held by pointer because tests keep references to earlier devices while more are added;
    // growth of the vector moves the pointers, not the devices or the mutexes in them.
    devices.push_back(std::make_unique<deviceManager>());
    // Passing an earlier device's secrets lets a reopened registry find the keys of its folders.
    if (secrets) devices.back()->secrets = secrets;
    auto r = devices.back()->open(top + "/" + name, store, &clock);
    EXPECT_TRUE(r) << r.error().Message();
    return *devices.back();
  }
  std::string top;
  std::shared_ptr<MemoryStore> store;
  vexo::base::FakeClock clock;
  std::vector<std::unique_ptr<deviceManager>> devices;
};

const Credentials kTempKeys{"AKID", "SECRET", "TOKEN"};

TEST_F(Manage, AddingS3Folders) {
  deviceManager& d = device("one");
  ASSERT_EQ(d.m->Folders().size(), 1u);  // the library itself, not synchronised
  EXPECT_EQ(d.m->Folders()[0].Provider, "local");
  ASSERT_TRUE(vexo::base::MkdirAll(d.library + "/Notes"));
  ASSERT_TRUE(vexo::base::MkdirAll(d.library + "/Notes 2"));
  // The name is trimmed first. "Notes" and "Notes 2" exist on disk though no sync folder uses
  // them, so the first free name is "Notes 3"; the region is taken from the host name.
  auto f = d.m->AddS3(" Notes ", "https://s3.eu-west-1.example.com/bucket/team/", kTempKeys);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Name, "Notes 3");
  EXPECT_EQ(f->Connection.Region, "eu-west-1");
  EXPECT_TRUE(fs::is_directory(d.library + "/Notes 3"));
  EXPECT_EQ(d.secrets->keys.at(f->ID).Token, "TOKEN");  // temporary keys keep their token
  // A doubled slash and a missing trailing slash do not make another endpoint: this is the same
  // bucket and prefix as above, so it is refused despite the new name.
  auto again = d.m->AddS3("Other", "https://s3.eu-west-1.example.com/bucket//team", kTempKeys);
  EXPECT_EQ(again.error().Message(), "this S3 endpoint has already been added");
  // With no name given, the folder is called after the bucket.
  auto byBucket = d.m->AddS3("", "https://s3.example.com/other-bucket", kTempKeys);
  ASSERT_TRUE(byBucket);
  EXPECT_EQ(byBucket->Name, "other-bucket");
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
  // end after "a", which is a valid name.
  for (std::string bad : std::vector<std::string>{".hidden", "a/b", "a\\b", std::string("a\0b", 3), "..", "."}) {
    EXPECT_EQ(d.m->AddS3(bad, "https://s3.example.com/b3", kTempKeys).error().Message(),
              "enter a folder name without path separators")
        << bad;
  }
  EXPECT_TRUE(vexo::base::Is(d.m->AddS3("x", "https://s3.example.com/b4", {"", "s", ""}).error(), ErrCredentialsMissing));

  // The registry as written: portable paths, and members of a later version kept.
  std::string path = d.dir + "/sync-folders.json";
  std::string text = *vexo::base::ReadFile(path);
  EXPECT_NE(text.find("\"path\": \"$library/Notes 3\""), std::string::npos) << text;
  // Goes right after the first brace, so it becomes a member of the registry itself; the next
  // insertion lands inside the object of "Notes 3". Together they cover unknown members at both
  // levels.
  text.insert(text.find('{') + 1, "\"future\": [1, 2],");
  text.insert(text.find("\"name\": \"Notes 3\""), "\"color\": \"blue\", ");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(path, text));
  d.m->Close();
  deviceManager& reopened = device("one", d.secrets);
  // The library, "Notes 3" and "other-bucket": none of the refused calls above left an entry
  // behind.
  ASSERT_EQ(reopened.m->Folders().size(), 3u);
  EXPECT_EQ(fs::path(reopened.m->Folders()[1].Path).generic_string(), fs::path(d.library + "/Notes 3").generic_string());
  // Saving an edited folder forces the registry to be rewritten, which is when unknown members
  // could get lost. No keys are passed, as only the name changes.
  Folder edited = reopened.m->Folders()[1];
  edited.Name = "Renamed";
  auto saved = reopened.m->Save(std::nullopt, edited);
  ASSERT_TRUE(saved) << saved.error().Message();
  text = *vexo::base::ReadFile(path);
  EXPECT_NE(text.find("\"future\""), std::string::npos);
  EXPECT_NE(text.find("\"color\": \"blue\""), std::string::npos);
  EXPECT_NE(text.find("Renamed"), std::string::npos);

  // Removing keeps the files and deletes the credentials.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(d.library + "/Notes 3/kept.txt", "kept"));
  ASSERT_TRUE(reopened.m->Remove(edited.ID));
  EXPECT_TRUE(fs::exists(d.library + "/Notes 3/kept.txt"));
  EXPECT_FALSE(reopened.secrets->keys.contains(edited.ID));
  // Entry 0 is the local library, which is listed with the sync folders but cannot be removed.
  EXPECT_EQ(reopened.m->Remove(reopened.m->Folders()[0].ID).error().Message(), "only sync folders can be removed from Sync");
}

TEST_F(Manage, ADamagedRegistryIsKeptAside) {
  std::string dir = top + "/bad/settings";
  ASSERT_TRUE(vexo::base::MkdirAll(dir));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(dir + "/sync-folders.json", "{\"version\": 1, \"folders\": [tru"));
  // Opened directly rather than through device(), which expects opening to succeed.
  deviceManager d;
  auto r = d.open(top + "/bad", store, &clock);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("sync-folders.json is damaged"), std::string::npos);
  // The damaged bytes survive unchanged under the new name, and the old name is free again.
  EXPECT_EQ(*vexo::base::ReadFile(dir + "/sync-folders.damaged.json"), "{\"version\": 1, \"folders\": [tru");
  EXPECT_FALSE(fs::exists(dir + "/sync-folders.json"));
}

TEST_F(Manage, TwoDevicesSyncThroughTheWorker) {
  deviceManager& a = device("a");
  deviceManager& b = device("b");
  // Each device registers the folder for itself, and both connections lead to the same store. The
  // ids are used per device: fa with a, fb with b.
  Folder fa = *a.m->AddS3("Shared", "https://s3.example.com/bucket", kTempKeys);
  Folder fb = *b.m->AddS3("Shared", "https://s3.example.com/bucket", kTempKeys);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(fa.Path + "/note.txt", "from a"));
  a.m->Start();
  b.m->Start();
  // Device a must settle before b is asked to sync; were b to run first, it would find no note.txt
  // in the store and download nothing.
  a.m->Request(fa.ID, true);
  auto sa = a.settle(fa.ID);
  EXPECT_EQ(sa.Error, "");
  EXPECT_EQ(sa.Report.Uploaded, 1);
  EXPECT_EQ(sa.Message, "Up to date");
  // Index 1, because the library itself is entry 0. The finished run has cleared the pending mark.
  EXPECT_FALSE(a.m->Folders()[1].Pending);
  b.m->SyncAutomatic();
  auto sb = b.settle(fb.ID);
  EXPECT_EQ(sb.Report.Downloaded, 1);
  EXPECT_EQ(*vexo::base::ReadFile(fb.Path + "/note.txt"), "from a");

  // History through the manager.
  vexo::base::CancelScope scope;
  auto made = a.m->CreateSnapshot(scope, fa.ID, "milestone");
  ASSERT_TRUE(made) << made.error().Message();
  auto page = a.m->ListSnapshots(scope, fa.ID, "", 0);
  ASSERT_TRUE(page);
  // The newest snapshot comes first, so front is the one just made and back is the oldest, from
  // the first upload, with its single file.
  EXPECT_EQ(page->Snapshots.front().Name, "milestone");
  EXPECT_EQ(a.m->ReadSnapshot(scope, fa.ID, page->Snapshots.back().ID)->Files.size(), 1u);
  EXPECT_EQ(a.m->CreateSnapshot(scope, "nope", "x").error().Message(), "sync folder not found");
}

TEST_F(Manage, FailuresBackOffOnTheInjectedClock) {
  deviceManager& a = device("a");
  Folder f = *a.m->AddS3("Shared", "https://s3.example.com/bucket", kTempKeys);
  // The folder is gone: every run fails until it is back.
  ASSERT_TRUE(vexo::base::RemoveAll(f.Path));
  a.m->Start();
  a.m->Request(f.ID, true);
  auto s = a.settle(f.ID);
  EXPECT_NE(s.Error, "");
  // The cause of the failure is gone before the next request, so from here a run would succeed and
  // set LastSync. That makes LastSync the sign of whether a run took place.
  ASSERT_TRUE(vexo::base::MkdirAll(f.Path));
  a.m->Request(f.ID, false);  // within the back-off: ignored
  clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(a.m->Status(f.ID).LastSync, SyncTime{});
  // 30 s and 31 s add up to 61 s, just past the first retry delay of one minute.
  clock.Advance(std::chrono::seconds(31));  // the retry timer requests the sync
  std::unique_lock lock(a.mu);
  // Waits for LastSync itself instead of using settle, which could return on the error left by the
  // first run.
  a.cv.wait(lock, [&] { return a.m->Status(f.ID).LastSync != SyncTime{}; });
  EXPECT_EQ(a.m->Status(f.ID).Error, "");
}

TEST_F(Manage, ICloudFoldersThroughTheHostStore) {
  deviceManager& a = device("a");
  // A blank account name is refused like a changed account, so no folder can be bound to nobody.
  EXPECT_TRUE(vexo::base::Is(a.m->AddCloudKit("  ").error(), ErrICloudAccountChanged));
  auto f = a.m->AddCloudKit("account-1");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Name, "iCloud");
  EXPECT_EQ(identity(f->Connection), "cloudkit://iCloud.com.zuvantelo.plenith/Development/account-1");
  // Adding the same account again returns the existing folder, unlike AddS3, which refuses a
  // repeated endpoint. Another account gets its own folder with a numbered name.
  EXPECT_EQ(a.m->AddCloudKit("account-1")->ID, f->ID);
  EXPECT_EQ(a.m->AddCloudKit("account-2")->Name, "iCloud 2");
  Folder moved = *f;
  // The account is the last part of the folder's identity; changing Bucket counts as moving to
  // another account, which Save refuses.
  moved.Connection.Bucket = "other";
  EXPECT_EQ(a.m->Save(std::nullopt, moved).error().Message(), "an iCloud folder is bound to its original account");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(f->Path + "/c.txt", "icloud"));
  a.m->Start();
  a.m->Request(f->ID, true);
  EXPECT_EQ(a.settle(f->ID).Report.Uploaded, 1);
}

// Requests, statuses, removal and closing from other threads while the worker runs.
TEST_F(Manage, CallsFromOtherThreadsDuringRuns) {
  deviceManager& a = device("a");
  std::vector<Folder> folders;
  for (int i = 0; i < 3; ++i) {
    // All three ask for the name "F" and get distinct ones; the bucket numbers keep the endpoints
    // distinct, as a repeated one would be refused.
    folders.push_back(*a.m->AddS3("F", "https://s3.example.com/bucket" + std::to_string(i), kTempKeys));
    for (int k = 0; k < 20; ++k) {
      ASSERT_TRUE(vexo::base::WriteFileAtomic(folders.back().Path + "/" + std::to_string(k), std::string(5000, char('a' + k))));
    }
  }
  a.m->Start();
  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The threads share folders by reference without a lock, which holds because the vector is not
    // changed once they start.
    threads.emplace_back([&] {
      while (!done) {
        a.m->Request(folders[1].ID, false);  // folder 1 runs again and again
        for (const Folder& f : folders) (void)a.m->Status(f.ID);
        (void)a.m->Folders();
      }
    });
  }
  // Folder 0 has to get its turn although three threads keep requesting folder 1; if the worker
  // favoured the repeated requests, settle would not return.
  a.m->Request(folders[0].ID, true);
  auto s = a.settle(folders[0].ID);
  // From the start of the threads to the join, checks are EXPECT: a failing ASSERT would return
  // early and destroy joinable threads, which terminates the process.
  EXPECT_EQ(s.Error, "");
  // Another folder goes while the worker runs; once gone it is gone for every caller.
  EXPECT_TRUE(a.m->Remove(folders[2].ID));
  // The library and the two folders that remain.
  EXPECT_EQ(a.m->Folders().size(), 3u);
  done = true;
  for (auto& t : threads) t.join();
  a.m->Close();
  EXPECT_EQ(a.m->Status(folders[2].ID).Running, false);
}

// A store whose first chunk write waits until the run is cancelled.
class stallingStore final : public Store {
 public:
  // Wraps the real store: whatever is not a chunk write passes through, so a run gets as far as
  // its first upload before it stalls.
  explicit stallingStore(std::shared_ptr<Store> s) : inner(std::move(s)) {}
  Result<bool> Exists(std::stop_token stop, const std::string& key) override { return inner->Exists(stop, key); }
  Result<ObjectBody> Read(std::stop_token stop, const std::string& key) override { return inner->Read(stop, key); }
  Result<std::string> Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body, int64_t size,
                            std::string_view condition) override {
    if (key.starts_with(kChunksPrefix)) {
      std::unique_lock lock(mu);
      started = true;
      cv.notify_all();
      std::condition_variable_any wait;
      // The predicate is never true, so only a stop request ends the wait. That overload needs
      // condition_variable_any, and the variable can be local because nobody notifies it. Waiting
      // releases mu, which lets the test see started.
      wait.wait(lock, stop, [] { return false; });
      return vexo::base::Fail(ErrCancelled);
    }
    return inner->Write(stop, key, body, size, condition);
  }
  std::shared_ptr<Store> inner;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
};

TEST_F(Manage, ClosingDuringARunStopsItAndTheNextRunCompletes) {
  auto stalling = std::make_shared<stallingStore>(store);
  // Only holds the paths and the secrets; its m stays unset. The manager is made by hand below so
  // that its store factory can return the stalling store.
  deviceManager first;
  first.dir = top + "/a/settings";
  first.library = top + "/a/library";
  ASSERT_TRUE(vexo::base::MkdirAll(first.library));
  auto m = NewManager({.Dir = first.dir,
                       .DefaultRoot = first.library,
                       .Secrets = first.secrets,
                       .NewStore = [&](const Connection&, const Credentials&) { return Result<std::shared_ptr<Store>>(stalling); },
                       .Clock = &clock});
  ASSERT_TRUE(m);
  auto added = (*m)->AddS3("Shared", "https://s3.example.com/bucket", kTempKeys);
  ASSERT_TRUE(added) << added.error().Message();
  Folder f = *added;
  auto wrote = vexo::base::WriteFileAtomic(f.Path + "/big.bin", std::string(3 << 20, 'b'));
  ASSERT_TRUE(wrote) << wrote.error().Message() << " " << f.Path;
  (*m)->Start();
  (*m)->Request(f.ID, true);
  {
    // Once started is seen, the run is held inside a chunk write, so the refusals below do not
    // depend on timing. The lock must be released before Close: the stalled write needs mu again
    // to wake up and return.
    std::unique_lock lock(stalling->mu);
    stalling->cv.wait(lock, [&] { return stalling->started; });
  }
  // While it runs, the folder can be neither removed, edited nor given a snapshot.
  EXPECT_TRUE((*m)->Status(f.ID).Running);
  EXPECT_EQ((*m)->Status(f.ID).Message, "Syncing…");
  EXPECT_EQ((*m)->Remove(f.ID).error().Message(), "wait for synchronization to finish");
  EXPECT_EQ((*m)->Save(std::nullopt, f).error().Message(), "wait for this folder's current sync to finish");
  vexo::base::CancelScope scope;
  EXPECT_EQ((*m)->CreateSnapshot(scope, f.ID, "now").error().Message(), "wait for this folder's current sync to finish");
  (*m)->Close();  // returns only once the run has ended
  // A cancelled run leaves an error in the status, not a silent success.
  EXPECT_FALSE((*m)->Status(f.ID).Error.empty());
  // Lets go of the first manager before another one opens the same settings directory.
  m->reset();
  // The cancelled run must have cleaned up its temporary transfer files. A state directory that
  // cannot be read counts as having none.
  auto names = vexo::base::ReadDir(first.dir + "/sync-state/" + f.ID).value_or(std::vector<std::string>{});
  for (const auto& n : names) EXPECT_FALSE(n.starts_with("transfer-")) << n;

  // Same directories and secrets, so the folder comes back from the registry with its id, now over
  // the plain store.
  deviceManager& again = device("a", first.secrets);
  again.m->Start();
  again.m->Request(f.ID, true);
  auto s = again.settle(f.ID);
  EXPECT_EQ(s.Error, "");
  // The file still counts as uploaded here, as the cancelled run published nothing.
  EXPECT_EQ(s.Report.Uploaded, 1);
}

}  // namespace
}  // namespace plenith::syncfolder
