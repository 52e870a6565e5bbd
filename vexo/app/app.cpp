/*
 * Carries the application from Run through readiness to quitting and the final shutdown. Run
 * starts the back end, whose callbacks arrive at the handler on the UI thread; Ready leads to
 * handleReady, which sets the menu, runs the waiting functions and then posts the launch
 * arguments. A quit passes through prepareQuit, where listeners or windows can cancel it, then
 * loopStopping arms a timer for a loop that hangs, and finish does the shutdown once. Identity,
 * menu and readiness are guarded by mu_, while the quit flags belong to the UI thread, so Quit and
 * Relaunch post their work to the loop. Services are optional pointers that are tested before use.
 */
#include "vexo/app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "vexo/base/fspath.h"
#include "vexo/base/env.h"
#include "vexo/base/log.h"

namespace vexo::app {

namespace {

// _Exit runs no destructors or exit handlers and need not write out buffered output, so both
// streams are flushed first.
void exitNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// The base name of path without a trailing ".exe" (exact case, and only after a longer name).
std::string exeName(const std::string& path) {
  std::string base = base::PathUTF8(base::FSPath(path).filename());
  if (base.size() >= 4 && base.ends_with(".exe")) base.resize(base.size() - 4);
  return base;
}

}  // namespace

// The back end's callbacks, all on the UI thread.
class Application::handler final : public platform::AppHandler {
 public:
  explicit handler(Application& a) : a_(a) {}
  void Activated(bool visible) override { events::Fire(a_.onActivate_, visible); }
  void DidBecomeActive() override { events::Fire(a_.onDidBecomeActive_); }
  void DidResignActive() override { events::Fire(a_.onDidResignActive_); }
  void Dispatch() override { a_.loop_->Drain(); }
  void DisplaysChanged() override { events::Fire(a_.onDisplaysChanged_); }
  void HotkeyPressed(int64_t id) override { events::Fire(a_.onHotkeyPressed_, id); }
  void LocaleChanged() override {
    // With neither a locale service nor a listener the posted function would have nothing to do,
    // so none is posted.
    if (!a_.locale_ && a_.onSystemLocaleChanged_.Len() == 0) return;
    (void)a_.loop_->Post([&a = a_] {
      // The service settles the new language first, so every listener sees it.
      if (a.locale_) a.locale_->SystemLocaleChanged();
      events::Fire(a.onSystemLocaleChanged_);
    });
  }
  void MediaCommand(platform::MediaCommand cmd, std::chrono::nanoseconds pos) override {
    events::Fire(a_.onMediaCommand_, cmd, pos);
  }
  void MenuItemClicked(int64_t id) override {
    if (a_.menus_) a_.menus_->MenuItemClicked(id);
  }
  void NetworkChanged(platform::NetworkStatus s) override { events::Fire(a_.onNetworkChanged_, s); }
  void NotificationClicked(const std::string& id) override {
    if (a_.notifications_) a_.notifications_->NotificationClicked(id);
    events::Fire(a_.onNotificationClick_, id);
  }
  void OpenFiles(const std::vector<std::string>& paths) override {
    for (const auto& p : paths) events::Fire(a_.onOpenFile_, p);
  }
  void OpenURLs(const std::vector<std::string>& urls) override {
    for (const auto& u : urls) events::Fire(a_.onOpenURL_, u);
  }
  void PowerEvent(const platform::PowerEventName& name) override {
    events::Fire(a_.onPowerEvent_, name);
  }
  bool QuitRequested() override {
    // A quit that was already accepted must be answered here: prepareQuit would return false
    // because quitting_ stays set, and the back end would take that as a refusal. After a fresh
    // acceptance just loopStopping is called, not stopLoop, since returning true is itself the
    // go-ahead to the back end.
    if (a_.stopping_) return true;
    if (!a_.prepareQuit()) return false;
    a_.loopStopping();
    return true;
  }
  void Ready() override { a_.handleReady(); }
  void Terminating() override { a_.finish(); }
  void ThemeChanged() override {
    a_.appearanceChanged();
    if (a_.theme_) a_.theme_->SystemThemeChanged();
    events::Fire(a_.onPreferencesChanged_);
  }

 private:
  Application& a_;
};

Application::Application(Options options) : options_(std::move(options)) {
  if (options_.Backend) {
    auto backend = options_.Backend;
    // The lambda holds its own shared pointer, so the back end lives at least as long as the loop
    // that asks for it.
    ownLoop_ = std::make_unique<loop::MainLoop>(
        [backend]() -> platform::Backend& { return *backend; });
    loop_ = ownLoop_.get();
  } else {
    loop_ = &loop::Main();
  }
  clock_ = options_.Clock ? options_.Clock : &base::SystemClock();
  if (!options_.Exit) options_.Exit = exitNow;
  launch_ = options_.Launch ? *options_.Launch : launch::ProcessInfo();
  build_ = options_.Build ? *options_.Build : launch::Build();
  system_ = options_.System ? *options_.System : paths::DefaultSystem();
}

Application::~Application() {
  // The timer's callback captures this, so it is stopped before the members go away.
  forceTimer_.Stop();
  if (windows_) windows_->ApplicationGone(*this);
}

void Application::secondProvider(std::string_view what) {
  base::fatal(fmt::format("vexo: a second {} service was handed to the application", what));
}

void Application::SetClientWriter(ClientWriter w) {
  // Two std::function values cannot be compared, so unlike provide, which accepts the same pointer
  // again, this refuses any second writer while one is set. An empty writer withdraws the current
  // one.
  if (clientWriter_ && w) secondProvider("client writer");
  clientWriter_ = std::move(w);
}

Application& App() {
  static Application a;
  return a;
}

namespace {
// The toolkit's initialisation: the launch arguments, the working folder and the development
// marker are taken before the program's own start-up code can change them.
[[maybe_unused]] const bool initialised = [] {
  (void)launch::ProcessInfo();
  return true;
}();
}  // namespace

// Start-up.

base::Result<> Application::Run() {
  // Tested before the thread check and before running_ is set, so generating needs no back end and
  // does not count as a run. Without a writer it succeeds and does nothing.
  if (auto path = base::Getenv("VEXO_GENERATE"); !path.empty()) {
    return clientWriter_ ? clientWriter_(path) : base::Result<>{};
  }
  if (!Backend().IsMainThread()) {
    return base::Fail(base::NewError(
        "vexo: App.Run must be called from the main thread (the thread that started the "
        "program)"));
  }
  {
    std::lock_guard lock(mu_);
    // running_ is not reset, so a second call fails even after the first has returned or its Init
    // has failed.
    if (running_) return base::Fail(base::NewError("vexo: App.Run called twice"));
    running_ = true;
  }
  if (updates_) updates_->CleanUpdateLeftovers();
  TRY(Backend().Init(std::make_shared<handler>(*this),
                     {.Name = Name(), .ActivationPolicy = ActivationPolicy()}));
  initialized_ = true;
  loop_->SetInitialized(true);
  if (theme_) theme_->ApplyThemeSource();
  if (locale_) locale_->StartLocale();
  if (auto dock = Dock.Menu()) Backend().App().SetDockMenu(dock);
  // Work posted before Run runs once the loop does.
  Backend().Signal();
  auto result = Backend().Run();
  // Terminating or forceStop may have done the shutdown already; finish then returns at once.
  finish();
  return result;
}

void Application::WhenReady(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  if (ready_) {
    // Unlocked first so that Post runs without mu_ held. Testing ready_ and queueing happen under
    // one lock, so fn is either posted here or found by handleReady when it takes the queue.
    lock.unlock();
    (void)loop_->Post(std::move(fn));
    return;
  }
  whenReady_.push_back(std::move(fn));
}

bool Application::IsReady() const {
  std::lock_guard lock(mu_);
  return ready_;
}

void Application::waitReady() {
  std::unique_lock lock(mu_);
  readyCv_.wait(lock, [&] { return ready_; });
}

void Application::handleReady() {
  bool menuSet;
  {
    std::lock_guard lock(mu_);
    menuSet = menuSet_;
  }
  MenuRef defaultMenu;
  // The menu service is called without mu_, because a menu builder that asks for Name or Menu
  // would lock the same non-recursive mutex again.
  if (!menuSet && menus_) defaultMenu = menus_->DefaultMenu();
  std::vector<std::function<void()>> queued;
  MenuRef menu;
  {
    std::lock_guard lock(mu_);
    ready_ = true;
    queued.swap(whenReady_);
    if (!menuSet_) menu_ = defaultMenu;  // a SetMenu in between wins
    menu = menu_;
  }
  readyCv_.notify_all();
  Backend().SetApplicationMenu(menu);
  events::Fire(onReady_);
  for (auto& fn : queued) fn();
  // Behind everything posted so far: the application's ready work comes before the documents.
  (void)loop_->Post([this] { launchArgs(); });
}

void Application::SetMenu(MenuRef menu) {
  bool ready;
  {
    std::lock_guard lock(mu_);
    menu_ = menu;
    menuSet_ = true;
    ready = ready_;
  }
  // Before readiness the menu is just stored, and handleReady passes it to the back end.
  if (ready) loop_->OnMain([&] { Backend().SetApplicationMenu(menu); });
}

MenuRef Application::Menu() const {
  std::lock_guard lock(mu_);
  return menu_;
}

// Identity.

std::optional<platform::PackageInfo> Application::packageInfo() {
  // Looked up once and kept, even when the answer is nothing. The back end's package wins over the
  // build settings, which count only with an identifier: an AppName alone gives no package, and
  // Name goes on to the executable.
  std::call_once(packageOnce_, [&] {
    if (auto p = Backend().App().Package()) {
      package_ = *p;
    } else if (!build_.Identifier.empty()) {
      package_ = platform::PackageInfo{
          .Name = build_.AppName, .Version = build_.Version, .Identifier = build_.Identifier};
    }
  });
  return package_;
}

// The first non-empty source wins: SetName, the package, the executable, then "Vexo". With neither
// of the first two, "/opt/Demo.exe" gives "Demo", while "/opt/Demo.EXE" keeps its ending. The lock
// is released before packageInfo calls the back end.
std::string Application::Name() {
  {
    std::lock_guard lock(mu_);
    if (!name_.empty()) return name_;
  }
  if (auto p = packageInfo(); p && !p->Name.empty()) return p->Name;
  if (launch_.Executable.empty()) return "Vexo";
  return exeName(launch_.Executable);
}

std::string Application::Version() {
  {
    std::lock_guard lock(mu_);
    if (!version_.empty()) return version_;
  }
  if (auto p = packageInfo()) return p->Version;
  return "";
}

std::string Application::ActivationPolicy() {
  std::lock_guard lock(mu_);
  return policy_.empty() ? app::ActivationPolicy::Regular.str() : policy_;
}

void Application::SetName(std::string name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}
void Application::SetVersion(std::string version) {
  std::lock_guard lock(mu_);
  version_ = std::move(version);
}
void Application::SetActivationPolicy(std::string policy) {
  std::lock_guard lock(mu_);
  policy_ = std::move(policy);
}

void Application::needsApp(std::string_view op) {
  // The thread is tested first, so other threads never read initialized_, which is a plain bool of
  // the UI thread.
  if (Backend().IsMainThread() && !initialized_) {
    base::fatal(fmt::format("vexo: {} called before App.Run; call it once the application is "
                            "ready (App.WhenReady)",
                            op));
  }
}

void Application::Focus() {
  needsApp("App.Focus");
  loop_->OnMain([&] { Backend().App().Activate(); });
}

bool Application::IsActive() {
  needsApp("App.IsActive");
  return loop_->OnMainValue([&] { return Backend().App().IsActive(); });
}

void Application::SetLocale(std::string_view tag) {
  if (locale_) locale_->SetLocale(tag);
}

std::string Application::Locale() { return locale_ ? locale_->Locale() : std::string(); }

i18n::Region Application::Region() { return locale_ ? locale_->Region() : i18n::Region{}; }

base::Result<> Application::AddRecentDocument(const std::string& path) {
  return recent_ ? recent_->AddRecentDocument(path) : base::Result<>{};
}

base::Result<> Application::ClearRecentDocuments() {
  needsApp("App.ClearRecentDocuments");
  return recent_ ? recent_->ClearRecentDocuments() : base::Result<>{};
}

std::vector<std::string> Application::RecentDocuments() {
  return recent_ ? recent_->RecentDocuments() : std::vector<std::string>{};
}

base::Result<std::string> Application::Path(const paths::PathName& name) {
  std::string override;
  {
    std::lock_guard lock(mu_);
    // The override is copied and the lock released before Name is called below, since Name locks
    // mu_ itself and would deadlock. Without an entry the override stays empty.
    if (auto it = paths_.find(name); it != paths_.end()) override = it->second;
  }
  return paths::Path(name, Name(), override, system_);
}

// Quitting.

void Application::Quit() {
  (void)loop_->Post([this] {
    if (stopping_) {
      Backend().Quit();
      return;
    }
    if (prepareQuit()) stopLoop();
  });
}

bool Application::prepareQuit() {
  if (quitting_) return false;
  events::QuitEvent before;
  events::Fire(onBeforeQuit_, before);
  if (before.DefaultPrevented()) return false;
  // Set before the windows close, so that lastWindowClosed ignores the last of them instead of
  // starting another quit. It stays set after success, which makes a further prepareQuit return
  // false; each cancelled path clears it so a later quit can try again.
  quitting_ = true;
  if (windows_ && !windows_->CloseWindows()) {
    quitting_ = false;
    return false;
  }
  events::QuitEvent will;
  events::Fire(onWillQuit_, will);
  if (will.DefaultPrevented()) {
    quitting_ = false;
    return false;
  }
  // These steps wait until nothing can cancel the quit any more: stopNativeCalls cannot be undone,
  // as nativeStopped_ never returns to false.
  if (clipboard_) clipboard_->FlushClipboard();
  stopNativeCalls();
  return true;
}

void Application::stopLoop() {
  // stopping_ has to be set before the back end is told to quit, so that a QuitRequested arriving
  // in response is answered with true.
  loopStopping();
  Backend().Quit();
}

void Application::loopStopping() {
  stopping_ = true;
  // The timer only posts: a loop that did stop refuses the post, and nothing happens.
  forceTimer_ = clock_->AfterFunc(kQuitTimeout, [this] {
    (void)loop_->Post([this] { forceStop(); });
  });
}

void Application::forceStop() {
  // ended_ is set near the start of finish, so a post that arrives after the shutdown has begun
  // does nothing.
  if (ended_) return;
  base::Log("vexo: the event loop did not stop within {}s of quitting; ending the process",
            kQuitTimeout.count());
  finish();
  options_.Exit(kForcedStopStatus);
}

void Application::finish() {
  // Run, Terminating and forceStop can each get here; the exchange lets the first through and
  // turns the others away.
  if (finished_.exchange(true)) return;
  ended_ = true;
  // Terminating can arrive without prepareQuit, so pending calls may still be waiting. After a
  // normal quit the map is already empty and this has no effect.
  stopNativeCalls();
  // Watchers may be waiting for the UI thread themselves: wait for them while the main loop
  // keeps running, never blocked.
  if (onStopFileWatches_.Len() > 0) loop_->OffMain([this] { events::Fire(onStopFileWatches_); });
  if (clipboard_) clipboard_->CloseClipboard();
  Backend().Clipboard().Close();
  if (windows_) windows_->SaveWindowState();
  events::Fire(onQuit_);
  // Comes after the window state is saved and the quit listeners have run, so the new process does
  // not start ahead of them. Shutdown is last because the file watches above need a running loop.
  if (relaunch_ && updates_) updates_->RelaunchNow();
  loop_->Shutdown();
}

void Application::lastWindowClosed() {
  if (quitting_) return;
  if (onWindowAllClosed_.Len() > 0) {
    events::Fire(onWindowAllClosed_);
    return;
  }
  Quit();
}

void Application::Relaunch() {
  (void)loop_->Post([this] {
    if (stopping_) {
      // The quit is already accepted, so setting the flag is enough for finish to start the
      // program again.
      relaunch_ = true;
      Backend().Quit();
      return;
    }
    relaunch_ = true;
    Backend().App().AllowForeground();
    if (prepareQuit()) {
      stopLoop();
    } else {
      // Cleared after a cancelled quit, or a later ordinary quit would start the program again.
      relaunch_ = false;
    }
  });
}

// Native operations that complete later.

std::optional<uint64_t> Application::addNativeCall(std::function<void(NativeResult)> fn) {
  {
    std::lock_guard lock(nativeMu_);
    if (!nativeStopped_) {
      // The counter is raised before use, so the first id is 1 and 0 is never given out.
      native_.emplace(++nextNative_, std::move(fn));
      return nextNative_;
    }
  }
  // fn was not moved on this path. It runs on the caller's thread and outside the lock, so it may
  // register another call without deadlocking.
  fn(NativeResult{.err = loop::ErrStopped});
  return std::nullopt;
}

std::function<void(NativeResult)> Application::takeNativeCall(uint64_t id) {
  std::lock_guard lock(nativeMu_);
  auto it = native_.find(id);
  // An empty function means the id is unknown, already taken or swept up by stopNativeCalls, so
  // test it before calling. Removal under the lock ensures that a callback goes either to the
  // completion or to the stop, not to both.
  if (it == native_.end()) return nullptr;
  auto fn = std::move(it->second);
  native_.erase(it);
  return fn;
}

void Application::stopNativeCalls() {
  std::map<uint64_t, std::function<void(NativeResult)>> pending;
  {
    std::lock_guard lock(nativeMu_);
    // Set under the same lock as the swap, so no call can slip into the map afterwards and wait
    // forever. The callbacks then run unlocked, in order of registration because the ids ascend.
    nativeStopped_ = true;
    pending.swap(native_);
  }
  for (auto& [id, fn] : pending) fn(NativeResult{.err = loop::ErrStopped});
}

// Launch arguments.

void Application::launchArgs() {
  std::vector<std::string> args;
  // Drops the program name: {"demo", "a.txt"} leaves {"a.txt"}. The size test also keeps begin() +
  // 1 from being formed on an empty list.
  if (launch_.Args.size() > 1) args.assign(launch_.Args.begin() + 1, launch_.Args.end());
  deliverArgs(args, launch_.StartDir);
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(launchMu_);
    // Set after delivery, so a function that an open listener registers through WhenLaunched joins
    // this queue and runs below in the same pass.
    launched_ = true;
    waiting.swap(whenLaunched_);
  }
  for (auto& fn : waiting) fn();
}

void Application::deliverArgs(const std::vector<std::string>& args, const std::string& folder) {
  // All URLs are announced before any file, whatever their order on the command line.
  for (const auto& u : launch::URLArgs(args, build_, launch::RegisteredSchemes())) {
    events::Fire(onOpenURL_, u);
  }
  for (const auto& f : launch::FileArgs(args, folder, build_, launch::IsRegularFile)) {
    events::Fire(onOpenFile_, f);
  }
}

void Application::WhenLaunched(std::function<void()> fn) {
  std::unique_lock lock(launchMu_);
  if (launched_) {
    lock.unlock();
    (void)loop_->Post(std::move(fn));
    return;
  }
  whenLaunched_.push_back(std::move(fn));
}

}  // namespace vexo::app
