/*
 * Pumps messages and frame requests on the UI thread and turns simulated user and system actions
 * into handler calls. Init stores the handler and must succeed before Run, while Step and Drain
 * pump the same queue in bounded turns. The mutex guards the queue, the frame list and the wake
 * and quit flags, and is released around each message and frame delivery so that these can call
 * back in. Windows, trays, menus and hotkeys are kept without that lock.
 */
#include "vexo/internal/headless/backend.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "vexo/base/fspath.h"
#include "vexo/base/format.h"

namespace vexo::headless {

Backend::Backend(Options options) : options_(std::move(options)), mainThread_(std::this_thread::get_id()) {
  // Must come before lastInput_ is set below, which calls Now: calling an empty std::function
  // throws.
  if (!options_.Now) options_.Now = [] { return std::chrono::steady_clock::now(); };
  theme_.systemDark_ = options_.Dark;
  theme_.prefs_ = options_.Preferences;
  screen_.displays_ = options_.Displays;
  network_.status_ = options_.Network;
  app_.package_ = options_.Package;
  app_.languages_ = options_.Languages;
  app_.region_ = options_.Region;
  power_.lastInput_ = options_.Now();
}

Backend::~Backend() = default;

std::shared_ptr<Backend> New(Options options) { return std::make_shared<Backend>(std::move(options)); }

void Backend::requireMain(const char* op) {
  if (!IsMainThread()) base::fatal(fmt::format("headless: {} called off the UI thread", op));
}

base::Result<> Backend::Init(std::shared_ptr<platform::AppHandler> handler,
                             const platform::AppOptions& options) {
  requireMain("Init");
  if (!handler) return base::Fail(base::NewError("headless: Init needs an application handler"));
  if (initialized_) return base::Fail(base::NewError("headless: Init called twice"));
  handler_ = std::move(handler);
  appOptions_ = options;
  // Set after handler_ because Signal may run on another thread: once it reads true here, the
  // handler its message uses is in place.
  initialized_ = true;
  return {};
}

// Calls from other threads notify while they hold the lock: the UI thread may destroy the back
// end as soon as it sees their effect, so their last touch of it must be the unlock, which the
// UI thread's next lock waits for.
void Backend::Post(std::function<void()> message) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(message));
  cv_.notify_all();
}

// Collapses bursts: however many calls arrive before the UI thread gets to the message, one
// Dispatch is queued. Before Init a signal is dropped, not remembered.
void Backend::Signal() {
  if (!initialized_) return;
  if (signalled_.exchange(true)) return;
  Post([this] {
    // Cleared before Dispatch, so that a Signal arriving while it runs queues another message;
    // cleared afterwards, that signal would be lost.
    signalled_ = false;
    handler_->Dispatch();
  });
}

// Ends the wait of Step without queuing anything. Run's wait condition ignores woken_, so a
// running loop goes back to sleep.
void Backend::Wake() {
  std::lock_guard lock(mu_);
  woken_ = true;
  cv_.notify_all();
}

void Backend::Quit() {
  std::lock_guard lock(mu_);
  quit_ = true;
  cv_.notify_all();
}

// Expects the lock held and returns with it held, but runs the message unlocked, so that the
// message can call Post, Quit or Drain without deadlock. The message leaves the queue first, so a
// nested Drain cannot run it again.
bool Backend::runOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  auto message = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  message();
  lock.lock();
  return true;
}

// Also runs messages that are queued by the messages it runs, and returns only once the queue is
// empty.
int64_t Backend::runQueued(std::unique_lock<std::mutex>& lock) {
  int64_t n = 0;
  while (runOne(lock)) ++n;
  return n;
}

// Holds the surface weakly, so a pending frame does not keep it alive.
void Backend::frameRequested(std::weak_ptr<Surface> surface) {
  std::lock_guard lock(mu_);
  frames_.push_back(std::move(surface));
  cv_.notify_all();
}

int64_t Backend::deliverFrames(std::unique_lock<std::mutex>& lock) {
  // Takes the whole list before delivering: a surface that asks for its next frame while drawing
  // lands in the new list and waits for the next round, so an animation cannot keep this loop
  // going.
  auto due = std::move(frames_);
  frames_.clear();
  lock.unlock();
  int64_t n = 0;
  for (auto& weak : due) {
    // A surface that is gone, or no longer wants its frame by now, is skipped and not counted.
    if (auto s = weak.lock(); s && s->frameRequested_) {
      s->deliverFrame(true);
      ++n;
    }
  }
  lock.lock();
  return n;
}

base::Result<> Backend::Run() {
  requireMain("Run");
  if (!initialized_) return base::Fail(base::NewError("headless: Run called before Init"));
  if (running_.exchange(true)) return base::Fail(base::NewError("headless: Run is already running"));
  std::unique_lock lock(mu_);
  // At the front, so Ready runs before messages posted ahead of Run.
  queue_.push_front([this] { handler_->Ready(); });
  while (true) {
    // The order sets priorities: messages first, then quitting, then frames. Messages queued
    // before or after Quit therefore still run until the queue is empty, while frames still
    // pending at that point are not delivered.
    if (runOne(lock)) continue;
    if (quit_) {
      quit_ = false;
      break;
    }
    if (!frames_.empty()) {
      deliverFrames(lock);
      continue;
    }
    cv_.wait(lock, [&] { return !queue_.empty() || quit_ || !frames_.empty(); });
  }
  woken_ = false;
  running_ = false;
  return {};
}

void Backend::Step() {
  requireMain("Step");
  std::unique_lock lock(mu_);
  if (queue_.empty() && frames_.empty() && !woken_ && !quit_) {
    cv_.wait_for(lock, options_.StepWait,
                 [&] { return !queue_.empty() || !frames_.empty() || woken_ || quit_; });
  }
  // Reset before the messages run, so a Wake made by one of them cuts short the next Step instead
  // of being lost.
  woken_ = false;
  runQueued(lock);
  if (!frames_.empty()) {
    deliverFrames(lock);
    runQueued(lock);
  }
}

// Never waits. Two queued messages and one due frame whose delivery posts another message give 2 +
// 1 + 1 = 4.
int64_t Backend::Drain() {
  requireMain("Drain");
  std::unique_lock lock(mu_);
  int64_t n = runQueued(lock);
  n += deliverFrames(lock);
  n += runQueued(lock);
  return n;
}

base::Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(
    std::function<void(const platform::FileWatchNotice&)> notify) {
  if (!notify) return base::Fail(base::NewError("headless: a file watch needs a notice function"));
  auto w = std::make_shared<FileWatch>(std::move(notify));
  // The list holds watches weakly and the caller owns them; entries whose watch has gone are
  // dropped here, before each addition.
  std::erase_if(watches_, [](const auto& weak) { return weak.expired(); });
  watches_.push_back(w);
  return std::shared_ptr<platform::FileWatch>(w);
}

std::vector<std::shared_ptr<FileWatch>> Backend::FileWatches() const {
  std::vector<std::shared_ptr<FileWatch>> out;
  for (const auto& weak : watches_) {
    if (auto w = weak.lock()) out.push_back(std::move(w));
  }
  return out;
}

base::Result<std::shared_ptr<platform::Tray>> Backend::NewTray(
    std::shared_ptr<platform::TrayHandler> handler) {
  requireMain("NewTray");
  if (!handler) return base::Fail(base::NewError("headless: a tray needs a handler"));
  auto t = std::make_shared<Tray>(*this, std::move(handler));
  const auto& area = screen_.PrimaryWorkArea();
  // Icons are 24 wide and line up leftwards from the right end of the work area, just below it.
  // With a work area of {0, 0, 1920, 1040} the first is at x = 1896, the second at x = 1872, both
  // at y = 1040.
  t->bounds_ = {area.X + area.Width - 24 * static_cast<int64_t>(trays_.size() + 1),
                area.Y + area.Height, 24, 24};
  trays_.push_back(t);
  return std::shared_ptr<platform::Tray>(t);
}

std::vector<std::shared_ptr<Tray>> Backend::Trays() const {
  std::vector<std::shared_ptr<Tray>> out;
  for (const auto& t : trays_) {
    if (!t->destroyed_) out.push_back(t);
  }
  return out;
}

base::Result<std::shared_ptr<platform::Window>> Backend::NewWindow(
    const platform::WindowOptions* options, std::shared_ptr<platform::WindowHandler> handler) {
  requireMain("NewWindow");
  if (!handler) return base::Fail(base::NewError("headless: a window needs a handler"));
  platform::WindowOptions o = options ? *options : platform::WindowOptions{};
  if (o.Native != 0) return platform::Unsupported();  // no page to adopt without an engine
  auto w = std::make_shared<Window>(*this, o, std::move(handler), nextHandle_++);
  // Called after construction, when a shared_ptr owns the window and shared_from_this works.
  w->init();
  windows_.push_back(w);
  return std::shared_ptr<platform::Window>(w);
}

std::vector<std::shared_ptr<Window>> Backend::Windows() const { return windows_; }

std::shared_ptr<Window> Backend::FocusedWindow() const {
  return focused_ ? focused_->shared_from_this() : nullptr;
}

void Backend::windowClosed(Window* w) {
  // focused_ is a raw pointer, so it must be cleared before the erase below, which may release the
  // last reference. No other window receives the focus.
  if (focused_ == w) focused_ = nullptr;
  std::erase_if(windows_, [w](const auto& p) { return p.get() == w; });
}

void Backend::setFocus(Window* w) {
  if (focused_ == w) return;
  Window* old = focused_;
  // Changed before any handler is told, so FocusedWindow already gives the new window while the
  // old one hears of its loss.
  focused_ = w;
  if (old != nullptr) old->focusLost();
  if (w == nullptr) return;
  // Keeps the window alive through the calls below, as its Focused handler may close it and so
  // remove it from windows_.
  auto keep = w->shared_from_this();
  w->focused_ = true;
  app_.active_ = true;
  w->handler_->Focused();
  if (w->surface_) w->surface_->Inject({.Kind = platform::SurfaceEventKind::FocusIn});
}

void Backend::PopupMenu(std::shared_ptr<const platform::Menu> menu,
                        std::shared_ptr<platform::Window> owner, const platform::Point*) {
  requireMain("PopupMenu");
  if (!menu) return;
  Popups.push_back(menu);
  // With no choice prepared the menu is only recorded, as if dismissed. A prepared choice is used
  // up by one popup, even when it is empty and means dismissal.
  if (popupChoices_.empty()) return;
  auto choice = popupChoices_.front();
  popupChoices_.pop_front();
  if (!choice) return;
  // The click goes to the owning window's handler before PopupMenu returns; with no owner, or a
  // closed one, the application's handler gets it.
  if (auto w = std::dynamic_pointer_cast<Window>(owner); w && !w->closed_) {
    w->handler_->MenuItemClicked(*choice);
  } else if (handler_) {
    handler_->MenuItemClicked(*choice);
  }
}

void Backend::ClickMenuItem(int64_t id) {
  requireMain("ClickMenuItem");
  if (handler_) handler_->MenuItemClicked(id);
}

// Replaces each stored menu by the result of Applied, across the application, dock, window and
// tray menus. Menus already recorded in Popups stay as they were shown.
void Backend::UpdateMenuItem(const platform::MenuItem& item) {
  appMenu_ = platform::Applied(appMenu_, item);
  app_.dockMenu_ = platform::Applied(app_.dockMenu_, item);
  for (auto& w : windows_) w->menu_ = platform::Applied(w->menu_, item);
  for (auto& t : trays_) t->menu_ = platform::Applied(t->menu_, item);
}

base::Result<> Backend::RegisterHotkey(int64_t id, const std::string& text) {
  // Parsed by the Windows rules whatever the host system is.
  auto acc = accelerator::Parse(text, "windows");
  if (!acc) return base::Fail(acc.error());
  if (hotkeys_.contains(id)) {
    return base::Fail(base::Errorf("headless: hotkey {} is already registered", id));
  }
  for (const auto& [other, a] : hotkeys_) {
    // Compares parsed accelerators, not texts, so two spellings that parse alike collide. An id in
    // use is refused above even for the same keys, until it is unregistered.
    if (a == *acc) {
      return base::Fail(base::Errorf("headless: {} is already registered", base::Quote(text)));
    }
  }
  hotkeys_[id] = *acc;
  return {};
}

std::optional<accelerator::Accelerator> Backend::Hotkey(int64_t id) const {
  auto it = hotkeys_.find(id);
  if (it == hotkeys_.end()) return std::nullopt;
  return it->second;
}

bool Backend::PressHotkey(int64_t id) {
  requireMain("PressHotkey");
  if (!hotkeys_.contains(id) || !handler_) return false;
  handler_->HotkeyPressed(id);
  return true;
}

void Backend::ShowNotification(const platform::Notification& n, platform::ErrorCompletion done) {
  if (!options_.Notifications) {
    if (done) done(platform::Unsupported());
    return;
  }
  // A notification with an ID already present replaces the earlier one.
  notifications_[n.ID] = n;
  if (done) done({});
}

void Backend::ClickNotification(const std::string& id) {
  requireMain("ClickNotification");
  // A removed or unknown id is ignored; a click leaves the notification in place.
  if (notifications_.contains(id) && handler_) handler_->NotificationClicked(id);
}

void Backend::RequestQuit() {
  requireMain("RequestQuit");
  if (handler_ && handler_->QuitRequested()) Quit();
}

void Backend::EndSession() {
  requireMain("EndSession");
  if (handler_) handler_->Terminating();
}

void Backend::Open(std::vector<std::string> files, std::vector<std::string> urls) {
  requireMain("Open");
  if (!handler_) return;
  if (!files.empty()) handler_->OpenFiles(files);
  if (!urls.empty()) handler_->OpenURLs(urls);
}

base::Result<> Backend::ReplaceFile(const std::string& target, const std::string& replacement) {
  std::error_code ec;
  // Replaces an existing target file, and replacement no longer exists under its old name
  // afterwards. The error_code overload reports failure through ec instead of throwing.
  std::filesystem::rename(base::FSPath(replacement), base::FSPath(target), ec);
  if (ec) {
    return base::Fail(base::Errorf("headless: cannot replace {} by {}: {}", base::Quote(target),
                                   base::Quote(replacement), ec.message()));
  }
  return {};
}

}  // namespace vexo::headless
