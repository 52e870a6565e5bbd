/*
 * Converts cookie records between engine and toolkit forms and runs cookie requests against a
 * borrowed web view. A request enters through queue, which picks a page web view or waits for the
 * shared cookie view; run fetches the manager and starts the operation, and finish is the one way
 * out. Changes go on to settle, which lists again until the change shows or time runs out.
 * Requests are numbered in order of arrival, and those numbers decide when held page web views may
 * become ready. Engine callbacks hold the store weakly and check whether the request has already
 * ended.
 */
#include "vexo/internal/webview2/cookies.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vexo::webview2 {

namespace {

// Changes ASCII letters alone, independent of locale; other bytes, such as those of UTF-8
// sequences, pass unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

using Key = std::tuple<std::string, std::string, std::string, std::string>;  // name, domain, path, value

// The value is part of the key, so replacing a=1 with a=2 counts as shown once a=2 is listed.
// Domains compare without case, names and paths with it; expiry and flags are not compared.
Key keyOf(const NativeCookie& c) { return {c.Name, lower(c.Domain), c.Path, c.Value}; }

}  // namespace

base::Result<platform::Cookie> readCookie(const NativeCookie& c) {
  platform::Cookie out{.Name = c.Name, .Value = c.Value, .Domain = lower(c.Domain), .Path = c.Path,
                       .Secure = c.Secure, .HTTPOnly = c.HTTPOnly};
  switch (c.SameSite) {
    case 0:
      out.SameSite = "none";
      break;
    case 1:
      out.SameSite = "lax";
      break;
    case 2:
      out.SameSite = "strict";
      break;
    default:
      break;
  }
  if (!c.Session) {
    // NaN would slip through both comparisons, hence isfinite. The range check also has to come
    // before the cast below, since converting a double that does not fit int64_t is undefined.
    if (!std::isfinite(c.Expires) || c.Expires < 0 || c.Expires > kLatestExpiry) {
      return base::Fail(base::NewError("vexo: cookies: invalid native expiration"));
    }
    // An expiry of 1700000000.9 becomes second 1700000000. The clamp comes before the conversion
    // to the clock's finer unit, which would overflow for years the check above still lets
    // through.
    out.Expires = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::min(int64_t(std::trunc(c.Expires)), kLatestHeldSecond)));
  }
  return out;
}

NativeCookie nativeCookie(const platform::Cookie& c) {
  NativeCookie out{.Name = c.Name, .Value = c.Value, .Domain = c.Domain, .Path = c.Path,
                   .Secure = c.Secure, .HTTPOnly = c.HTTPOnly};
  // The zero time leaves the record's defaults in place: Session true and Expires -1.
  if (c.Expires != std::chrono::system_clock::time_point{}) {
    // -1 is the engine's session cookie: an expiry just before 1970 must stay an expired one.
    int64_t secs = std::chrono::floor<std::chrono::seconds>(c.Expires.time_since_epoch()).count();
    out.Session = false;
    // Half a second before 1970 floors to -1, and the maximum lifts it to 0.
    out.Expires = double(std::max<int64_t>(secs, 0));
  }
  // An empty SameSite also gives 1, so a cookie read with an unknown value and set again becomes
  // lax.
  out.SameSite = c.SameSite == "none" ? 0 : c.SameSite == "strict" ? 2 : 1;
  return out;
}

// The four strings must be present, though they may be empty. Flags are optional, and expires is
// demanded just when session is missing or false.
base::Result<NativeCookie> devToolsCookie(const base::json::Value& v) {
  if (!v.IsObject()) return base::Fail(base::NewError("vexo: cookies: a DevTools cookie is no object"));
  NativeCookie out;
  auto text = [&](std::string_view key, std::string& to) -> base::Result<> {
    const auto* m = v.Find(key);
    if (!m || !m->IsString()) {
      return base::Fail(base::Errorf("vexo: cookies: a DevTools cookie without {}", key));
    }
    to = std::string(m->Text());
    return {};
  };
  auto flag = [&](std::string_view key) {
    const auto* m = v.Find(key);
    return m && m->IsBool() && *m->Bool();
  };
  TRY(text("name", out.Name));
  TRY(text("value", out.Value));
  TRY(text("domain", out.Domain));
  TRY(text("path", out.Path));
  out.Secure = flag("secure");
  out.HTTPOnly = flag("httpOnly");
  out.Session = flag("session");
  if (!out.Session) {
    const auto* e = v.Find("expires");
    if (!e || !e->IsNumber()) {
      return base::Fail(base::NewError("vexo: cookies: a DevTools cookie without expires"));
    }
    out.Expires = TRY(e->Float64());
  }
  // Replaces the record's default of 1, which would report lax for a cookie that states nothing;
  // readCookie turns -1 into an empty SameSite.
  out.SameSite = -1;
  if (const auto* s = v.Find("sameSite"); s && s->IsString()) {
    std::string_view t = s->Text();
    out.SameSite = t == "None" ? 0 : t == "Lax" ? 1 : t == "Strict" ? 2 : -1;
  }
  return out;
}

// The constructor is private, so make_shared cannot reach it. The store has to be owned by a
// shared_ptr because its methods call weak_from_this and shared_from_this. The clock is held by
// reference and must outlive the store.
std::shared_ptr<CookieStore> CookieStore::New(Hooks hooks, base::Clock& clock) {
  return std::shared_ptr<CookieStore>(new CookieStore(std::move(hooks), clock));
}

// The finish function given to op holds the request but not the store: called after the store is
// gone it does nothing, and a second call is ignored.
void CookieStore::WithCookieManager(Finish done, Operation op) {
  std::weak_ptr<CookieStore> weak = weak_from_this();
  queue(std::move(done), [weak, op = std::move(op)](const Req& r) {
    op(r->view, r->manager, [weak, r](base::Result<std::vector<platform::Cookie>> res) {
      if (auto self = weak.lock()) self->finish(r, std::move(res));
    });
  });
}

void CookieStore::queue(Finish done, std::function<void(const Req&)> op) {
  auto r = std::make_shared<request>();
  // Numbers only grow, so the first entry of requests_ is the oldest request still open. Hold and
  // finish rely on that.
  r->n = next_++;
  r->done = std::move(done);
  requests_[r->n] = r;
  std::weak_ptr<CookieStore> weak = weak_from_this();
  if (ViewID page = h_.PageWebView ? h_.PageWebView() : 0) {
    // Recording the page's window is what lets FailRequests find this request if that page goes
    // away.
    r->window = page;
    run(r, page, op);
    return;
  }
  // The mend: a request that no web view serves in time ends with an error of its own instead
  // of waiting, or answering as if the store were empty.
  if (h_.After) {
    // The timer holds the request weakly: the request holds the timer, and a timer keeps its
    // function after it fires or stops, so a strong hold would keep both for good.
    r->wait = h_.After(kCookieSettle, [weak, held = std::weak_ptr<request>(r)] {
      auto self = weak.lock();
      auto req = held.lock();
      // Once served, a request is no longer bound by this wait; settle sets a deadline of its own.
      if (!self || !req || req->finished || req->served) return;
      self->finish(req, base::Fail(base::NewError(
                          "vexo: cookies: no web view of this storage area within 2 seconds")));
    });
  }
  cookieView([weak, r, op](base::Result<> res) {
    auto self = weak.lock();
    // The wait may have ended the request while the view was being created, in which case the
    // operation must not start.
    if (!self || r->finished) return;
    if (!res) return self->finish(r, base::Fail(res.error()));
    self->run(r, 0, op);
  });
}

void CookieStore::run(const Req& r, ViewID view, const std::function<void(const Req&)>& op) {
  // Marked served and the timer stopped before anything else, so the wait cannot end a request
  // whose operation has begun.
  r->served = true;
  r->wait.Stop();
  auto m = h_.ManagerOf(view);
  if (!m) return finish(r, base::Fail(m.error()));
  r->view = view;
  r->manager = *m;
  op(r);
}

void CookieStore::finish(const Req& r, base::Result<std::vector<platform::Cookie>> result) {
  // Time-out, page failure and completion can all arrive for one request; the first wins and done
  // runs once.
  if (r->finished) return;
  r->finished = true;
  requests_.erase(r->n);
  r->manager.reset();
  r->window = 0;
  r->view = 0;
  r->wait.Stop();
  // The callback is moved out before it runs because it may queue new requests or drop the last
  // outside hold on things it captured.
  auto done = std::move(r->done);
  r->done = nullptr;
  if (done) done(std::move(result));
  // With requests 3 and 4 open and a window held before 5, finishing 3 gives m = 4 and the window
  // stays. Finishing 4 gives m = 5, from next_ or from a later request 5, and it is released.
  uint64_t m = requests_.empty() ? next_ : requests_.begin()->first;
  std::vector<ViewID> ready;
  std::erase_if(held_, [&](const held& h) {
    if (h.before > m) return false;
    ready.push_back(h.w);
    return true;
  });
  // Windows are called after held_ has been updated, since MakeReady may lead back into Hold and
  // change the vector.
  for (ViewID w : ready) {
    if (h_.MakeReady) h_.MakeReady(w);
  }
  closeCookieView();
}

// Requests share one cookie view: the first caller starts its creation and later ones join
// waiting_. A failed creation goes to all who waited, and the next request tries again.
void CookieStore::cookieView(std::function<void(base::Result<>)> cb) {
  if (viewOpen_) return cb({});
  waiting_.push_back(std::move(cb));
  if (creating_) return;
  creating_ = true;
  std::weak_ptr<CookieStore> weak = weak_from_this();
  h_.CreateCookieView([weak](base::Result<> res) {
    auto self = weak.lock();
    if (!self) return;
    self->creating_ = false;
    if (res) self->viewOpen_ = true;
    // The list is moved out and the flags set before the callbacks run, as a callback may finish
    // its request or queue another one.
    auto waiting = std::move(self->waiting_);
    self->waiting_.clear();
    for (auto& w : waiting) w(res);
  });
}

void CookieStore::closeCookieView() {
  if (!viewOpen_ || closing_) return;
  // Stays set until CloseNow runs, so several finished requests in a row post one close message.
  closing_ = true;
  if (h_.PostClose) h_.PostClose();
}

void CookieStore::CloseNow() {
  if (!closing_) return;
  closing_ = false;
  // Checked again here because a request may have been queued between the posting and the handling
  // of the message.
  if (!viewOpen_ || !requests_.empty()) return;
  // With no page web view to borrow and the store still open, the view is kept for the next
  // request instead of being created anew.
  if ((h_.PageWebView ? h_.PageWebView() : 0) == 0 && !closed_) return;
  viewOpen_ = false;
  if (h_.CloseCookieView) h_.CloseCookieView();
}

bool CookieStore::Hold(ViewID window) {
  if (requests_.empty()) return false;
  // next_ is the number the next request will get, so the window waits for the numbers below it
  // and not for later arrivals.
  held_.push_back({window, next_});
  return true;
}

void CookieStore::FailRequests(ViewID window, const base::Error& err) {
  // Collected first, because finish erases from requests_ and would upset the loop. Window 0
  // matches nothing, which spares requests on the cookie view or still waiting for one.
  std::vector<Req> hit;
  for (auto& [n, r] : requests_) {
    if (r->window == window && window != 0) hit.push_back(r);
  }
  for (auto& r : hit) finish(r, base::Fail(err));
}

void CookieStore::MarkClosed() {
  closed_ = true;
  closeCookieView();
}

// A step that returns an error has its request finished here; one that returns success must have
// finished the request or started further work on it.
void CookieStore::enumerate(const Req& r, const std::string& url,
                            std::function<base::Result<>(std::vector<NativeCookie>)> step) {
  if (r->finished || !r->manager) return;
  std::weak_ptr<CookieStore> weak = weak_from_this();
  auto called = r->manager->GetCookies(
      url, [weak, r, step](base::Result<std::vector<NativeCookie>> list) {
        auto self = weak.lock();
        if (!self || r->finished) return;
        if (!list) return self->finish(r, base::Fail(list.error()));
        if (auto e = step(std::move(*list)); !e) self->finish(r, base::Fail(e.error()));
      });
  if (!called) finish(r, base::Fail(called.error()));
}

void CookieStore::settle(const Req& r, bool present, Match match, base::Clock::Time deadline,
                         std::string message) {
  std::weak_ptr<CookieStore> weak = weak_from_this();
  enumerate(r, "", [weak, r, present, match, deadline, message](std::vector<NativeCookie> list)
                       -> base::Result<> {
    auto self = weak.lock();
    if (!self) return {};
    // The list is judged before the clock, so a change that shows in a listing completed after the
    // deadline still succeeds. Otherwise the next listing starts straight from this one's
    // completion, with the same deadline.
    bool any = std::any_of(list.begin(), list.end(), match);
    if (any == present) {
      self->finish(r, std::vector<platform::Cookie>{});
    } else if (self->clock_.Now() < deadline) {
      self->settle(r, present, match, deadline, message);
    } else {
      self->finish(r, base::Fail(base::Errorf("vexo: cookies: {}", message)));
    }
    return {};
  });
}

void CookieStore::List(const std::string& url,
                       std::function<void(base::Result<std::vector<platform::Cookie>>)> done) {
  auto self = shared_from_this();
  queue(std::move(done), [self, url](const Req& r) {
    self->enumerate(r, url, [self, r](std::vector<NativeCookie> list) -> base::Result<> {
      std::vector<platform::Cookie> out;
      out.reserve(list.size());
      // One cookie that readCookie rejects fails the whole request, through the error returned to
      // enumerate.
      for (const auto& c : list) out.push_back(TRY(readCookie(c)));
      self->finish(r, std::move(out));
      return {};
    });
  });
}

namespace {
// Drops the list from a result and passes on success or the error; an empty done is allowed.
CookieStore::Finish errorOnly(platform::ErrorCompletion done) {
  return [done = std::move(done)](base::Result<std::vector<platform::Cookie>> res) {
    if (!done) return;
    if (res) {
      done({});
    } else {
      done(base::Fail(res.error()));
    }
  };
}
}  // namespace

void CookieStore::Set(const platform::Cookie& c, platform::ErrorCompletion done) {
  auto self = shared_from_this();
  NativeCookie n = nativeCookie(c);
  queue(errorOnly(std::move(done)), [self, n](const Req& r) {
    if (auto e = r->manager->AddOrUpdate(n); !e) return self->finish(r, base::Fail(e.error()));
    // The key is built from what was sent, so an older cookie of the same name with another value
    // does not count as the new one.
    Key want = keyOf(n);
    self->settle(r, true, [want](const NativeCookie& got) { return keyOf(got) == want; },
                 self->clock_.Now() + kCookieSettle, "the engine did not keep the cookie");
  });
}

void CookieStore::Delete(const platform::CookieKey& key, platform::ErrorCompletion done) {
  auto self = shared_from_this();
  queue(errorOnly(std::move(done)), [self, key](const Req& r) {
    self->enumerate(r, "", [self, r, key](std::vector<NativeCookie> list) -> base::Result<> {
      // DeleteCookies is given no value, so the full keys are collected beforehand to recognise
      // the old cookies afterwards. One set anew with a different value is not among them and does
      // not hold up the wait.
      std::set<Key> gone;
      for (const auto& c : list) {
        if (c.Name == key.Name && lower(c.Domain) == lower(key.Domain) && c.Path == key.Path) {
          gone.insert(keyOf(c));
        }
      }
      // Deleting a cookie that does not exist succeeds without calling the engine.
      if (gone.empty()) {
        self->finish(r, std::vector<platform::Cookie>{});
        return {};
      }
      TRY(r->manager->DeleteCookies(key.Name, key.Domain, key.Path));
      self->settle(r, false, [gone](const NativeCookie& c) { return gone.contains(keyOf(c)); },
                   self->clock_.Now() + kCookieSettle, "the cookie is still there");
      return {};
    });
  });
}

void CookieStore::Clear(platform::ErrorCompletion done) {
  auto self = shared_from_this();
  queue(errorOnly(std::move(done)), [self](const Req& r) {
    self->enumerate(r, "", [self, r](std::vector<NativeCookie> list) -> base::Result<> {
      std::set<Key> gone;
      // The snapshot limits the wait to cookies present before the clearing; a page that keeps
      // setting new ones does not make it fail. With none present, the first listing in settle
      // already succeeds.
      for (const auto& c : list) gone.insert(keyOf(c));
      TRY(r->manager->DeleteAll());
      self->settle(r, false, [gone](const NativeCookie& c) { return gone.contains(keyOf(c)); },
                   self->clock_.Now() + kCookieSettle, "cookies are still there");
      return {};
    });
  });
}

}  // namespace vexo::webview2
