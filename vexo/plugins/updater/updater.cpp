#include "vexo/plugins/updater/updater.h"

#include <algorithm>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/rfc3339.h"
#include "vexo/base/task.h"
#include "vexo/modules/updater.h"
#include "vexo/plugins/updater/session.h"
#include "vexo/plugins/updater/web.h"

namespace vexo::updater {
namespace {

std::atomic<Updater*> gUpdater{nullptr};


}  // namespace

std::string writeState(const state& s) {
  base::json::Writer w;
  w.BeginObject();
  if (s.AutomaticChecks) {
    w.Key("automaticChecks");
    w.Bool(*s.AutomaticChecks);
  }
  if (s.AutomaticDownloads) {
    w.Key("automaticDownloads");
    w.Bool(true);
  }
  if (!s.SkippedVersion.empty()) {
    w.Key("skippedVersion");
    w.String(s.SkippedVersion);
  }
  if (s.LastCheck != Time{}) {
    w.Key("lastCheck");
    w.String(base::FormatRFC3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(s.LastCheck)));
  }
  w.EndObject();
  return w.Finish().value_or("{}");
}

base::Result<state> readState(std::string_view json) {
  auto v = TRY(base::json::Parse(json));
  if (!v.IsObject()) return base::Fail(base::NewError("updater: the state is not an object"));
  state s;
  if (const auto* a = v.Find("automaticChecks"); a && !a->IsNull()) s.AutomaticChecks = TRY(a->Bool());
  if (const auto* a = v.Find("automaticDownloads"); a && !a->IsNull()) s.AutomaticDownloads = TRY(a->Bool());
  if (const auto* a = v.Find("skippedVersion"); a && !a->IsNull()) s.SkippedVersion = std::string(TRY(a->String()));
  if (const auto* a = v.Find("lastCheck"); a && !a->IsNull()) {
    auto t = base::ParseRFC3339(TRY(a->String()));
    if (!t) return base::Fail(base::NewError("updater: lastCheck is not an RFC 3339 time"));
    s.LastCheck = std::chrono::time_point_cast<Time::duration>(*t);
  }
  return s;
}

Time nextCheck(Time lastCheck, Time failed, std::chrono::nanoseconds interval, Time now) {
  if (interval <= std::chrono::nanoseconds::zero()) interval = kDefaultInterval;
  Time base = lastCheck > now ? now : lastCheck;
  Time next = base + std::chrono::duration_cast<Time::duration>(interval);
  if (failed != Time{}) {
    Time retry = failed + std::chrono::duration_cast<Time::duration>(std::min(interval, kMaxRetry));
    if (retry > next) next = retry;
  }
  return next;
}

Updater::Updater(Options options, OpenFn open, Host host)
    : options_(std::move(options)), open_(std::move(open)), host_(std::move(host)) {
  if (options_.Interval <= std::chrono::nanoseconds::zero()) options_.Interval = kDefaultInterval;
  if (!host_.Go) host_.Go = [](std::function<void()> fn) { base::Go(std::move(fn)); };
  if (!host_.RunOnMain) host_.RunOnMain = [](std::function<void()> fn) { fn(); };
  if (!host_.PostMain) host_.PostMain = [](std::function<void()> fn) { fn(); };
}

Updater::~Updater() {
  std::shared_ptr<session> s;
  {
    std::lock_guard lock(mu_);
    running_ = false;
    if (timer_) timer_->Stop();
    s = session_;
  }
  if (unsubscribeResume_) unsubscribeResume_();
  if (s) s->close();
}

base::Clock& Updater::clock() const { return host_.Clock ? *host_.Clock : base::SystemClock(); }
Time Updater::now() const { return clock().WallNow(); }

void Updater::load() {
  std::call_once(loaded_, [&] {
    std::lock_guard lock(mu_);
    if (!host_.UserData) return;
    auto dir = host_.UserData();
    if (!dir) return;
    path_ = *dir + "/" + std::string(kStateFile);
    auto bytes = base::ReadFile(path_, kMaxStateFile);
    if (!bytes) return;
    auto s = readState(*bytes);
    if (s) {
      state_ = std::move(*s);
      return;
    }
    // Read as defaults and soon written over: the damaged file is kept beside it, once.
    std::string kept = path_ + ".damaged";
    if (!base::Exists(kept).value_or(true)) {
      if (auto w = base::WriteFileAtomic(kept, *bytes); !w) base::Log("updater: keeping {}: {}", kept, w.error());
    }
  });
}

void Updater::save() {
  if (path_.empty()) return;
  // Never shown to the user; a failure keeps the old file and is logged.
  if (auto r = base::WriteFileAtomic(path_, writeState(state_)); !r) {
    base::Log("updater: saving {}: {}", path_, r.error());
  }
}

void Updater::start() {
  if (!host_.Enabled || !host_.Enabled()) return;
  load();
  {
    std::lock_guard lock(mu_);
    running_ = true;
  }
  if (host_.OnResume) {
    unsubscribeResume_ = host_.OnResume([this] { host_.Go([this] { schedule(); }); });
  }
  schedule();
}

void Updater::schedule() {
  std::lock_guard lock(mu_);
  if (timer_) timer_->Stop();
  timer_.reset();
  delay_.reset();
  if (!running_ || session_ || installed_) return;
  bool on = state_.AutomaticChecks ? *state_.AutomaticChecks : !options_.DisableAutomaticChecks;
  if (!on) return;
  std::chrono::nanoseconds d = kLaunchDelay;
  if (launchChecked_) {
    d = std::max<std::chrono::nanoseconds>(nextCheck(state_.LastCheck, failed_, options_.Interval, now()) - now(),
                                           kLaunchDelay);
  }
  delay_ = d;
  timer_ = clock().AfterFunc(d, [this] { host_.Go([this] { begin(false); }); });
}

std::optional<std::chrono::nanoseconds> Updater::armed() {
  std::lock_guard lock(mu_);
  return delay_;
}

void Updater::CheckForUpdates() {
  host_.Go([this] { begin(true); });
}

std::function<void()> Updater::onChange(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  int id = nextCallback_++;
  callbacks_.emplace_back(id, std::move(fn));
  return [this, id] {
    std::lock_guard lock(mu_);
    std::erase_if(callbacks_, [&](const auto& c) { return c.first == id; });
  };
}

void Updater::begin(bool user) {
  load();
  auto t = texts();
  std::shared_ptr<session> s;
  {
    std::unique_lock lock(mu_);
    if (session_) {
      auto open = session_;
      lock.unlock();
      if (user) open->promote();
      return;
    }
    if (!user && installed_) return;
    s = std::make_shared<session>(*this, t, user);
    session_ = s;
    launchChecked_ = true;
    if (timer_) timer_->Stop();
    timer_.reset();
    delay_.reset();
  }
  run(s);
  end(s);
}

void Updater::end(const std::shared_ptr<session>& s) {
  {
    std::lock_guard lock(mu_);
    if (session_ == s) session_.reset();
  }
  s->close();
  schedule();
}

void Updater::checked(const base::Error* err, const std::string& version, bool user) {
  if (err) {
    {
      std::lock_guard lock(mu_);
      failed_ = now();
    }
    update([](state&, std::string& available) { available.clear(); });
    return;
  }
  {
    std::lock_guard lock(mu_);
    failed_ = {};
  }
  Time at = now();
  update([&](state& s, std::string& available) {
    s.LastCheck = at;
    available = version;
    if (!user && version == s.SkippedVersion) available.clear();
  });
}

void Updater::update(const std::function<void(state&, std::string&)>& change) {
  load();
  std::vector<std::function<void()>> notify;
  {
    std::lock_guard lock(mu_);
    state before = state_;
    std::string avail = available_;
    change(state_, available_);
    save();
    if (!(before == state_) || avail != available_) {
      for (auto& [_, fn] : callbacks_) notify.push_back(fn);
    }
  }
  if (notify.empty()) return;
  host_.Go([this, notify = std::move(notify)] {
    host_.PostMain([notify] {
      for (const auto& fn : notify) fn();
    });
  });
}

std::shared_ptr<const text> Updater::texts() {
  std::string lang = options_.Language;
  if (lang.empty() && host_.Locale) lang = host_.Locale();
  std::lock_guard lock(textMu_);
  if (!text_ || lang != textLang_) {
    text_ = newText(lang, options_.Strings);
    textLang_ = lang;
  }
  return text_;
}

std::optional<std::string> Updater::icon() {
  if (!options_.Icon.empty()) return options_.Icon;
  if (host_.ResourceIcon) return host_.ResourceIcon();
  return std::nullopt;
}

base::Result<std::optional<release>> Updater::checkRelease(std::stop_token stop) {
  if (!host_.Check) return std::optional<release>{};
  return host_.Check(stop);
}

state Updater::current() {
  load();
  std::lock_guard lock(mu_);
  return state_;
}

std::string Updater::available() {
  std::lock_guard lock(mu_);
  return available_;
}

std::optional<release> Updater::installedRelease() {
  std::lock_guard lock(mu_);
  return installed_;
}

std::shared_ptr<session> Updater::openSession() {
  std::lock_guard lock(mu_);
  return session_;
}

void Updater::markInstalled(const release& r) {
  std::lock_guard lock(mu_);
  installed_ = r;
}

plugin::Plugin NewPlugin(Options options, OpenFn open, std::function<Host()> host) {
  auto svc = std::make_shared<service>();
  auto setup = [options = std::move(options), open = std::move(open), host = std::move(host), svc]() -> base::Result<> {
    TRY(checkStrings(options.Strings));
    Host h = host ? host() : defaultHost();
    auto u = std::make_unique<Updater>(options, open, h);
    Updater* expected = nullptr;
    if (!gUpdater.compare_exchange_strong(expected, u.get())) {
      return base::Fail(base::NewError("another updater plugin is used"));
    }
    Updater* p = u.release();  // lives as long as the process
    svc->u = p;
    auto begin = [p] { p->host().Go([p] { p->start(); }); };
    if (p->host().WhenReady) {
      p->host().WhenReady(begin);
    } else {
      begin();
    }
    return {};
  };
  return plugin::Plugin{.Name = "updater", .Service = describeService(svc), .Setup = std::move(setup)};
}

Updater* processUpdater() { return gUpdater.load(); }

void CheckForUpdates() {
  Updater* u = gUpdater.load();
  if (!u) base::fatal("updater: the plugin is not used: call vexo.Use(updater.Plugin) before App.Run");
  u->CheckForUpdates();
}

}  // namespace vexo::updater
