// Test helper of the Sync pages: a sync folder manager that keeps folders, keys, statuses and
// snapshot histories in memory and records what the pages asked of it, and a page fixture
// whose operations wait in a queue until the test finishes them.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "internal/settings/page_test.h"
#include "internal/settings/sync.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::settings::testing {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

// The test is a std::function so that a store from NewS3 can answer from the manager's state. It
// must be set before Test runs, as calling an empty one throws.
class fakeStore final : public S3 {
 public:
  std::function<Result<>(const vexo::base::CancelScope&)> test;
  Result<> Test(const vexo::base::CancelScope& scope) override { return test(scope); }
};

// The public methods take mu and then call the private helpers find, note and publish, which
// expect it held. mu is not recursive, so a helper must not call a public method. Calls note
// themselves before checking their input, so refused calls are recorded too.
class fakeManager final : public Manager {
 public:
  mutable std::mutex mu;
  vexo::base::Clock* clock = nullptr;
  std::vector<Folder> folders;
  // Written settings::Status, and settings::Credentials below, because the member functions of the
  // same names hide those types inside the class. A test sets Running here to have Save and Remove
  // refuse the folder.
  std::map<std::string, settings::Status> statuses;
  std::map<std::string, settings::Credentials> stored;
  std::string goodAccess = "AKIDEXAMPLE", goodSecret = "wJalr-secret-KEY";
  std::vector<std::pair<std::string, bool>> requests;
  std::vector<std::chrono::nanoseconds> deadlines;  // time left at each call with a scope
  std::vector<std::thread::id> threads;             // of every call that does work
  std::map<std::string, std::vector<SnapshotInfo>> chains;  // oldest first, by folder
  std::map<std::string, Snapshot> snaps;
  int64_t waiting = 0;  // what RestoreFile reports
  std::string cloudAccount;
  // One counter serves both kinds of ID, so an S3 folder followed by an iCloud folder get s3-1 and
  // ck-2. It never goes back, so the ID of a removed folder is not handed out again.
  int next = 1;

  std::vector<Folder> Folders() override {
    std::lock_guard l(mu);
    return folders;
  }
  settings::Status Status(const std::string& id) override {
    std::lock_guard l(mu);
    auto it = statuses.find(id);
    return it == statuses.end() ? settings::Status{} : it->second;
  }
  Result<Folder> AddS3(const std::string& name, const std::string& endpoint,
                       const settings::Credentials& k) override {
    std::lock_guard l(mu);
    note();
    Connection c = TRY(ParseEndpoint(endpoint));
    if (k.AccessKey.empty() || k.SecretKey.empty()) return Fail(ErrCredentialsMissing);
    for (const Folder& f : folders) {
      // The URLs compared are joined from the parsed parts, so an endpoint ending in /b/x/ counts
      // as a duplicate of one ending in /b/x.
      if (f.Provider == "s3" && f.Connection.URL() == c.URL()) {
        return Fail(NewError("this S3 endpoint has already been added"));
      }
    }
    std::string n(vexo::base::TrimSpace(name));
    // A blank name falls back to the bucket before the path is built from it: an endpoint ending
    // in /b/x gives the name b, which also ends the path.
    if (n.empty()) n = c.Bucket;
    Folder f{.ID = "s3-" + std::to_string(next++), .Name = n, .Path = "C:\\Library\\" + n,
             .Provider = "s3", .Auto = true, .Connection = c};
    folders.push_back(f);
    stored[f.ID] = k;
    return f;
  }
  Result<Folder> AddCloudKit(const std::string& account) override {
    std::lock_guard l(mu);
    note();
    std::string a(vexo::base::TrimSpace(account));
    if (a.empty()) {
      return Fail(NewError(
          "the iCloud account changed; pause this folder and reconnect with its original account"));
    }
    for (const Folder& f : folders) {
      // The account is kept in Connection.Bucket, so that field identifies the folder. Connecting
      // the same account twice returns the existing folder, where AddS3 refuses a duplicate.
      if (f.Provider == "cloudkit" && f.Connection.Bucket == a) return f;
    }
    Folder f{.ID = "ck-" + std::to_string(next++), .Name = "iCloud", .Path = "C:\\Library\\iCloud",
             .Provider = "cloudkit", .Auto = true,
             .Connection = {.Region = "Development", .Bucket = a}};
    folders.push_back(f);
    return f;
  }
  Result<> Save(const std::optional<settings::Credentials>& k, const Folder& edited) override {
    std::lock_guard l(mu);
    note();
    auto it = find(edited.ID);
    if (it == folders.end()) return Fail(NewError("folder not found"));
    if (statuses[edited.ID].Running) return Fail(NewError("wait for this folder's current sync to finish"));
    // Keys are replaced only as a complete pair; with either half empty the stored ones stay. This
    // comes before the next check, so an S3 folder without keys can be saved when the same call
    // brings them.
    if (k && !k->AccessKey.empty() && !k->SecretKey.empty()) stored[edited.ID] = *k;
    if (edited.Provider == "s3" && !stored.contains(edited.ID)) return Fail(ErrCredentialsMissing);
    *it = edited;
    return {};
  }
  Result<> Remove(const std::string& id) override {
    std::lock_guard l(mu);
    note();
    if (folders.size() < 2) return Fail(NewError("keep at least one folder"));
    if (statuses[id].Running) return Fail(NewError("wait for synchronization to finish"));
    auto it = find(id);
    if (it == folders.end()) return Fail(NewError("folder not found"));
    if (it->Provider != "s3" && it->Provider != "cloudkit") {
      return Fail(NewError("only sync folders can be removed from Sync"));
    }
    folders.erase(it);
    stored.erase(id);
    return {};
  }
  void Request(const std::string& id, bool forced) override {
    std::lock_guard l(mu);
    requests.emplace_back(id, forced);
  }
  Result<settings::Credentials> Credentials(const std::string& id) override {
    std::lock_guard l(mu);
    note();
    auto it = stored.find(id);
    if (it == stored.end()) return Fail(ErrCredentialsMissing);
    return it->second;
  }
  // Pages run from the newest snapshot back, and cursor is the ID a page starts with. With 60
  // snapshots and a size of 25 the pages are snap-60 to snap-36, snap-35 to snap-11 and snap-10 to
  // snap-01; Next is snap-35, snap-10 and then empty, as the first snapshot has no parent.
  Result<SnapshotPage> ListSnapshots(const vexo::base::CancelScope& scope, const std::string& id,
                                     const std::string& cursor, int64_t size) override {
    std::lock_guard l(mu);
    note(&scope);
    if (find(id) == folders.end()) return Fail(NewError("sync folder not found"));
    const auto& chain = chains[id];
    if (size < 1 || size > 100) size = 25;
    // Cast before the subtraction, so an empty chain gives -1 instead of wrapping around. An
    // unknown cursor also brings at down to -1, and both cases return an empty page.
    int64_t at = int64_t(chain.size()) - 1;
    if (!cursor.empty()) {
      while (at >= 0 && chain[size_t(at)].ID != cursor) --at;
    }
    SnapshotPage p;
    for (; at >= 0 && int64_t(p.Snapshots.size()) < size; --at) p.Snapshots.push_back(chain[size_t(at)]);
    if (!p.Snapshots.empty()) p.Next = p.Snapshots.back().Parent;
    return p;
  }
  Result<Snapshot> ReadSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                const std::string& snapshot) override {
    std::lock_guard l(mu);
    note(&scope);
    if (find(id) == folders.end()) return Fail(NewError("sync folder not found"));
    auto it = snaps.find(snapshot);
    if (it == snaps.end()) return Fail(NewError("snapshot not found"));
    return it->second;
  }
  Result<Report> CreateSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                const std::string& name) override {
    std::lock_guard l(mu);
    note(&scope);
    if (find(id) == folders.end()) return Fail(NewError("sync folder not found"));
    std::string n(vexo::base::TrimSpace(name));
    if (n.size() > 256) return Fail(NewError("snapshot name must be at most 256 bytes"));
    publish(id, n, "manual", {});
    return Report{};
  }
  Result<Report> RestoreFile(const vexo::base::CancelScope& scope, const std::string& id,
                             const std::string& snapshot, const std::string& path) override {
    std::lock_guard l(mu);
    note(&scope);
    if (find(id) == folders.end()) return Fail(NewError("sync folder not found"));
    // Checked before the snapshot and path, so while waiting is above zero even an invalid path
    // gets this report, and no snapshot is published.
    if (waiting > 0) return Report{.Waiting = waiting};
    auto s = snaps.find(snapshot);
    if (s == snaps.end() || !s->second.Files.contains(path)) return Fail(NewError("invalid restore path"));
    publish(id, "", "restore", path);
    return Report{};
  }
  // Missing keys fail here, wrong ones only when Test runs. mu is not taken, since the function
  // given to the store locks it itself later.
  Result<std::unique_ptr<S3>> NewS3(const Connection& c, const settings::Credentials& k) override {
    (void)c;
    if (k.AccessKey.empty() || k.SecretKey.empty()) return Fail(ErrCredentialsMissing);
    auto s = std::make_unique<fakeStore>();
    // k is copied but the manager is captured by pointer, so it must outlive the store. goodAccess
    // and goodSecret are read when the test runs, and a wrong access key is reported before a
    // wrong secret.
    s->test = [this, k](const vexo::base::CancelScope& scope) -> Result<> {
      std::lock_guard l(mu);
      note(&scope);
      if (k.AccessKey != goodAccess) return Fail(NewError("S3 403: InvalidAccessKeyId"));
      if (k.SecretKey != goodSecret) return Fail(NewError("S3 403: SignatureDoesNotMatch"));
      return {};
    };
    return std::unique_ptr<S3>(std::move(s));
  }

  // A folder with n snapshots, the newest holding the files of files(); under the lock's owner.
  Folder addS3Folder(std::string name, std::string bucket, bool withKeys = true) {
    std::lock_guard l(mu);
    Folder f{.ID = "s3-" + std::to_string(next++), .Name = name, .Path = "C:\\Library\\" + name,
             .Provider = "s3", .Auto = true,
             .Connection = {.Endpoint = "https://s3.eu-west-1.example.com", .Region = "eu-west-1",
                            .Bucket = bucket}};
    folders.push_back(f);
    if (withKeys) stored[f.ID] = {goodAccess, goodSecret, "token-1"};
    return f;
  }
  void seedHistory(const std::string& id, int n) {
    std::lock_guard l(mu);
    for (int i = 1; i <= n; ++i) {
      // Every tenth snapshot is named and every third is manual: 9 is manual without a name, 10 is
      // "Milestone 10" and auto, 30 is both named and manual.
      std::string name = i % 10 == 0 ? "Milestone " + std::to_string(i) : "";
      publish(id, name, i % 3 == 0 ? "manual" : "auto", {});
    }
  }
  std::vector<std::pair<std::string, bool>> takeRequests() {
    std::lock_guard l(mu);
    return std::exchange(requests, {});
  }

 private:
  std::vector<Folder>::iterator find(const std::string& id) {
    return std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.ID == id; });
  }
  void note(const vexo::base::CancelScope* scope = nullptr) {
    threads.push_back(std::this_thread::get_id());
    // A scope without a deadline leaves no entry, so deadlines can be shorter than threads and the
    // two do not match by index.
    if (scope && scope->GetDeadline()) deadlines.push_back(scope->GetDeadline()->Remaining());
  }
  // A new head: 150 files in the first snapshot and one more file in each later one, with a
  // deleted entry, a folder and an entry without content that no list shows.
  void publish(const std::string& id, std::string name, std::string reason, std::string restored) {
    auto& chain = chains[id];
    Snapshot s;
    // Each later snapshot starts as a full copy of the head, so files, deleted entries and earlier
    // restore marks carry over.
    if (!chain.empty()) s = snaps[chain.back().ID];
    if (chain.empty()) {
      for (int i = 0; i < 150; ++i) {
        char p[40];
        std::snprintf(p, sizeof p, "%s/Note %03d.vellumor", i % 2 ? "Work" : "home", i);
        s.Files[p] = {.Hash = "h" + std::to_string(i)};
      }
      s.Files["Gone.vellumor"] = {.Hash = "x", .Deleted = true};
      s.Files["Work"] = {.Directory = true};
      s.Files["Empty.vellumor"] = {};
    }
    // Added to the first snapshot as well, so snapshot n counts 150 + n files: 151 in snap-01, 152
    // in snap-02.
    s.Files["new " + std::to_string(chain.size() + 1) + ".vellumor"] = {.Hash = "n"};
    // A restore marks the head's entry instead of copying the older one: the hash h7 becomes
    // h7+restored.
    if (!restored.empty()) s.Files[restored].Hash += "+restored";
    char sid[20];
    std::snprintf(sid, sizeof sid, "snap-%02zu", chain.size() + 1);
    s.ID = sid;
    s.Name = name;
    s.Created = SyncTime{} + std::chrono::hours(24 * 365 * 54) + std::chrono::hours(chain.size());
    int64_t files = 0;
    for (const auto& [p, e] : s.Files) files += !e.Deleted && !e.Directory && !e.Hash.empty();
    chain.push_back({.ID = s.ID, .Parent = chain.empty() ? "" : chain.back().ID, .Device = "PC",
                     .Name = name, .Reason = reason, .Created = s.Created, .FileCount = files});
    snaps[s.ID] = s;
  }
};

// One Sync page over a fake manager; operations wait in ops until finish.
struct syncPage : settingsPage {
  // The order of these members matters: v points to host and host to clock, and members are
  // destroyed last to first, so each goes before what it points to.
  vexo::base::FakeClock clock;
  std::shared_ptr<fakeManager> mgr = std::make_shared<fakeManager>();
  std::deque<std::pair<std::function<Result<>()>, std::function<void(const Result<>&)>>> ops;
  SyncSettings host;
  syncSettingsView v;

  explicit syncPage(std::function<void(SyncSettings&)> setup = {}, int64_t h = 1400) {
    mgr->clock = &clock;
    host.Manager = mgr;
    host.Clock = &clock;
    host.Async = [this](auto work, auto done) { ops.emplace_back(std::move(work), std::move(done)); };
    if (setup) setup(host);
    v.host = &host;
    start(
        [this](vexo::ui::Context& c) {
          vexo::ui::Scroll(c).Grow(1).Children([&] {
            vexo::ui::Column(c).Padding(18, 20, 28, 20).Gap(22).Children([&] { v.view(c, c.Theme()); });
          });
        },
        560, h);
  }
  // Runs the queued operations (and those their success steps start) and builds a frame.
  void finish() {
    while (!ops.empty()) {
      // Taken off the queue before it runs, since done may queue another operation, which this
      // same loop then runs. The work runs here on the caller's thread, not when it was queued, so
      // a test can look at the page in between.
      auto [work, done] = std::move(ops.front());
      ops.pop_front();
      done(work());
    }
    t->Frame();
  }
  // Picks the item labelled item from the menu button labelled menu; false when it is absent
  // or disabled.
  bool pick(std::string_view menu, std::string_view item) {
    // Cleared first so that a menu left from an earlier click is not mistaken for this one.
    t->Host().menu = nullptr;
    if (!click(menu)) return false;
    auto m = t->Host().menu;
    if (!m) return false;
    for (const auto& i : m->Items) {
      if (i->Label != item) continue;
      if (!i->Enabled) return false;
      t->Host().chosen(i->ID);
      t->Frame();
      return true;
    }
    return false;
  }
  // The labels of the menu button's items, "-" for a separator, "(x)" around disabled ones.
  std::vector<std::string> items(std::string_view menu) {
    t->Host().menu = nullptr;
    std::vector<std::string> out;
    if (!click(menu) || !t->Host().menu) return out;
    for (const auto& i : t->Host().menu->Items) {
      if (i->Type == vexo::platform::MenuItemType::Separator) out.push_back("-");
      else out.push_back(i->Enabled ? i->Label : "(" + i->Label + ")");
    }
    t->Host().chosen(0);
    t->Frame();
    return out;
  }
  bool shows(std::string_view text) const { return node(text) != nullptr; }
};

}  // namespace plenith::settings::testing
