/*
 * Runs one update dialog as a blocking sequence of screens, while a front end on other threads
 * reads and answers them. The flow in run publishes a screen with set, which closes the old change
 * signal; Respond checks an answer against the current prompt and leaves it for wait. Cancelling
 * requests a stop of the check or download and wakes wait. The view, window and flags are under
 * mu_, the pending answer under respMu_; showMu_ is taken before mu_. Host calls are made with mu_
 * released, since they may lead back into the session.
 */
#include "vexo/plugins/updater/session.h"

#include <algorithm>

#include "vexo/plugins/updater/markdown/markdown.h"

namespace vexo::updater {

using frontend::Button;
using frontend::View;

session::session(Updater& u, std::shared_ptr<const text> t, bool user)
    : u_(u), text_(std::move(t)), user_(user) {}

std::pair<View, frontend::SignalRef> session::Current() {
  std::lock_guard lock(mu_);
  return {view_, changed_};
}

bool session::User() {
  std::lock_guard lock(mu_);
  return user_;
}

void session::Fit(int width, int height) {
  std::shared_ptr<frontend::Window> w;
  bool rel;
  {
    std::lock_guard lock(mu_);
    w = window_;
    rel = release_;
  }
  // A small dialog asking for 2000x10 gets 1000x80, and one asking for 100x900 gets 480x600. With
  // release notes the height is fixed and the width alone can grow.
  width = std::clamp(width, rel ? kReleaseWidth : kSmallWidth, 1000);
  height = rel ? kReleaseHeight : std::clamp(height, 80, 600);
  if (w) u_.host().RunOnMain([&] { w->Resize(width, height); });
}

void session::resize(bool release) {
  std::shared_ptr<frontend::Window> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (!w) return;
  int width = release ? kReleaseWidth : kSmallWidth, height = release ? kReleaseHeight : kSmallHeight;
  u_.host().RunOnMain([&] { w->Resize(width, height); });
}

void session::set(View v) {
  bool resizeTo = false, doResize = false;
  frontend::SignalRef old;
  {
    std::lock_guard lock(mu_);
    // The prompt number belongs to the session, not to the caller's view. It rises when the
    // buttons change and stays otherwise, so a Cancel clicked on a slightly older progress view
    // still counts.
    v.Prompt = view_.Prompt;
    if (v.Buttons != view_.Buttons) ++v.Prompt;
    view_ = std::move(v);
    old = std::exchange(changed_, std::make_shared<frontend::Signal>());
    if (window_ && view_.Release != release_) {
      release_ = view_.Release;
      resizeTo = release_;
      doResize = true;
    }
  }
  // Closed after the new view is in place and mu_ is free: whoever wakes calls Current, which
  // takes mu_ and must find the new view.
  old->Close();
  if (doResize) resize(resizeTo);
  // Called without a lock, so the hook may answer at once through Respond. That answer then waits
  // in resp_ until the flow reaches wait.
  if (u_.host().ViewSet) u_.host().ViewSet(*this, Current().first);
}

void session::Respond(int prompt, const frontend::Action& action, bool automaticDownloads) {
  {
    std::lock_guard lock(mu_);
    if (prompt != view_.Prompt) return;
    auto b = std::ranges::find_if(view_.Buttons, [&](const Button& b) { return b.Action == action && !b.Disabled; });
    if (b == view_.Buttons.end()) return;
    // Uses the prompt up, so a second press that carries the same number is stale.
    ++view_.Prompt;
  }
  if (action == "cancel") return cancel();
  std::lock_guard lock(respMu_);
  if (resp_) return;  // one answer waits already
  resp_ = response{action, automaticDownloads};
  respCV_.notify_all();
}

response session::wait() {
  std::unique_lock lock(respMu_);
  respCV_.wait(lock, [&] { return cancelled_ || resp_; });
  if (resp_) {
    response r = std::move(*resp_);
    // Emptied so that the next screen's wait does not get this answer again.
    resp_.reset();
    return r;
  }
  return {"close", false};
}

void session::cancel() {
  ctx_.request_stop();
  {
    std::lock_guard lock(respMu_);
    // Cancel can come from the button, the closed window and close; the flag lets done_ be closed
    // once.
    if (cancelled_) return;
    cancelled_ = true;
    // An answer that came with or after the cancel is not taken.
    resp_.reset();
  }
  respCV_.notify_all();
  done_->Close();
}

bool session::isShown() {
  std::lock_guard lock(mu_);
  return shown_;
}

bool session::windowIs(const std::function<bool(const frontend::Window&)>& same) {
  std::lock_guard lock(mu_);
  return window_ && same(*window_);
}

void session::show() {
  // Held while the opener runs, so close waits for a window being made and then finds it in
  // window_. The opener must not call show or close itself, as it would block on this mutex.
  std::lock_guard showLock(showMu_);
  bool was, user, ended;
  std::shared_ptr<frontend::Window> w;
  {
    std::lock_guard lock(mu_);
    was = shown_;
    if (!ended_) shown_ = true;
    w = window_;
    user = user_;
    ended = ended_;
  }
  if (ended) return;
  if (!was) {
    if (u_.opener()) u_.opener()(shared_from_this());
    return;
  }
  // A window already open is brought forward for a user's session; a scheduled one does not take
  // the focus again.
  if (user && w) {
    u_.host().RunOnMain([&] {
      w->Show();
      w->Focus();
    });
  }
}

void session::promote() {
  {
    std::lock_guard lock(mu_);
    user_ = true;
  }
  show();
}

void session::close() {
  cancel();
  std::shared_ptr<frontend::Window> w;
  {
    std::lock_guard showLock(showMu_);
    std::lock_guard lock(mu_);
    ended_ = true;
    w = window_;
  }
  if (w) u_.host().RunOnMain([&] { w->Close(); });
}

std::shared_ptr<frontend::Window> session::NewWindow(std::optional<frontend::Content> content) {
  if (!u_.host().NewWindow) return nullptr;
  View v = Current().first;
  WindowSpec spec{.Title = text_->s.Title,
                  .Width = v.Release ? kReleaseWidth : kSmallWidth,
                  .Height = v.Release ? kReleaseHeight : kSmallHeight};
  std::shared_ptr<frontend::Window> w;
  // The lambda writes to locals of this call, so RunOnMain has to return after it has run, not
  // before.
  u_.host().RunOnMain([&] { w = u_.host().NewWindow(spec, content ? std::move(*content) : frontend::Content{}); });
  if (!w) return nullptr;
  bool doResize = false, to = false;
  {
    std::lock_guard lock(mu_);
    window_ = w;
    release_ = v.Release;
    // A set that ran while the window was being made saw no window_ and resized nothing, so the
    // size is compared again here.
    if (view_.Release != release_) {
      release_ = to = view_.Release;
      doResize = true;
    }
  }
  if (doResize) resize(to);
  // The session holds the window, so a strong reference in the window's callback would keep both
  // alive.
  std::weak_ptr<session> weak = weak_from_this();
  w->OnClosed([weak] {
    if (auto s = weak.lock()) s->cancel();
  });
  return w;
}

// ---- Screens ----

namespace {

Button button(const frontend::Action& a, const std::string& label, bool def, bool cancel, bool aside = false,
              bool disabled = false) {
  return Button{.Action = a, .Label = label, .Default = def, .Cancel = cancel, .Aside = aside, .Disabled = disabled};
}

View checking(const text& t) {
  return View{.Title = t.s.Checking, .Bar = true, .Progress = -1, .Buttons = {button("cancel", t.s.Cancel, false, true)}};
}

View notice(const text& t, std::string title, std::string message, std::string detail = {}) {
  return View{.Title = std::move(title),
              .Message = std::move(message),
              .Detail = std::move(detail),
              .Buttons = {button("ok", t.s.OK, true, true)}};
}

View downloading(const text& t, int64_t done, int64_t total) {
  View v{.Title = t.s.Downloading, .Bar = true, .Progress = -1, .Buttons = {button("cancel", t.s.Cancel, false, true)}};
  // An unknown total leaves the bar without an amount and the message empty. For 5,000,000 of
  // 20,000,000 bytes the progress is 0.25.
  if (total > 0) {
    v.Message = formatStrings(t.s.Progress, {t.megabytes(done), t.megabytes(total)});
    v.Progress = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
  }
  return v;
}

View installing(const text& t) {
  return View{.Title = t.s.Installing,
              .Bar = true,
              .Progress = -1,
              .Buttons = {button("cancel", t.s.Cancel, false, true, false, true)}};
}

void offerRelaunch(const std::shared_ptr<session>& s, const release& r) {
  const text& t = s->t();
  const Host& h = s->updater().host();
  s->set(View{.Title = t.s.Ready,
              .Message = formatStrings(t.s.ReadyMessage, {h.AppName, r.version}),
              .Buttons = {button("later", t.s.Later, false, true), button("relaunch", t.s.Relaunch, true, false)}});
  s->show();
  if (s->wait().action == "relaunch" && h.Relaunch) h.Relaunch();
}

void install(const std::shared_ptr<session>& s, const release& r) {
  const text& t = s->t();
  s->set(downloading(t, 0, 0));
  bool installingShown = false;
  auto result = r.install(s->stop(), [&](int64_t done, int64_t total) {
    // With a total of 1000, a report of 400 shows the download and one of 1000 shows the
    // installing screen, once however often it is repeated.
    if (done < total) {
      s->set(downloading(t, done, total));
      installingShown = false;  // a delta that failed gives way to the full archive
    } else if (!installingShown) {
      installingShown = true;
      s->set(installing(t));
    }
  });
  if (s->stop().stop_requested()) return;
  // An automatic install that was never shown stays silent whether it succeeds or fails.
  bool visible = s->User() || s->isShown();
  if (result) {
    s->updater().markInstalled(r);
    if (visible) offerRelaunch(s, r);
    return;
  }
  if (!visible) return;
  s->set(notice(t, t.s.Error, t.s.InstallError, result.error().Message()));
  s->show();
  (void)s->wait();
}

}  // namespace

void run(const std::shared_ptr<session>& s) {
  Updater& u = s->updater();
  const Host& h = u.host();
  const text& t = s->t();
  if (!h.Enabled || !h.Enabled()) {
    u.update([](state&, std::string& available) { available.clear(); });
    s->set(notice(t, t.s.Unavailable,
                  h.Development ? t.s.DevelopmentBuild : formatStrings(t.s.UnavailableMessage, {h.AppName})));
    s->show();
    (void)s->wait();
    return;
  }
  if (auto r = u.installedRelease()) return offerRelaunch(s, *r);
  s->set(checking(t));
  bool user = s->User();
  if (user) s->show();
  auto found = u.checkRelease(s->stop());
  if (s->stop().stop_requested()) return;
  // Read again because a user check may have promoted this session while the check ran. Promotion
  // also shows it, so the notices below need no show of their own.
  user = s->User();
  if (!found) {
    u.checked(&found.error(), "", user);
    if (!user) return;
    s->set(notice(t, t.s.Error, t.s.CheckError, found.error().Message()));
    (void)s->wait();
    return;
  }
  const std::optional<release>& r = *found;
  u.checked(nullptr, r ? r->version : "", user);
  if (!r) {
    if (!user) return;
    s->set(notice(t, t.s.UpToDate, formatStrings(t.s.UpToDateMessage, {h.AppName, h.Version})));
    (void)s->wait();
    return;
  }
  state st = u.current();
  if (!user) {
    // Tested before automatic downloads, so a skipped version is not installed silently. A user
    // check passes both tests by and offers it again.
    if (st.SkippedVersion == r->version) return;
    if (st.AutomaticDownloads) return install(s, *r);
  }
  View offer{.Title = formatStrings(t.s.Available, {h.AppName}),
             .Message = formatStrings(t.s.AvailableMessage, {h.AppName, r->version, h.Version}),
             .Notes = markdown::Parse(r->notes),
             .Checkbox = true,
             .Checked = st.AutomaticDownloads,
             .Buttons = {button("skip", t.s.Skip, false, false, true), button("later", t.s.RemindLater, false, true),
                         button("install", t.s.Install, true, false)}};
  offer.Release = !offer.Notes.empty();
  s->set(std::move(offer));
  s->show();
  response answer = s->wait();
  // Closing the window is no choice, so the checkbox is not saved; "later" does save it.
  if (answer.action == "close") return;
  u.update([&](state& st, std::string& available) {
    st.AutomaticDownloads = answer.automaticDownloads;
    if (answer.action == "skip") {
      st.SkippedVersion = r->version;
      available.clear();
    }
  });
  if (answer.action == "install") install(s, *r);
}

}  // namespace vexo::updater
