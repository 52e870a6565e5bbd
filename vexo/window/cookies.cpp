// The cookies of a session's storage, through the platform's cookie operations.
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/page.h"

namespace vexo::window {

using namespace detail;

namespace {

// The session's store for the length of one operation: the default profile is none.
struct storeFor {
  std::shared_ptr<Session> s;
  bool attached = false;
  ~storeFor() {
    if (attached) detachSession(*s);
  }
  base::Result<std::shared_ptr<platform::DataStore>> get() {
    if (!s || (s->Name.empty() && !s->Ephemeral)) return nullptr;
    auto made = attachSession(*s);
    attached = bool(made);
    return made;
  }
};

template <typename T>
T onMainAndWait(const std::function<void(std::function<void(T)>)>& start) {
  auto ch = std::make_shared<loop::ResultChannel<T>>();
  auto* loop = &Loop();
  loop->OnMain([&] { start([ch, loop](T v) { loop->Deliver(*ch, std::move(v)); }); });
  return loop->Await(*ch);
}

base::Error noSession() {
  return base::NewError(
      "vexo: cookies: a CookiesModule of no session; use vexo.Cookies or Session.Cookies");
}

platform::Cookie toPlatform(const Cookie& c) {
  return {.Name = c.Name, .Value = c.Value, .Domain = c.Domain, .Path = c.Path,
          .Expires = c.Expires, .Secure = c.Secure, .HTTPOnly = c.HTTPOnly,
          .SameSite = c.SameSite.str()};
}

}  // namespace

CookiesModule Cookies() { return CookiesModule(nullptr); }

base::Result<std::vector<Cookie>> CookiesModule::List(const CookieFilter& filter) {
  if (!bound_) return base::Fail(noSession());
  storeFor st{s_};
  auto ds = TRY(st.get());
  using R = base::Result<std::vector<platform::Cookie>>;
  auto got = onMainAndWait<R>([&](std::function<void(R)> done) {
    Loop().Backend().App().ListCookies(ds, filter.URL, std::move(done));
  });
  if (!got) return base::Fail(got.error());
  std::vector<Cookie> out;
  for (auto& c : *got) {
    if ((!filter.Name.empty() && c.Name != filter.Name) ||
        (!filter.Domain.empty() && c.Domain != filter.Domain) ||
        (!filter.Path.empty() && c.Path != filter.Path)) {
      continue;
    }
    out.push_back({.Name = std::move(c.Name), .Value = std::move(c.Value), .Domain = std::move(c.Domain),
                   .Path = std::move(c.Path), .Expires = c.Expires, .Secure = c.Secure,
                   .HTTPOnly = c.HTTPOnly, .SameSite = CookieSameSite(c.SameSite)});
  }
  return out;
}

base::Result<> CookiesModule::Set(const Cookie& c) {
  if (!bound_) return base::Fail(noSession());
  storeFor st{s_};
  auto ds = TRY(st.get());
  auto p = toPlatform(c);
  return onMainAndWait<base::Result<>>([&](std::function<void(base::Result<>)> done) {
    Loop().Backend().App().SetCookie(ds, p, std::move(done));
  });
}

base::Result<> CookiesModule::Delete(const Cookie& c) {
  if (!bound_) return base::Fail(noSession());
  storeFor st{s_};
  auto ds = TRY(st.get());
  platform::CookieKey key{.Name = c.Name, .Domain = c.Domain, .Path = c.Path};
  return onMainAndWait<base::Result<>>([&](std::function<void(base::Result<>)> done) {
    Loop().Backend().App().DeleteCookie(ds, key, std::move(done));
  });
}

base::Result<> CookiesModule::Clear() {
  if (!bound_) return base::Fail(noSession());
  storeFor st{s_};
  auto ds = TRY(st.get());
  return onMainAndWait<base::Result<>>([&](std::function<void(base::Result<>)> done) {
    Loop().Backend().App().ClearCookies(ds, std::move(done));
  });
}

}  // namespace vexo::window
