// Sections: the registry; adding, saving and removing folders; requests and the worker;
// history operations.
#include "internal/syncfolder/manager.h"

#include <algorithm>
#include <filesystem>

#include "internal/syncfolder/s3.h"
#include "vexo/base/file.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/strings.h"

namespace plenith::syncfolder {

namespace fs = std::filesystem;
namespace json = vexo::base::json;
using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace registry {

// Goes through u8string so the bytes are read as UTF-8 on every platform; building a path straight
// from std::string would use the ANSI code page on Windows.
fs::path regPath(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }
std::string regText(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

bool remoteProvider(const Folder& f) { return f.Provider == "s3" || f.Provider == "cloudkit"; }

// The child equals the parent or lies inside it.
bool nested(const std::string& parent, const std::string& child) {
  std::error_code ec;
  // Purely textual, so links must be resolved beforehand. With parent /a, child /a/b gives "b" and
  // /a itself gives ".", both nested; /ab gives "../ab" and is not. Paths with no relative form,
  // such as those on different drives, give an empty result and count as separate.
  fs::path rel = regPath(child).lexically_normal().lexically_relative(regPath(parent).lexically_normal());
  if (ec || rel.empty()) return false;
  std::string r = rel.generic_string();
  // Tests for "../" rather than "..", so a child whose own name starts with two dots still counts
  // as inside.
  return r != ".." && !r.starts_with("../");
}

// Falls back to the path as given when it cannot be resolved, for instance because it does not
// exist.
std::string evalLinks(const std::string& p) {
  std::error_code ec;
  fs::path c = fs::canonical(regPath(p), ec);
  return ec ? p : regText(c);
}

// A new folder named base, "base 2" … "base 1000" inside root; the name used.
Result<std::string> makeFolder(const std::string& root, const std::string& base, const char* exhausted) {
  TRY(vexo::base::MkdirAll(root, 0755));
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? base : base + " " + std::to_string(n);
    // Mkdir itself is the existence test: only ErrExist moves on to the next number, so the caller
    // knows the returned folder was created here and may remove it on rollback. Any other error
    // ends the search at once.
    auto made = vexo::base::Files().Mkdir(root + "/" + name, 0755);
    if (made) return name;
    if (!vexo::base::Is(made.error(), vexo::base::ErrExist)) return Fail(made.error());
  }
  return Fail(NewError(exhausted));
}

Result<> cloudConnection(const Connection& c) {
  if (c.Endpoint != kICloudEndpoint || c.Bucket.empty() || !c.Prefix.empty()) {
    return Fail(NewError("invalid CloudKit account configuration"));
  }
  // Checked apart from the shape of the connection, so a folder from another environment gets a
  // message that tells the user how to recover.
  if (c.Region != kICloudEnvironment) {
    return Fail(NewError(fmt::format(
        "this iCloud folder belongs to the {} environment; connect iCloud again for this build", c.Region)));
  }
  return {};
}

// Members that load did not recognise come back through extra and are written after the known
// ones, so rewriting the registry keeps them.
void writeFolder(json::Writer& w, const Folder& f, const std::vector<json::Member>& extra) {
  w.BeginObject();
  w.Key("id"), w.String(f.ID);
  w.Key("name"), w.String(f.Name);
  w.Key("path"), w.String(f.Path);
  w.Key("provider"), w.String(f.Provider);
  w.Key("auto"), w.Bool(f.Auto);
  // Written only when true, so an idle folder has no such key.
  if (f.Pending) w.Key("pending"), w.Bool(true);
  w.Key("connection");
  w.BeginObject();
  w.Key("endpoint"), w.String(f.Connection.Endpoint);
  w.Key("region"), w.String(f.Connection.Region);
  w.Key("bucket"), w.String(f.Connection.Bucket);
  w.Key("prefix"), w.String(f.Connection.Prefix);
  w.EndObject();
  for (const json::Member& m : extra) w.Key(m.key), w.WriteValue(m.value);
  w.EndObject();
}

Result<std::string> textOf(const json::Value& v) { return std::string(TRY(v.String())); }

}  // namespace registry

using namespace registry;

// =============================================================================================
// The registry

FolderManager::FolderManager(ManagerOptions o) : o_(std::move(o)) {}

FolderManager::~FolderManager() { Close(); }

Result<std::shared_ptr<FolderManager>> NewManager(ManagerOptions options) {
  auto m = std::make_shared<FolderManager>(std::move(options));
  TRY(m->load());
  return m;
}

// Runs before NewManager hands out the pointer, which is why the parsing path fills the fields
// without mu_. A missing file is the first run: it creates a device id and the local library
// folder. Any other read error is returned and the file is left alone.
Result<> FolderManager::load() {
  std::string path = o_.Dir + "/" + std::string(kRegistryFile);
  auto bytes = vexo::base::ReadFile(path);
  if (!bytes) {
    if (!vexo::base::Is(bytes.error(), vexo::base::ErrNotExist)) return Fail(bytes.error());
    // saveLocked expects mu_ to be held, even though nobody else can see the manager yet.
    std::lock_guard lock(mu_);
    device_ = newID();
    Folder library{.ID = newID(), .Name = "Library", .Path = "$library", .Provider = "local", .Auto = false};
    active_ = library.ID;
    folders_.push_back({library, {}});
    return saveLocked();
  }
  // The lambda gives every TRY below a common exit, so all parse failures reach the one block that
  // sets the damaged file aside.
  auto parsed = [&]() -> Result<> {
    json::Value v = TRY(json::Parse(*bytes, {.maxBytes = static_cast<size_t>(kMaxMetadataBytes), .maxDepth = 16}));
    if (!v.IsObject()) return Fail(NewError("not an object"));
    for (json::Member& m : v.Members()) {
      if (m.key == "version") {
        version_ = TRY(m.value.Int64());
      } else if (m.key == "device") {
        device_ = TRY(textOf(m.value));
      } else if (m.key == "active") {
        active_ = TRY(textOf(m.value));
      } else if (m.key == "folders") {
        if (!m.value.IsArray()) return Fail(NewError("folders is not a list"));
        for (json::Value& fv : m.value.Elements()) {
          if (!fv.IsObject()) return Fail(NewError("a folder is not an object"));
          entry e;
          for (json::Member& fm : fv.Members()) {
            Folder& f = e.folder;
            if (fm.key == "id") f.ID = TRY(textOf(fm.value));
            else if (fm.key == "name") f.Name = TRY(textOf(fm.value));
            else if (fm.key == "path") f.Path = TRY(textOf(fm.value));
            else if (fm.key == "provider") f.Provider = TRY(textOf(fm.value));
            else if (fm.key == "auto") f.Auto = TRY(fm.value.Bool());
            else if (fm.key == "pending") f.Pending = TRY(fm.value.Bool());
            else if (fm.key == "connection") {
              TRY(json::ReadObject(fm.value, {{"endpoint", json::Into(f.Connection.Endpoint)},
                                              {"region", json::Into(f.Connection.Region)},
                                              {"bucket", json::Into(f.Connection.Bucket)},
                                              {"prefix", json::Into(f.Connection.Prefix)}}));
            } else {
              e.extra.push_back(std::move(fm));
            }
          }
          // The id is doubled to suit validHash: 32 characters become 64. The size test then pins
          // the length of the id itself. StateDir uses the id as a directory name, so its form
          // matters beyond lookup.
          if (!validHash(e.folder.ID + e.folder.ID) || e.folder.ID.size() != 32) {
            return Fail(NewError("a folder has no valid id"));
          }
          folders_.push_back(std::move(e));
        }
      } else {
        extra_.push_back(std::move(m));
      }
    }
    // An absent device key counts as damage; a new id is generated only when there is no registry
    // file at all.
    if (device_.empty()) return Fail(NewError("no device identifier"));
    return {};
  }();
  if (!parsed) {
    // Kept for the user, never overwritten by an empty list.
    std::string aside = o_.Dir + "/sync-folders.damaged.json";
    (void)vexo::base::Rename(path, aside);
    // Entries are appended while parsing, so a file that fails at its third folder has already
    // left two here.
    folders_.clear();
    extra_.clear();
    return Fail(vexo::base::Wrap(parsed.error(), "sync-folders.json is damaged; it was kept as {}", aside));
  }
  return {};
}

// The caller holds mu_. The whole registry is written from memory each time, so callers change the
// fields first and put the old values back if this fails.
Result<> FolderManager::saveLocked() {
  json::Writer w({.indent = "  "});
  w.BeginObject();
  w.Key("version"), w.Int(version_);
  w.Key("device"), w.String(device_);
  w.Key("active"), w.String(active_);
  w.Key("folders");
  w.BeginArray();
  for (const entry& e : folders_) writeFolder(w, e.folder, e.extra);
  w.EndArray();
  for (const json::Member& m : extra_) w.Key(m.key), w.WriteValue(m.value);
  w.EndObject();
  std::string out = TRY(w.Finish());
  return atomicText(o_.Dir + "/" + std::string(kRegistryFile), std::move(out));
}

// Turns a stored path into a real one. With DefaultRoot /data/Lib, "$library/Notes" becomes
// /data/Lib/Notes; substr(9) drops the nine characters of "$library/". Paths without the marker
// are returned unchanged.
std::string FolderManager::resolve(const std::string& p) const {
  if (p == "$library") return o_.DefaultRoot;
  if (p.starts_with("$library/")) return regText(regPath(o_.DefaultRoot) / regPath(p.substr(9)).make_preferred());
  return p;
}

// The inverse of resolve, used before a path is stored. With DefaultRoot /data/Lib,
// /data/Lib/Notes becomes "$library/Notes", the root itself becomes "$library", and /data/Other
// stays as it is. Folders below the root therefore follow it when DefaultRoot differs on a later
// start.
std::string FolderManager::portable(const std::string& p) const {
  fs::path rel = regPath(p).lexically_normal().lexically_relative(regPath(o_.DefaultRoot).lexically_normal());
  std::string r = rel.generic_string();
  if (rel.empty() || r == ".." || r.starts_with("../")) return p;
  if (r == ".") return "$library";
  return "$library/" + regText(rel.generic_u8string());
}

// The caller holds mu_. The pointer leads into folders_, so adding or erasing an entry may
// invalidate it; look it up again after releasing the lock.
FolderManager::entry* FolderManager::find(const std::string& id) {
  for (entry& e : folders_) {
    if (e.folder.ID == id) return &e;
  }
  return nullptr;
}

// Returns copies with real paths in place of the stored "$library" form, so callers can walk the
// list without holding mu_.
std::vector<Folder> FolderManager::Folders() {
  std::lock_guard lock(mu_);
  std::vector<Folder> out;
  for (const entry& e : folders_) {
    out.push_back(e.folder);
    out.back().Path = resolve(e.folder.Path);
  }
  return out;
}

syncfolder::Status FolderManager::Status(const std::string& id) {
  std::lock_guard lock(mu_);
  // Looks up without inserting; an id with no recorded status yields a default one.
  auto it = statuses_.find(id);
  return it == statuses_.end() ? syncfolder::Status{} : it->second;
}

std::string FolderManager::StateDir(const std::string& id) const { return o_.Dir + "/sync-state/" + id; }

std::string FolderManager::Device() {
  std::lock_guard lock(mu_);
  return device_;
}

std::string FolderManager::Active() {
  std::lock_guard lock(mu_);
  return active_;
}

// Takes no lock, because Save calls it while already holding mu_.
Result<syncfolder::Credentials> FolderManager::Credentials(const std::string& id) {
  if (!o_.Secrets) return Fail(ErrNoCredentials);
  return o_.Secrets->Get(id);
}

// =============================================================================================
// Adding, saving and removing folders

Result<Folder> FolderManager::AddS3(const std::string& rawName, const std::string& endpoint,
                                    const syncfolder::Credentials& keys) {
  Connection c = TRY(ParseEndpoint(endpoint));
  std::string name(vexo::base::TrimSpace(rawName));
  if (name.empty()) name = c.Bucket;
  // The explicit length 3 keeps the NUL in the set of forbidden characters; a plain literal would
  // end before it.
  if (name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
      name.starts_with(".")) {
    return Fail(NewError("enter a folder name without path separators"));
  }
  if (keys.AccessKey.empty() || keys.SecretKey.empty()) return Fail(ErrNoCredentials);
  // Held until the registry is saved, so two concurrent calls cannot both pass the duplicate
  // check.
  std::lock_guard lock(mu_);
  for (const entry& e : folders_) {
    if (e.folder.Provider == "s3" && identity(e.folder.Connection) == identity(c)) {
      return Fail(NewError("this S3 endpoint has already been added"));
    }
  }
  if (!o_.Secrets) return Fail(ErrNoCredentials);
  // The name may come back numbered, for example "photos 2" when "photos" exists, so the folder
  // entry uses made rather than name.
  std::string made = TRY(makeFolder(o_.DefaultRoot, name, "could not create a new S3 folder"));
  std::string created = o_.DefaultRoot + "/" + made;
  // Resolved so that the textual overlap test below compares the real location.
  std::string path = evalLinks(created);
  for (const entry& e : folders_) {
    // Local folders are skipped: the library at DefaultRoot necessarily contains the folder just
    // created there.
    if (!remoteProvider(e.folder)) continue;
    std::string other = resolve(e.folder.Path);
    if (nested(other, path) || nested(path, other)) {
      (void)vexo::base::Remove(created);
      return Fail(NewError("choose a separate location for the new S3 folder"));
    }
  }
  Folder f{.ID = newID(), .Name = made, .Path = portable(path), .Provider = "s3", .Auto = true, .Connection = c};
  // Keys are stored before the registry entry, so a saved S3 folder does not appear without its
  // credentials. Each later failure undoes the steps before it.
  if (auto set = o_.Secrets->Set(f.ID, keys); !set) {
    (void)vexo::base::Remove(created);
    return Fail(set.error());
  }
  folders_.push_back({f, {}});
  if (auto saved = saveLocked(); !saved) {
    folders_.pop_back();
    (void)vexo::base::Remove(created);
    (void)o_.Secrets->Delete(f.ID);
    return Fail(saved.error());
  }
  // The registry keeps the portable form; the caller gets the real path.
  f.Path = path;
  return f;
}

// Adding the same account in the same environment again returns the existing folder instead of an
// error. Neither this nor AddS3 queues a sync; since Auto is true, the next SyncAutomatic does.
Result<Folder> FolderManager::AddCloudKit(const std::string& account) {
  if (vexo::base::TrimSpace(account).empty()) return Fail(ErrICloudAccountChanged);
  std::lock_guard lock(mu_);
  for (const entry& e : folders_) {
    if (e.folder.Provider == "cloudkit" && e.folder.Connection.Bucket == account &&
        e.folder.Connection.Region == kICloudEnvironment) {
      Folder f = e.folder;
      f.Path = resolve(f.Path);
      return f;
    }
  }
  std::string made = TRY(makeFolder(o_.DefaultRoot, "iCloud", "could not create an iCloud folder"));
  std::string created = o_.DefaultRoot + "/" + made;
  std::string path = evalLinks(created);
  Folder f{.ID = newID(),
           .Name = regText(regPath(path).filename()),
           .Path = portable(path),
           .Provider = "cloudkit",
           .Auto = true,
           .Connection = {std::string(kICloudEndpoint), std::string(kICloudEnvironment), account, ""}};
  folders_.push_back({f, {}});
  if (auto saved = saveLocked(); !saved) {
    folders_.pop_back();
    (void)vexo::base::Remove(created);
    return Fail(saved.error());
  }
  f.Path = path;
  return f;
}

// Edits a remote folder in place. The provider cannot change, and an iCloud folder must keep its
// whole connection. For S3, all overlap and duplicate checks run before any keys are stored.
Result<> FolderManager::Save(const std::optional<syncfolder::Credentials>& keys, const Folder& edited) {
  if (edited.Provider != "local" && edited.Provider != "s3" && edited.Provider != "cloudkit") {
    return Fail(NewError("unsupported sync provider"));
  }
  if (edited.Provider == "s3") TRY(edited.Connection.Validate());
  std::lock_guard lock(mu_);
  entry* stored = find(edited.ID);
  if (!stored) return Fail(NewError("folder not found"));
  const Folder old = stored->folder;
  if (!remoteProvider(old) || old.Provider != edited.Provider) {
    return Fail(NewError("local folders cannot be converted; add a new S3 folder in Sync settings"));
  }
  const Connection &a = old.Connection, &b = edited.Connection;
  if (edited.Provider == "cloudkit" &&
      (a.Endpoint != b.Endpoint || a.Region != b.Region || a.Bucket != b.Bucket || a.Prefix != b.Prefix)) {
    return Fail(NewError("an iCloud folder is bound to its original account"));
  }
  Folder f = edited;
  // Path and Pending come from the stored entry, whatever the caller sent; Folders hands out
  // resolved paths, which must not replace the portable form.
  f.Path = old.Path;
  f.Pending = old.Pending;
  // A different identity means another remote, so the pending mark and the queued request, both
  // meant for the old one, are dropped.
  bool moved = identity(a) != identity(b);
  if (moved) f.Pending = false;
  if (statuses_[f.ID].Running) return Fail(NewError("wait for this folder's current sync to finish"));
  if (f.Provider == "s3") {
    std::string path = resolve(f.Path);
    // True when the settings directory is the folder itself or lies below it; syncing would then
    // take in the registry and the sync state.
    if (nested(path, o_.Dir)) return Fail(NewError("choose a folder outside the app's settings directory"));
    for (const entry& e : folders_) {
      if (e.folder.ID == f.ID) continue;
      if (e.folder.Provider == "s3" && identity(e.folder.Connection) == identity(b)) {
        return Fail(NewError("this S3 endpoint has already been added"));
      }
      std::string other = resolve(e.folder.Path);
      if (remoteProvider(e.folder) && (nested(other, path) || nested(path, other))) {
        return Fail(NewError("S3 sync folders must not overlap; choose the parent or its subfolder"));
      }
    }
    // Missing or half-filled keys leave the stored ones in place, so a user can edit a folder
    // without entering the secret again.
    if (keys && !keys->AccessKey.empty() && !keys->SecretKey.empty()) {
      if (!o_.Secrets) return Fail(ErrNoCredentials);
      TRY(o_.Secrets->Set(f.ID, *keys));
    }
    // Only the success matters here: the folder is not saved unless credentials can be read back
    // for it.
    TRY(Credentials(f.ID));
  }
  stored->folder = f;
  if (auto saved = saveLocked(); !saved) {
    stored->folder = old;
    return Fail(saved.error());
  }
  if (moved) requests_.erase(f.ID);
  // The cached engine holds a store built from the old connection and keys; the next run builds a
  // new one.
  engines_.erase(f.ID);
  retries_.erase(f.ID);
  return {};
}

Result<> FolderManager::Remove(const std::string& id) {
  std::lock_guard lock(mu_);
  // Guarantees that folders_.front() exists below when the active folder is the one being removed.
  if (folders_.size() < 2) return Fail(NewError("keep at least one folder"));
  if (statuses_[id].Running || mutating_.contains(id)) return Fail(NewError("wait for synchronization to finish"));
  entry* e = find(id);
  if (!e) return Fail(NewError("folder not found"));
  if (!remoteProvider(e->folder)) return Fail(NewError("only sync folders can be removed from Sync"));
  // Full copies let a failed save restore both the list and its order. The provider is copied too,
  // since e is no longer valid after the erase.
  auto keptFolders = folders_;
  std::string keptActive = active_;
  std::string provider = e->folder.Provider;
  std::erase_if(folders_, [&](const entry& x) { return x.folder.ID == id; });
  if (active_ == id) active_ = folders_.front().folder.ID;
  if (auto saved = saveLocked(); !saved) {
    folders_ = std::move(keptFolders);
    active_ = keptActive;
    return Fail(saved.error());
  }
  requests_.erase(id);
  engines_.erase(id);
  statuses_.erase(id);
  if (auto r = retries_.find(id); r != retries_.end()) {
    r->second.timer.Stop();
    retries_.erase(r);
  }
  // Keys go last, once the removal is on disk; after a failed save the folder is still listed and
  // still needs them. The user's files are not touched.
  if (provider == "s3" && o_.Secrets) (void)o_.Secrets->Delete(id);
  return {};
}

Result<std::unique_ptr<S3>> FolderManager::NewS3(const Connection& connection, const syncfolder::Credentials& keys) {
  // The qualifier selects the free function; an unqualified call would find this member instead.
  auto s = TRY(syncfolder::NewS3(connection, keys, nullptr, o_.Clock));
  return std::unique_ptr<S3>(std::move(s));
}

// CloudKit folders need no stored keys and get their store from the supplied factory. For the
// rest, o_.NewStore takes precedence over the built-in S3 client.
Result<std::shared_ptr<Store>> FolderManager::store(std::stop_token stop, const Folder& f) {
  if (f.Provider == "cloudkit") {
    TRY(cloudConnection(f.Connection));
    if (!o_.NewCloudStore) return Fail(NewError("iCloud is not available in this build"));
    return o_.NewCloudStore(stop, f.Connection);
  }
  syncfolder::Credentials keys = TRY(Credentials(f.ID));
  if (o_.NewStore) return o_.NewStore(f.Connection, keys);
  auto s = TRY(syncfolder::NewS3(f.Connection, keys, nullptr, o_.Clock));
  return std::shared_ptr<Store>(std::move(s));
}

// Call without mu_ held, since it locks it itself. The lock covers only the copying of folder and
// device, so the store factories run outside it.
Result<std::unique_ptr<Engine>> FolderManager::newEngine(std::stop_token stop, const std::string& id) {
  Folder f;
  std::string device;
  {
    std::lock_guard lock(mu_);
    entry* e = find(id);
    if (!e || !remoteProvider(e->folder)) return Fail(NewError("sync folder not found"));
    f = e->folder;
    f.Path = resolve(f.Path);
    device = device_;
  }
  auto en = std::make_unique<Engine>();
  en->Store = TRY(store(stop, f));
  en->Root = f.Path;
  en->StateDir = StateDir(id);
  en->Identity = identity(f.Connection);
  en->Device = device;
  en->Apply = o_.Apply;
  en->Clock = o_.Clock;
  return en;
}

// =============================================================================================
// Requests and the worker

void FolderManager::Request(const std::string& id, bool forced) {
  {
    std::lock_guard lock(mu_);
    entry* e = find(id);
    if (!e || !remoteProvider(e->folder)) return;
    // Pending is saved before the request is queued, so work asked for but not finished survives a
    // restart: SyncAutomatic picks up pending folders even when Auto is off. A failed save shows
    // in the status but does not stop the request.
    if (!e->folder.Pending) {
      e->folder.Pending = true;
      if (auto saved = saveLocked(); !saved) statuses_[id].Error = saved.error().Message();
    }
    auto r = retries_.find(id);
    // A forced request discards the retry entry, which also resets its delay. An unforced one
    // before the deadline returns, since the retry timer will call again; the entry stays, so
    // further failures keep lengthening the delay.
    if (forced && r != retries_.end()) {
      r->second.timer.Stop();
      retries_.erase(r);
    } else if (r != retries_.end() && clock().Now() < r->second.at) {
      return;
    }
    // A folder already queued keeps its place. If A holds ticket 5 and B holds 6, asking for A
    // again uses up 7 but leaves A at 5, ahead of B.
    requests_.try_emplace(id, requested_++);
  }
  wake_.notify_all();
}

void FolderManager::SyncAutomatic() {
  // Walks a copy, because Status and Request each lock mu_ themselves.
  for (const Folder& f : Folders()) {
    if (remoteProvider(f) && (f.Auto || f.Pending) && !Status(f.ID).Running) Request(f.ID, false);
  }
}

void FolderManager::Start() {
  std::lock_guard lock(mu_);
  if (worker_) return;
  // A single worker means queued folders sync one after another, which runOne relies on when it
  // sets Running without testing it.
  worker_ = std::make_unique<vexo::base::TaskPool>(1, 1);
  std::stop_token stop = lifetime_.get_token();
  worker_->Go([this, stop] { work(stop); });
}

// Stops first, then waits. The destructor calls this too; a second call finds no worker and does
// nothing more than repeat the stop.
void FolderManager::Close() {
  lifetime_.request_stop();
  wake_.notify_all();
  std::unique_ptr<vexo::base::TaskPool> w;
  {
    std::lock_guard lock(mu_);
    w = std::move(worker_);
    for (auto& [id, r] : retries_) r.timer.Stop();
  }
  // Done without mu_, because a task still inside runOne needs that lock to finish.
  if (w) w->Shutdown();
}

void FolderManager::work(std::stop_token stop) {
  for (;;) {
    std::string id;
    {
      std::unique_lock lock(mu_);
      // After a stop the wait returns the predicate's value, so the loop ends once the queue is
      // empty; requests still queued go through runOne with the stopped token.
      if (!wake_.wait(lock, stop, [&] { return !requests_.empty(); })) return;
      auto next = std::min_element(requests_.begin(), requests_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
      id = next->first;
      // Removed before the run starts, so a request that arrives during the sync is queued afresh
      // and leads to another run.
      requests_.erase(next);
    }
    runOne(stop, id);
  }
}

// Works in three steps: claim the folder under mu_, sync without the lock so that status queries
// stay responsive, then publish the result under mu_ again.
void FolderManager::runOne(std::stop_token stop, const std::string& id) {
  std::unique_ptr<Engine> en;
  {
    std::lock_guard lock(mu_);
    // A request dropped because of a history operation is not lost: Pending stays set, and
    // changeHistory ends with SyncAutomatic.
    if (!find(id) || mutating_.contains(id)) return;
    auto& s = statuses_[id];
    s.Running = true;
    s.Message = "Syncing…";
    // Moved out of the map, so the engine in use here is not reachable by other threads. It goes
    // back after the run for reuse.
    en = std::move(engines_[id]);
    engines_.erase(id);
  }
  notify();
  Report report;
  Result<> outcome;
  if (!en) {
    auto made = newEngine(stop, id);
    if (made) {
      en = std::move(*made);
    } else {
      outcome = Fail(made.error());
    }
  }
  if (en) outcome = Run(*en, stop, false, report);
  {
    std::lock_guard lock(mu_);
    entry* e = find(id);
    if (!e) return;  // removed meanwhile
    auto& s = statuses_[id];
    s.Running = false;
    s.Report = report;
    if (outcome) {
      s.Error.clear();
      s.Message = report.Waiting > 0 ? "Close open canvases to receive changes" : "Up to date";
      // LastSync takes wall time; the retry deadline uses Now(), the same clock reading that
      // Request compares with.
      auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock().WallNow());
      s.LastSync = SyncTime(now.time_since_epoch());
      if (auto r = retries_.find(id); r != retries_.end()) {
        r->second.timer.Stop();
        retries_.erase(r);
      }
      // If another request came in during this run, Pending stays set until that one has been
      // served.
      if (e->folder.Pending && !requests_.contains(id)) {
        e->folder.Pending = false;
        if (auto saved = saveLocked(); !saved) s.Error = saved.error().Message();
      }
    } else {
      s.Error = outcome.error().Message();
      s.Message = "Sync failed";
      retry& r = retries_[id];
      // The delay starts at kFirstRetry and doubles with each failure in a row, giving 1, 2, 4 and
      // 8 times the first value until kLongestRetry caps it. Success erases the entry, so the next
      // failure starts again at the beginning.
      r.delay = r.delay == vexo::base::Clock::Duration{} ? std::chrono::duration_cast<vexo::base::Clock::Duration>(kFirstRetry)
                                                         : std::min<vexo::base::Clock::Duration>(r.delay * 2, kLongestRetry);
      r.at = clock().Now() + r.delay;
      r.timer.Stop();
      // A weak pointer keeps a waiting timer from prolonging the manager's life; if the manager is
      // gone, the callback does nothing.
      std::weak_ptr<FolderManager> self = weak_from_this();
      r.timer = clock().AfterFunc(r.delay, [self, id] {
        if (auto m = self.lock()) m->Request(id, false);
      });
    }
    // An engine is kept after a failed sync as well, but not once the manager is stopping.
    if (en && !stop.stop_requested()) engines_[id] = std::move(en);
  }
  notify();
}

// =============================================================================================
// History operations

Result<SnapshotPage> FolderManager::ListSnapshots(const vexo::base::CancelScope& scope, const std::string& id,
                                                  const std::string& cursor, int64_t pageSize) {
  // Cancelled either by the manager's own stop or, through link, by the caller's scope. link is
  // declared after both and so is destroyed first, which keeps its callback from touching a dead
  // scope.
  vexo::base::CancelScope both(lifetime_.get_token());
  std::stop_callback link(scope.Token(), [&] { both.Cancel(); });
  // A separate engine, not the cached one, so reading history can overlap a running sync and
  // leaves the folder's status unchanged.
  auto en = TRY(newEngine(both.Token(), id));
  return listSnapshots(*en, both.Token(), cursor, pageSize);
}

Result<Snapshot> FolderManager::ReadSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                             const std::string& snapshot) {
  vexo::base::CancelScope both(lifetime_.get_token());
  std::stop_callback link(scope.Token(), [&] { both.Cancel(); });
  auto en = TRY(newEngine(both.Token(), id));
  // The current remote index is fetched first because readSnapshot needs its id alongside the
  // requested snapshot.
  remoteIndex r = TRY(remote(*en, both.Token()));
  return readSnapshot(*en, both.Token(), snapshot, r.Index.ID);
}

// Runs op with exclusive use of the folder and reports through the same status as a sync. It
// blocks until op returns, so callers may capture locals by reference. op itself runs without mu_.
Result<> FolderManager::changeHistory(std::stop_token stop, const std::string& id,
                                      const std::function<Result<>(Engine&, Report&)>& op, Report& report) {
  {
    std::lock_guard lock(mu_);
    entry* e = find(id);
    if (!e || !remoteProvider(e->folder)) return Fail(NewError("sync folder not found"));
    if (statuses_[id].Running || mutating_.contains(id)) {
      return Fail(NewError("wait for this folder's current sync to finish"));
    }
    // Both marks are needed: mutating_ makes runOne drop the folder, while Running makes Save
    // refuse and SyncAutomatic skip it.
    mutating_.insert(id);
    auto& s = statuses_[id];
    s.Running = true;
    s.Error.clear();
    s.Message = "Updating snapshots…";
  }
  notify();
  Result<> outcome;
  auto en = newEngine(stop, id);
  if (en) {
    outcome = op(**en, report);
  } else {
    outcome = Fail(en.error());
  }
  {
    std::lock_guard lock(mu_);
    mutating_.erase(id);
    // An engine cached before the operation is discarded, so the next sync starts with a new one.
    engines_.erase(id);
    auto& s = statuses_[id];
    s.Running = false;
    s.Report = report;
    if (!outcome) {
      s.Error = outcome.error().Message();
      s.Message = "Snapshot operation failed";
    } else {
      retries_.erase(id);
      s.Error.clear();
      auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock().WallNow());
      s.LastSync = SyncTime(now.time_since_epoch());
      s.Message = report.Waiting > 0 ? "Close open canvases to receive changes" : "Up to date";
    }
  }
  notify();
  // Must follow the clearing of Running, since folders marked as running are skipped. It queues
  // automatic and pending folders again, after failure as well as success.
  SyncAutomatic();
  return outcome;
}

Result<syncfolder::Report> FolderManager::CreateSnapshot(const vexo::base::CancelScope& scope, const std::string& id,
                                                         const std::string& name) {
  vexo::base::CancelScope both(lifetime_.get_token());
  std::stop_callback link(scope.Token(), [&] { both.Cancel(); });
  Report report;
  // On failure only the error is returned; the report filled so far is still visible through
  // Status.
  TRY(changeHistory(both.Token(), id, [&](Engine& e, Report& r) { return createSnapshot(e, both.Token(), name, r); },
                    report));
  return report;
}

Result<syncfolder::Report> FolderManager::RestoreFile(const vexo::base::CancelScope& scope, const std::string& id,
                                                      const std::string& snapshot, const std::string& path) {
  vexo::base::CancelScope both(lifetime_.get_token());
  std::stop_callback link(scope.Token(), [&] { both.Cancel(); });
  Report report;
  // Uses the same path as CreateSnapshot, so a restore is refused while the folder is syncing and
  // a sync cannot start in the middle of it.
  TRY(changeHistory(both.Token(), id,
                    [&](Engine& e, Report& r) { return restoreFile(e, both.Token(), snapshot, path, r); }, report));
  return report;
}

}  // namespace plenith::syncfolder
