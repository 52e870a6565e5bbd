/*
 * Finds a newer release and replaces the program's folder with it. Check requires Enabled, takes
 * the custom source or builds one for the feed, and lets checkUpdate turn a newer manifest into an
 * Update. That record carries the manifest, key, source and settings, so Install needs nothing
 * more from the module. Built-in downloads pass through httpGet and one client shared by the
 * process, whose creation and reset are guarded by a mutex.
 */
#include "vexo/modules/updater.h"

#include <filesystem>
#include <mutex>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/rfc3339.h"
#include "vexo/base/task.h"
#include "vexo/internal/http/http.h"
#include "vexo/internal/update/feed.h"
#include "vexo/launch/launch.h"
#include "vexo/netproxy/netproxy.h"

namespace vexo::modules {

using base::Fail;
using base::Result;

// Shared and constant, so an Update can outlive the module that made it and read the settings
// without a lock.
struct UpdateContext {
  UpdaterSettings settings;
};

namespace {

// Accepts both kinds of separator: "/opt/app/run" gives "/opt/app", "/run" gives "/" and a bare
// "run" gives ".".
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

Result<std::string> targetOf(const UpdaterSettings& s) {
  std::string exe = s.Executable;
  std::error_code ec;
  // Links are resolved so that the folder replaced is the one with the real program, not the one
  // with the link. If that fails, the recorded path is used.
  auto resolved = std::filesystem::canonical(std::filesystem::path(exe), ec);
  if (!ec) exe = resolved.string();
  // The AppImage runtime sets this variable; the program then runs from a mounted image whose
  // files cannot be replaced.
  if (auto image = s.Getenv("APPIMAGE"); image && !image->empty()) {
    return Fail(base::NewError("vexo: AppImages cannot update themselves"));
  }
  if (exe.empty()) return Fail(base::NewError("vexo: the program's path is unknown"));
  return folderOf(exe);
}

// The updater's rule for every address, redirect targets included.
Result<> allowed(std::string_view address) {
  auto u = http::ParseURL(address);
  if (u) {
    if (u->scheme == "https") return {};
    if (u->scheme == "http") {
      if (u->host == "localhost") return {};
      if (auto ip = http::ParseIP(u->host); ip && http::IsLoopbackIP(*ip)) return {};
    }
  }
  return Fail(base::Errorf("refusing to download {}: updates need HTTPS", address));
}

struct sharedState {
  std::mutex mu;
  std::string caFile;
  std::shared_ptr<http::Client> client;
};

sharedState& shared() {
  static sharedState s;
  return s;
}

// One client for the process, made on first use: connections are pooled across requests.
Result<std::shared_ptr<http::Client>> sharedClient() {
  sharedState& s = shared();
  std::lock_guard lock(s.mu);
  if (!s.client) {
    http::Options o;
    o.check = allowed;
    o.proxy = netproxy::Proxy;
    o.caFile = s.caFile;
    // On failure nothing is stored, so the next request tries again.
    s.client = TRY(http::NewClient(std::move(o)));
  }
  return s.client;
}

}  // namespace

namespace detail {
void setTestCAFile(std::string path) {
  sharedState& s = shared();
  std::lock_guard lock(s.mu);
  s.caFile = std::move(path);
  // The path is read only when a client is made, so the old one must go for the new path to count.
  // A request under way keeps its client through its own pointer.
  s.client.reset();
}
}  // namespace detail

Result<std::unique_ptr<base::Reader>> httpGet(std::stop_token stop, std::string_view address) {
  // Comes before the HTTPS rule so that a malformed address is reported as such and not as a
  // missing HTTPS.
  if (!http::ParseURL(address)) return Fail(base::Errorf("parse {}: invalid URL", base::Quote(address)));
  TRY(allowed(address));
  auto client = TRY(sharedClient());
  http::Request req{std::string(address), {{"User-Agent", "vexo-updater"}}};
  auto r = TRY(client->Get(std::move(stop), req));
  if (r.status != 200) {
    r.body.reset();
    return Fail(base::Errorf("GET {}: {}", address, r.statusLine));
  }
  return std::move(r.body);
}

Result<std::unique_ptr<base::Reader>> feedSource::Manifest(std::stop_token stop, bool prerelease) {
  // The stop token is copied here, not moved, because the fetch below needs it again.
  auto resolved = TRY(prerelease ? update::ResolvePrereleaseFeed(stop, address_, get_)
                                 : update::ResolveFeed(stop, address_, get_));
  return get_(stop, resolved);
}

Result<std::unique_ptr<base::Reader>> feedSource::Open(std::stop_token stop, std::string_view address) {
  return get_(stop, address);
}

UpdaterSettings DefaultUpdaterSettings() {
  const launch::BuildSettings& b = launch::Build();
  const launch::Process& p = launch::ProcessInfo();
  UpdaterSettings s;
  s.FeedURL = b.UpdateFeedURL;
  s.PublicKey = b.UpdatePublicKey;
  s.Production = b.Production;
  s.Version = b.Version;
  s.Getenv = [](const std::string& name) { return base::LookupEnv(name); };
  s.Executable = p.Executable;
  s.Args = p.Args;
  s.StartDir = p.StartDir;
  s.DevMarker = p.Dev;
#ifdef VEXO_UPDATE_TEST_FEED
  // Test builds only (the CMake option, off in a release): anyone who can set the environment
  // could otherwise install code signed with a key of their own.
  if (auto feed = base::LookupEnv("VEXO_TEST_UPDATE_FEED")) s.FeedURL = *feed;
  if (auto key = base::LookupEnv("VEXO_TEST_UPDATE_KEY")) s.PublicKey = *key;
  // A relaunch ends the process with the development status instead of starting the program.
  if (base::LookupEnv("VEXO_TEST_UPDATE_DEV") == "1") s.DevMarker = true;
#endif
  return s;
}

Result<std::optional<Update>> checkUpdate(std::stop_token stop, std::shared_ptr<UpdateSource> source,
                                          std::string_view key, std::string_view running, bool prerelease,
                                          std::shared_ptr<const UpdateContext> context) {
  auto wrap = [](const base::Error& e) { return base::Wrap(e, "vexo: checking for updates"); };
  auto stream = source->Manifest(stop, prerelease);
  if (!stream) return Fail(wrap(stream.error()));
  // The limit keeps a feed that never ends from filling the memory.
  auto text = base::ReadAll(**stream, update::kMaxManifest);
  stream->reset();
  if (!text) return Fail(wrap(text.error()));
  auto m = update::ReadManifest(*text);
  if (!m) return Fail(wrap(m.error()));
  // An installation cannot do without these three; notes and date may be missing.
  if (m->Version.empty() || m->URL.empty() || m->Signature.empty()) {
    return Fail(base::NewError("vexo: checking for updates: incomplete manifest"));
  }
  // Having nothing newer is a success with an empty value: running 1.1, a manifest for 1.1 or 1.0
  // ends here.
  if (update::Compare(m->Version, running) <= 0) return std::optional<Update>();
  Update u;
  u.Version = m->Version;
  u.Notes = m->Notes;
  // An unreadable date does not fail the check; Date stays zero.
  if (auto date = base::ParseRFC3339(m->Date)) {
    u.Date = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*date);
  }
  // Moved only after the fields above were copied out of it.
  u.manifest_ = std::move(*m);
  u.key_ = std::string(key);
  u.source_ = std::move(source);
  u.running_ = std::string(running);
  u.context_ = std::move(context);
  return std::optional<Update>(std::move(u));
}

Result<> Update::Install(std::stop_token stop, const update::Progress& progress) const {
  UpdaterSettings fallback;
  // Without a context the process's defaults apply; fallback is declared outside the expression so
  // that the reference stays valid to the end.
  const UpdaterSettings& s = context_ ? context_->settings : (fallback = DefaultUpdaterSettings());
  std::string target = TRY(targetOf(s));
  update::Getter get = httpGet;
  if (source_) {
    // The getter holds its own share of the source, so the source lives as long as the getter
    // does.
    get = [source = source_](std::stop_token st, std::string_view address) { return source->Open(st, address); };
  }
  auto r = update::InstallUpdate(stop, get, key_, running_, target, manifest_, progress, s.Install);
  if (!r) return Fail(base::Wrap(r.error(), "vexo: installing the update"));
  return {};
}

UpdaterModule::UpdaterModule(UpdaterSettings settings)
    : context_(std::make_shared<const UpdateContext>(UpdateContext{std::move(settings)})) {}

Result<std::string> UpdaterModule::installTarget() const { return targetOf(context_->settings); }

bool UpdaterModule::Enabled() const {
  const UpdaterSettings& s = context_->settings;
  if (s.FeedURL.empty() || s.PublicKey.empty()) return false;
  bool production = s.Production == "1" || s.Getenv("VEXO_ENV").value_or("") == "production";
  if (!production) return false;
  auto target = installTarget();
  if (!target) return false;
  // Replacing a folder takes write access to its parent, so this is tried for real: for /opt/App a
  // temporary folder is made in /opt and removed again. Every call that gets this far touches the
  // disk.
  auto probe = base::MkdirTemp(folderOf(*target), ".vexo-update-");
  if (!probe) return false;
  (void)base::Remove(*probe);
  return true;
}

void UpdaterModule::SetSource(std::shared_ptr<UpdateSource> source) {
  std::lock_guard lock(mu_);
  source_ = std::move(source);
}

Result<std::optional<Update>> UpdaterModule::Check(std::stop_token stop) const {
  if (!Enabled()) return Fail(base::NewError("vexo: updates are not enabled for this build"));
  std::shared_ptr<UpdateSource> source;
  {
    std::lock_guard lock(mu_);
    // Copied out so that the lock is not held during the network access; a SetSource meanwhile
    // counts from the next check.
    source = source_;
  }
  const UpdaterSettings& s = context_->settings;
  if (!source) source = std::make_shared<feedSource>(s.FeedURL);
  return checkUpdate(std::move(stop), std::move(source), s.PublicKey, s.Version, Prereleases(), context_);
}

void UpdaterModule::CleanUpdateLeftovers() {
  const std::string& exe = context_->settings.Executable;
  if (exe.empty()) return;
  // Captures the folder by value, as the work may run on another thread after this call has
  // returned.
  auto work = [folder = folderOf(exe)] { update::CleanUpdateLeftovers(folder); };
  if (context_->settings.Go) {
    context_->settings.Go(work);
  } else {
    base::Go(work);
  }
}

void UpdaterModule::RelaunchNow() {
  const UpdaterSettings& s = context_->settings;
  if (s.DevMarker) update::ExitNow(75);
  if (s.Executable.empty()) return;
  std::vector<std::string> args;
  // The first argument is the program itself, which is passed separately: {"app", "--x"} hands on
  // {"--x"}. The size test keeps begin() + 1 valid for an empty list.
  if (s.Args.size() > 1) args.assign(s.Args.begin() + 1, s.Args.end());
  (void)update::StartDetached(s.Executable, args, s.StartDir);
}

}  // namespace vexo::modules
