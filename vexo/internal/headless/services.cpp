/*
 * Simulates the system services in memory, so that tests can script their answers and read back
 * what was asked of them. State changes that the application should hear about are stored first
 * and then announced by a task posted to the back end, which looks up the handler when it runs.
 * Dialog answers take the same queue, while cookie and browsing data completions run before the
 * call returns. The clipboard and the file watch guard their state with a mutex; the other
 * services here take no lock. Posted tasks capture the service by pointer, so it must still exist
 * when they run.
 */
#include "vexo/internal/headless/services.h"

#include "vexo/base/format.h"
#include "vexo/internal/headless/backend.h"

namespace vexo::headless {

// The static reference is set once, on first use, so each caller gets the same error object and
// base::Is can match it.
const base::Error& ErrNoAnswer() {
  static const base::Error& err = base::NewSentinel("headless: no scripted answer");
  return err;
}

// Forwards the platform's own error, so a check against either name matches.
const base::Error& ErrSecretNotFound() { return platform::ErrSecretNotFound(); }

// Clipboard

void Clipboard::replace(transfer::Data data, std::function<void()> released) {
  // Takes the previous owner's callback out under the lock and calls it after the lock is
  // released. A callback that reads the clipboard would otherwise lock mu_ a second time.
  std::function<void()> old;
  {
    std::lock_guard lock(mu_);
    old = std::move(released_);
    data_ = std::move(data);
    released_ = std::move(released);
    // Counts every replacement, also one with equal or empty contents. Flush relies on this to
    // notice a write made in the meantime.
    ++changes_;
  }
  if (old) old();
}

std::vector<std::string> Clipboard::AvailableFormats() {
  std::vector<std::string> out;
  for (const auto& f : Formats()) out.push_back(f.str());
  return out;
}

base::Result<> Clipboard::Clear() {
  replace({}, nullptr);
  return {};
}

// Closing is a last replacement, so the current owner still gets its released callback.
void Clipboard::Close() { replace({}, nullptr); }

// Replaces the contents by their rendered form in three steps: copy under the lock, render without
// it, store under the lock again. Other threads can use the clipboard while the rendering runs.
base::Result<> Clipboard::Flush() {
  transfer::Data data;
  int64_t at = 0;
  {
    std::lock_guard lock(mu_);
    data = data_;
    at = changes_;
  }
  if (data.Empty()) return {};
  auto formats = data.Formats();
  // A failed rendering returns here and leaves the clipboard as it was.
  auto rendered = TRY(data.Materialize(formats));
  std::lock_guard lock(mu_);
  // If the count was 4 at the copy and a write has made it 5, storing now would overwrite the
  // newer contents with the older ones.
  if (changes_ != at) {
    return base::Fail(base::NewError("headless: the clipboard changed while it was flushed"));
  }
  // Neither the count nor released_ changes, because this is the same content in another form. The
  // owner is still told when the next write replaces it.
  data_ = std::move(rendered);
  return {};
}

std::vector<transfer::Format> Clipboard::Formats() { return Contents().Formats(); }

base::Result<transfer::Data> Clipboard::ReadData(const std::vector<transfer::Format>& formats) {
  return Contents().Materialize(formats);
}

// A missing format and a failed read both give an empty string. Callers that need the reason use
// ReadData.
std::string Clipboard::ReadHTML() {
  return Contents().Read(transfer::Format("text/html")).value_or("");
}

std::string Clipboard::ReadImage() {
  return Contents().Read(transfer::Format("image/png")).value_or("");
}

std::string Clipboard::ReadText() { return Contents().Read(transfer::Format::Text).value_or(""); }

// The callback is kept with the data and runs at the next replacement, whoever makes it.
base::Result<> Clipboard::WriteData(const transfer::Data& data, std::function<void()> released) {
  replace(data, std::move(released));
  return {};
}

base::Result<> Clipboard::WriteHTML(const std::string& html) {
  replace(transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format("text/html"), html)})}),
          nullptr);
  return {};
}

base::Result<> Clipboard::WriteImage(const std::string& png) {
  // Checked before replace, so a rejected image leaves contents, count and owner untouched.
  if (png.empty()) return base::Fail(base::NewError("headless: empty image"));
  replace(transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format("image/png"), png)})}),
          nullptr);
  return {};
}

base::Result<> Clipboard::WriteText(const std::string& text) {
  replace(transfer::TextData(text), nullptr);
  return {};
}

// Stands for a write by another program: the current owner is released and the count rises, as
// with any other write.
void Clipboard::SetExternal(const transfer::Data& data) { replace(data, nullptr); }

// Returns a copy, so the readers built on it can work through the data without holding the lock.
transfer::Data Clipboard::Contents() {
  std::lock_guard lock(mu_);
  return data_;
}

int64_t Clipboard::ChangeCount() {
  std::lock_guard lock(mu_);
  return changes_;
}

// Dialogs

void Dialogs::ShowMessageBox(std::shared_ptr<platform::Window>,
                             const platform::MessageBoxOptions& options,
                             std::function<void(base::Result<platform::MessageBoxResult>)> done) {
  // Changes a copy, so the recorded box shows the default button that a caller with no buttons
  // would get.
  platform::MessageBoxOptions shown = options;
  if (shown.Buttons.empty()) shown.Buttons = {platform::TextsOrDefault().OK};
  MessageBoxes.push_back(std::move(shown));
  // Starts as a failure and is replaced by the oldest scripted answer if there is one, so an
  // unscripted dialog ends with ErrNoAnswer instead of waiting.
  base::Result<platform::MessageBoxResult> answer = base::Fail(ErrNoAnswer());
  if (!boxes_.empty()) {
    answer = std::move(boxes_.front());
    boxes_.pop_front();
  }
  // Delivers through the queue, so done runs from the loop and not inside this call. A test has to
  // run the loop before it looks at the result.
  backend_.Post([done = std::move(done), answer = std::move(answer)] {
    if (done) done(answer);
  });
}

void Dialogs::ShowOpenDialog(std::shared_ptr<platform::Window>,
                             const platform::OpenDialogOptions& options,
                             std::function<void(base::Result<std::vector<std::string>>)> done) {
  OpenDialogs.push_back(options);
  base::Result<std::vector<std::string>> answer = base::Fail(ErrNoAnswer());
  if (!opens_.empty()) {
    answer = std::move(opens_.front());
    opens_.pop_front();
  }
  // A single choice keeps just the first path: {"a", "b"} becomes {"a"}. The answer is tested
  // first because a failed one has no list, and an empty list stays empty.
  if (answer && !options.Multiple && answer->size() > 1) answer->resize(1);
  backend_.Post([done = std::move(done), answer = std::move(answer)] {
    if (done) done(answer);
  });
}

void Dialogs::ShowSaveDialog(std::shared_ptr<platform::Window>,
                             const platform::SaveDialogOptions& options,
                             std::function<void(base::Result<std::string>)> done) {
  SaveDialogs.push_back(options);
  base::Result<std::string> answer = base::Fail(ErrNoAnswer());
  if (!saves_.empty()) {
    answer = std::move(saves_.front());
    saves_.pop_front();
  }
  backend_.Post([done = std::move(done), answer = std::move(answer)] {
    if (done) done(answer);
  });
}

// Answers are used up in the order they were given, one for each box. The three dialog kinds have
// separate queues, so answers for one do not shift the others.
void Dialogs::AnswerMessageBox(base::Result<platform::MessageBoxResult> answer) {
  boxes_.push_back(std::move(answer));
}

void Dialogs::AnswerOpenDialog(base::Result<std::vector<std::string>> answer) {
  opens_.push_back(std::move(answer));
}

void Dialogs::AnswerSaveDialog(base::Result<std::string> answer) {
  saves_.push_back(std::move(answer));
}

// Shell

base::Result<> Shell::result() {
  // A set FailNext fails one call, whichever shell method comes next, and is cleared before the
  // error is returned. The call after it succeeds again.
  if (!FailNext) return {};
  auto err = std::move(*FailNext);
  FailNext.reset();
  return base::Fail(err);
}

base::Result<> Shell::OpenApplication(const std::string& app) {
  // Leaves on failure before the list is changed, so the recorded names are those of successful
  // calls only. The other shell methods keep the same order.
  TRY(result());
  Applications.push_back(app);
  return {};
}

base::Result<> Shell::OpenExternal(const std::string& url) {
  TRY(result());
  Externals.push_back(url);
  return {};
}

base::Result<> Shell::OpenPath(const std::string& path) {
  TRY(result());
  Paths.push_back(path);
  return {};
}

base::Result<> Shell::TrashItem(const std::string& path) {
  TRY(result());
  Trashed.push_back(path);
  return {};
}

// Theme

bool Theme::IsDark() {
  // An explicit source wins over the system value, which is still stored and takes effect again
  // when the source changes.
  if (source_ == platform::ThemeSource::Dark) return true;
  if (source_ == platform::ThemeSource::Light) return false;
  return systemDark_;
}

void Theme::SetSystemDark(bool dark) {
  // Setting the same value again announces nothing.
  if (dark == systemDark_) return;
  systemDark_ = dark;
  // The task carries no value, so handlers read the state as it is on delivery. Switching to dark
  // and back before the loop runs gives two notices, and both find light.
  backend_.Post([this] {
    if (auto h = backend_.Handler()) h->ThemeChanged();
    for (auto& t : backend_.Trays()) {
      if (t->handler_) t->handler_->AppearanceChanged();
    }
  });
}

// Posts even if the preferences are equal to the old ones, and tells the app handler but not the
// trays.
void Theme::SetPreferences(const platform::Preferences& prefs) {
  prefs_ = prefs;
  backend_.Post([this] {
    if (auto h = backend_.Handler()) h->ThemeChanged();
  });
}

// Screen

void Screen::SetDisplays(std::vector<platform::Display> displays) {
  // Stored at once, so queries see the new displays before the handler hears of them.
  displays_ = std::move(displays);
  backend_.Post([this] {
    if (auto h = backend_.Handler()) h->DisplaysChanged();
  });
}

// Takes the first display marked primary, otherwise the first in the list, and an empty rectangle
// when there are none.
platform::Rect Screen::PrimaryWorkArea() const {
  for (const auto& d : displays_) {
    if (d.Primary) return d.WorkArea;
  }
  return displays_.empty() ? platform::Rect{} : displays_.front().WorkArea;
}

// Secrets

namespace {
std::string credential(const std::string& service, const std::string& account) {
  return service + "/" + account;
}
}  // namespace

base::Result<> Secrets::DeleteSecret(const std::string& service, const std::string& account) {
  // erase returns how many entries it removed; 0 means there was nothing under this key.
  if (secrets_.erase(credential(service, account)) == 0) return base::Fail(ErrSecretNotFound());
  return {};
}

base::Result<std::string> Secrets::Secret(const std::string& service, const std::string& account) {
  auto it = secrets_.find(credential(service, account));
  if (it == secrets_.end()) return base::Fail(ErrSecretNotFound());
  return it->second;
}

base::Result<> Secrets::SetSecret(const std::string& service, const std::string& account,
                                  const std::string& secret) {
  // Overwrites an existing secret under the same key without an error.
  secrets_[credential(service, account)] = secret;
  return {};
}

// Power

std::chrono::nanoseconds Power::IdleTime() {
  auto idle = backend_.Now() - lastInput_;
  // The clock can be supplied by a test and may be set back. An input at 10 s read at 8 s gives 0
  // and not -2 s.
  return std::max(std::chrono::nanoseconds(0),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(idle));
}

void Power::Input() { lastInput_ = backend_.Now(); }

std::function<void()> Power::KeepAwake(bool, const std::string&) {
  // Counts the request and returns the function that ends it. Both arguments are ignored.
  ++*awake_;
  auto count = awake_;
  // The flag is shared, so copies of the returned function act as one: whichever is called first
  // lowers the count and the rest do nothing.
  auto ended = std::make_shared<bool>(false);
  return [count, ended] {
    if (*ended) return;
    *ended = true;
    --*count;
  };
}

void Power::Send(const platform::PowerEventName& name) {
  // Decided when the event is sent and not on delivery, so an event from before Watch is lost for
  // good.
  if (!watching_) return;
  backend_.Post([this, name] {
    if (auto h = backend_.Handler()) h->PowerEvent(name);
  });
}

// Network

void Network::SetStatus(platform::NetworkStatus status) {
  if (status == status_) return;
  // Updated even when nobody watches. Going offline unwatched and then reporting offline again
  // after Watch is therefore no change and gives no event.
  status_ = status;
  if (!watching_) return;
  // Carries its own copy of the status, so two quick changes are delivered as two different
  // values.
  backend_.Post([this, status] {
    if (auto h = backend_.Handler()) h->NetworkChanged(status);
  });
}

// NowPlaying

void NowPlaying::Set(const platform::NowPlayingInfo* info) {
  // Null clears the information. Otherwise it is copied, and the caller's object is not needed
  // after the call.
  if (info == nullptr) {
    Info.reset();
  } else {
    Info = *info;
  }
}

// FileWatch

base::Result<> FileWatch::Add(const platform::FileWatchTarget& target) {
  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(base::NewError("headless: the file watch is closed"));
  // A target with an ID already in use replaces the old one.
  targets_[target.ID] = target;
  return {};
}

void FileWatch::Remove(uint64_t id) {
  std::lock_guard lock(mu_);
  targets_.erase(id);
}

void FileWatch::Close() {
  std::lock_guard lock(mu_);
  // Nothing here sets this back, so every later Add fails and every later Notify returns false.
  closed_ = true;
  targets_.clear();
}

std::vector<platform::FileWatchTarget> FileWatch::Targets() {
  std::lock_guard lock(mu_);
  std::vector<platform::FileWatchTarget> out;
  for (const auto& [id, t] : targets_) out.push_back(t);
  return out;
}

bool FileWatch::Notify(const platform::FileWatchNotice& notice) {
  std::unique_lock lock(mu_);
  // A notice for a target that was removed or not added is dropped, and the caller learns this
  // from the result.
  if (closed_ || !targets_.contains(notice.Target)) return false;
  // Held while notifying, so that no notice arrives after Close returns.
  notify_(notice);
  return true;
}

// Tray

bool Tray::Dark() { return backend_.theme_.systemDark_; }

void Tray::Destroy() {
  // From here on clicks and menus are ignored and SetImage fails.
  destroyed_ = true;
  menu_.reset();
}

void Tray::PopUpMenu(std::shared_ptr<const platform::Menu> menu) {
  if (!destroyed_ && menu) Shown.push_back(std::move(menu));
}

base::Result<> Tray::SetImage(const std::string& image, bool) {
  if (destroyed_) return base::Fail(base::NewError("headless: the tray icon is destroyed"));
  image_ = image;
  return {};
}

void Tray::Click() {
  // Checked before the destroyed state, so a call from the wrong thread is caught for a destroyed
  // icon too.
  backend_.requireMain("Click");
  if (!destroyed_) handler_->Clicked();
}

void Tray::RightClick() {
  backend_.requireMain("RightClick");
  if (destroyed_) return;
  handler_->RightClicked();
  // Looked at after the handler has run, because the handler may have set another menu or
  // destroyed the icon, which clears it.
  if (menu_) PopUpMenu(menu_);
}

// AppController

base::Result<> AppController::AddRecentDocument(const std::string& path) {
  std::erase(RecentDocuments, path);
  RecentDocuments.insert(RecentDocuments.begin(), path);
  return {};
}

base::Result<> AppController::ClearRecentDocuments() {
  RecentDocuments.clear();
  return {};
}

// Ids count upwards and are not reused, so cancelling an old bounce cannot end a newer one.
int64_t AppController::Bounce(bool) {
  int64_t id = nextBounce_++;
  bounces_.insert(id);
  return id;
}

void AppController::ClearBrowsingData(std::shared_ptr<platform::DataStore> store,
                                      platform::SiteData kinds, platform::ErrorCompletion done) {
  if (!done) return;
  // Without a ClearData hook the operation is answered as unsupported.
  if (!ClearData) return done(platform::Unsupported());
  done(ClearData(std::move(store), kinds));
}

void AppController::ClearCookies(std::shared_ptr<platform::DataStore>,
                                 platform::ErrorCompletion done) {
  if (!done) return;
  // One jar serves all data stores, as the store argument is ignored. While no jar is set, the
  // cookie operations that are given a completion answer that they are unsupported.
  if (!Jar) return done(platform::Unsupported());
  Jar->clear();
  done({});
}

void AppController::CompileContentRules(const std::string&, const std::string&, const std::string&,
                                        std::function<void(base::Result<std::any>)> done) {
  if (done) done(platform::Unsupported());
}

void AppController::DeleteCookie(std::shared_ptr<platform::DataStore>, const platform::CookieKey& key,
                                 platform::ErrorCompletion done) {
  if (!done) return;
  if (!Jar) return done(platform::Unsupported());
  // Name, domain and path together identify a cookie. Deleting one that is not in the jar still
  // succeeds.
  std::erase_if(*Jar, [&](const platform::Cookie& c) {
    return c.Name == key.Name && c.Domain == key.Domain && c.Path == key.Path;
  });
  done({});
}

void AppController::ListCookies(
    std::shared_ptr<platform::DataStore>, const std::string& url,
    std::function<void(base::Result<std::vector<platform::Cookie>>)> done) {
  if (!done) return;
  if (!Jar) return done(platform::Unsupported());
  // The URL is recorded for the test but does not filter: the whole jar is returned.
  CookieURLs.push_back(url);
  done(*Jar);
}

void AppController::SetCookie(std::shared_ptr<platform::DataStore>, const platform::Cookie& c,
                              platform::ErrorCompletion done) {
  if (!done) return;
  if (!Jar) return done(platform::Unsupported());
  // Removes the cookie with the same name, domain and path before adding, so the jar holds it
  // once. A replaced cookie moves to the end.
  std::erase_if(*Jar, [&](const platform::Cookie& x) {
    return x.Name == c.Name && x.Domain == c.Domain && x.Path == c.Path;
  });
  Jar->push_back(c);
  done({});
}

bool AppController::IsURLSchemeRegistered(const std::string& scheme, const std::string&,
                                          const std::string&) {
  return schemes_.contains(scheme);
}

base::Result<> AppController::RegisterURLScheme(const std::string& scheme, const std::string&,
                                                const std::string&) {
  if (scheme.empty()) return base::Fail(base::NewError("headless: empty URL scheme"));
  schemes_.insert(scheme);
  return {};
}

base::Result<> AppController::UnregisterURLScheme(const std::string& scheme, const std::string&,
                                                  const std::string&) {
  // Succeeds as well for a scheme that was not registered.
  schemes_.erase(scheme);
  return {};
}

bool AppController::SaveLocale(const std::string& tag) {
  // A refused save leaves the locale saved earlier in place.
  if (!CanSaveLocale) return false;
  savedLocale_ = tag;
  return true;
}

void AppController::SetDockMenu(std::shared_ptr<const platform::Menu> menu) {
  dockMenu_ = std::move(menu);
}

base::Result<> AppController::SetJumpList(const platform::JumpList& list) {
  jumpList_ = list;
  return {};
}

void AppController::SetLanguages(const std::vector<std::string>& tags, bool rtl) {
  ShownLanguages = tags;
  ShownRightToLeft = rtl;
}

base::Result<> AppController::SetOpenAtLogin(bool on, const std::string&, const std::string&,
                                             const std::string&) {
  openAtLogin_ = on;
  return {};
}

void AppController::ShowAboutPanel(const platform::AboutPanelOptions& options) {
  AboutPanels.push_back(options);
}

void AppController::WithActivationToken(const std::string& token, const std::function<void()>& fn) {
  // Recorded before fn runs, so fn can already find its token in the list.
  ActivationTokens.push_back(token);
  if (fn) fn();
}

void AppController::Hide() {
  if (hidden_) return;
  hidden_ = true;
  for (auto& w : backend_.Windows()) {
    // Windows that were already hidden are left out, so that Unhide does not show a window the
    // application had hidden itself.
    if (!w->IsVisible()) continue;
    hiddenWindows_.push_back(w);
    w->Hide();
  }
}

void AppController::Unhide() {
  if (!hidden_) return;
  hidden_ = false;
  // Taken out of the member before any window is shown, so the next Hide starts from an empty
  // list.
  auto windows = std::move(hiddenWindows_);
  hiddenWindows_.clear();
  for (auto& weak : windows) {
    // The entries do not keep windows alive; one destroyed in the meantime is skipped.
    if (auto w = weak.lock()) w->ShowInactive();
  }
}

void AppController::SetSystemLocale(std::vector<std::string> languages, platform::Region region) {
  // Both values are in place before the notice is posted, so a handler that asks for them gets the
  // new ones.
  languages_ = std::move(languages);
  region_ = std::move(region);
  backend_.Post([this] {
    if (auto h = backend_.Handler()) h->LocaleChanged();
  });
}

void AppController::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // Carries the value, so turning active on and off before the loop runs still reports both steps
  // in order.
  backend_.Post([this, active] {
    auto h = backend_.Handler();
    if (!h) return;
    if (active) {
      h->DidBecomeActive();
    } else {
      h->DidResignActive();
    }
  });
}

}  // namespace vexo::headless
