#include "vexo/internal/webview2/cookies.h"

#include <gtest/gtest.h>

#include <deque>

#include "vexo/base/clock.h"

namespace vexo::webview2 {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

system_clock::time_point at(int64_t secs) { return system_clock::time_point(std::chrono::seconds(secs)); }

TEST(CookieRecords, EngineRecordsToTheToolkitsAndBack) {
  struct Case {
    std::string name;
    NativeCookie in;
    std::optional<platform::Cookie> want;  // none: the listing fails
    bool hostOnly = false;
  };
  const NativeCookie base{.Name = "n", .Value = "v", .Domain = "example.com", .Path = "/"};
  auto with = [&](auto f) {
    NativeCookie c = base;
    f(c);
    return c;
  };
  const platform::Cookie plain{.Name = "n", .Value = "v", .Domain = "example.com", .Path = "/",
                               .SameSite = "lax"};
  auto want = [&](auto f) {
    platform::Cookie c = plain;
    f(c);
    return std::optional(c);
  };
  std::vector<Case> cases = {
      {"a host-only session cookie", base, plain, true},
      {"a domain cookie, upper case read back lower",
       with([](auto& c) { c.Domain = ".Example.COM"; }),
       want([](auto& c) { c.Domain = ".example.com"; })},
      {"an expiry drops its fraction", with([](auto& c) {
         c.Session = false;
         c.Expires = 1767139200.75;
       }),
       want([](auto& c) { c.Expires = at(1767139200); }), true},
      {"the epoch itself is a time, not a session", with([](auto& c) {
         c.Session = false;
         c.Expires = 0;
       }),
       want([](auto& c) { c.Expires = at(0); }), true},
      {"the last second of 9999, past what the time holds", with([](auto& c) {
         c.Session = false;
         c.Expires = kLatestExpiry;
       }),
       want([](auto& c) { c.Expires = at(kLatestHeldSecond); }), true},
      {"past 9999", with([](auto& c) {
         c.Session = false;
         c.Expires = kLatestExpiry + 1;
       }),
       std::nullopt},
      {"negative", with([](auto& c) {
         c.Session = false;
         c.Expires = -1;
       }),
       std::nullopt},
      {"not a number", with([](auto& c) {
         c.Session = false;
         c.Expires = std::nan("");
       }),
       std::nullopt},
      {"infinite", with([](auto& c) {
         c.Session = false;
         c.Expires = INFINITY;
       }),
       std::nullopt},
      {"a session cookie ignores its expiry field", with([](auto& c) { c.Expires = std::nan(""); }),
       plain, true},
      {"secure, http-only, SameSite none", with([](auto& c) {
         c.Secure = c.HTTPOnly = true;
         c.SameSite = 0;
       }),
       want([](auto& c) {
         c.Secure = c.HTTPOnly = true;
         c.SameSite = "none";
       }), true},
      {"strict", with([](auto& c) { c.SameSite = 2; }), want([](auto& c) { c.SameSite = "strict"; }), true},
      {"an unknown SameSite is empty", with([](auto& c) { c.SameSite = 7; }),
       want([](auto& c) { c.SameSite = ""; }), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = readCookie(c.in);
    if (!c.want) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), "vexo: cookies: invalid native expiration");
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Name, c.want->Name);
    EXPECT_EQ(got->Value, c.want->Value);
    EXPECT_EQ(got->Domain, c.want->Domain);
    EXPECT_EQ(got->Path, c.want->Path);
    EXPECT_EQ(got->Expires, c.want->Expires);
    EXPECT_EQ(got->Secure, c.want->Secure);
    EXPECT_EQ(got->HTTPOnly, c.want->HTTPOnly);
    EXPECT_EQ(got->SameSite, c.want->SameSite);
    EXPECT_EQ(HostOnly(*got), c.hostOnly);
  }

  // What the engine is given to set.
  struct Out {
    std::string name;
    platform::Cookie in;
    double expires;
    bool session;
    int32_t sameSite;
  };
  for (const auto& c : std::vector<Out>{
           {"the zero time is a session cookie", plain, -1, true, 1},
           {"whole seconds", want([](auto& c) { c.Expires = at(1767139200) + 900ms; }).value(),
            1767139200, false, 1},
           {"just before 1970 stays expired, not a session cookie",
            want([](auto& c) { c.Expires = at(-1); }).value(), 0, false, 1},
           {"none", want([](auto& c) { c.SameSite = "none"; }).value(), -1, true, 0},
           {"strict", want([](auto& c) { c.SameSite = "strict"; }).value(), -1, true, 2},
           {"Strict in another case is lax", want([](auto& c) { c.SameSite = "Strict"; }).value(), -1,
            true, 1},
           {"empty is lax", want([](auto& c) { c.SameSite = ""; }).value(), -1, true, 1},
       }) {
    SCOPED_TRACE(c.name);
    NativeCookie n = nativeCookie(c.in);
    EXPECT_EQ(n.Expires, c.expires);
    EXPECT_EQ(n.Session, c.session);
    EXPECT_EQ(n.SameSite, c.sameSite);
    EXPECT_EQ(n.Domain, c.in.Domain);
  }
}

// Records as the DevTools protocol's Network.getAllCookies gives them (members the mapping does
// not read included) go through the same mapping as the engine's own.
TEST(CookieRecords, DevToolsRecords) {
  auto parsed = base::json::Parse(R"([
    {"name":"a","value":"1","domain":"vexo.localhost","path":"/","expires":-1,"size":2,
     "httpOnly":false,"secure":false,"session":true,"priority":"Medium","sameParty":false,
     "sourceScheme":"NonSecure","sourcePort":80},
    {"name":"b","value":"2","domain":".vexo.localhost","path":"/x","expires":1767139200.5,
     "size":2,"httpOnly":true,"secure":true,"session":false,"sameSite":"Strict"},
    {"name":"c","value":"","domain":"vexo.localhost","path":"/","expires":-1,"session":true,
     "sameSite":"None","secure":true},
    {"name":"d","value":"4","domain":"vexo.localhost","path":"/","session":true,"sameSite":"Lax"}
  ])");
  ASSERT_TRUE(parsed);
  std::vector<NativeCookie> want = {
      {.Name = "a", .Value = "1", .Domain = "vexo.localhost", .Path = "/", .SameSite = -1},
      {.Name = "b", .Value = "2", .Domain = ".vexo.localhost", .Path = "/x", .Expires = 1767139200.5,
       .Session = false, .Secure = true, .HTTPOnly = true, .SameSite = 2},
      {.Name = "c", .Value = "", .Domain = "vexo.localhost", .Path = "/", .Secure = true, .SameSite = 0},
      {.Name = "d", .Value = "4", .Domain = "vexo.localhost", .Path = "/", .SameSite = 1},
  };
  ASSERT_EQ(parsed->Elements().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    auto got = devToolsCookie(parsed->Elements()[i]);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, want[i]) << i;
  }
  auto b = readCookie(want[1]);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Expires, at(1767139200));
  EXPECT_FALSE(HostOnly(*b));
  EXPECT_EQ(readCookie(want[0])->SameSite, "");

  for (const char* bad : {R"([])", R"({"value":"1","domain":"d","path":"/","session":true})",
                          R"({"name":"a","value":"1","domain":"d","path":"/","session":false})"}) {
    auto v = base::json::Parse(bad);
    ASSERT_TRUE(v);
    EXPECT_FALSE(devToolsCookie(*v)) << bad;
  }
}

// A scripted engine: listings answer when pumped, each answer taking 100 ms of injected time,
// and changes show after a number of listings.
struct Engine {
  base::FakeClock clock;
  std::vector<NativeCookie> jar;
  std::deque<std::function<void()>> answers;
  std::vector<std::weak_ptr<CookieManager>> managers;
  std::vector<CookieStore::ViewID> managerOf;
  int lag = 0;                  // listings before a change shows; -1: never
  std::deque<std::pair<int, std::function<void()>>> changes;  // listings left, the change
  std::optional<base::Error> addFails, listFails;
  int listings = 0, deletes = 0;
  CookieStore::ViewID page = 0;
  std::vector<std::function<void(base::Result<>)>> creations;
  int closes = 0, posts = 0;
  std::vector<CookieStore::ViewID> ready;
  std::shared_ptr<CookieStore> store;

  struct Manager : CookieManager {
    Engine& e;
    explicit Manager(Engine& e) : e(e) {}
    base::Result<> GetCookies(const std::string&, Listed done) override {
      if (e.listFails) return base::Fail(*e.listFails);
      e.answers.push_back([this, done] {
        ++e.listings;
        for (auto& [left, change] : e.changes) {
          if (left > 0) --left;
        }
        while (!e.changes.empty() && e.changes.front().first == 0) {
          e.changes.front().second();
          e.changes.pop_front();
        }
        done(e.jar);
      });
      return {};
    }
    void later(std::function<void()> change) {
      if (e.lag < 0) return;
      if (e.lag == 0) return change();
      e.changes.push_back({e.lag, std::move(change)});
    }
    base::Result<> AddOrUpdate(const NativeCookie& c) override {
      if (e.addFails) return base::Fail(*e.addFails);
      NativeCookie kept = c;
      kept.Domain = [&] {
        std::string d = c.Domain;
        for (char& ch : d) ch = char(std::tolower(ch));
        return d;
      }();
      later([this, kept] {
        std::erase_if(e.jar, [&](const NativeCookie& x) {
          return x.Name == kept.Name && x.Domain == kept.Domain && x.Path == kept.Path;
        });
        e.jar.push_back(kept);
      });
      return {};
    }
    base::Result<> DeleteCookies(const std::string& name, const std::string& domain,
                                 const std::string& path) override {
      ++e.deletes;
      later([this, name, domain, path] {
        std::erase_if(e.jar, [&](const NativeCookie& x) {
          return x.Name == name && x.Domain == domain && x.Path == path;
        });
      });
      return {};
    }
    base::Result<> DeleteAll() override {
      later([this] { e.jar.clear(); });
      return {};
    }
  };

  Engine() {
    CookieStore::Hooks h;
    h.PageWebView = [this] { return page; };
    h.ManagerOf = [this](CookieStore::ViewID v) -> base::Result<std::shared_ptr<CookieManager>> {
      auto m = std::make_shared<Manager>(*this);
      managers.push_back(m);
      managerOf.push_back(v);
      return m;
    };
    h.CreateCookieView = [this](std::function<void(base::Result<>)> done) {
      creations.push_back(std::move(done));
    };
    h.CloseCookieView = [this] { ++closes; };
    h.PostClose = [this] { ++posts; };
    h.MakeReady = [this](CookieStore::ViewID w) { ready.push_back(w); };
    h.After = [this](std::chrono::nanoseconds d, std::function<void()> fn) {
      return clock.AfterFunc(d, std::move(fn));
    };
    store = CookieStore::New(std::move(h), clock);
  }

  // Answers pending listings one by one until none is left, or limit injected time passes.
  void pump(base::Clock::Duration limit = 10s) {
    auto end = clock.Now() + limit;
    while (!answers.empty() && clock.Now() < end) {
      clock.Advance(100ms);
      auto a = std::move(answers.front());
      answers.pop_front();
      a();
    }
  }
  size_t live() const {
    size_t n = 0;
    for (const auto& m : managers) n += !m.expired();
    return n;
  }
};

struct Got {
  std::optional<base::Result<std::vector<platform::Cookie>>> r;
  int calls = 0;
  auto list() {
    return [this](base::Result<std::vector<platform::Cookie>> res) {
      ++calls;
      r = std::move(res);
    };
  }
  platform::ErrorCompletion err() {
    return [this](base::Result<> res) {
      ++calls;
      if (res) {
        r = std::vector<platform::Cookie>{};
      } else {
        r = base::Fail(res.error());
      }
    };
  }
  std::string error() const { return r && !*r ? r->error().Message() : ""; }
};

TEST(CookieStoreTest, TheCookieViewIsMadeOnceAndKeptWhileItIsTheOnlyWay) {
  Engine e;
  e.jar = {{.Name = "a", .Value = "1", .Domain = "Vexo.localhost", .Path = "/"}};
  Got one, two;
  e.store->List("", one.list());
  e.store->List("http://vexo.localhost/", two.list());
  ASSERT_EQ(e.creations.size(), 1u);  // the second request waits for the same view
  EXPECT_TRUE(e.store->Creating());
  e.creations[0]({});
  e.pump();
  ASSERT_TRUE(one.r && *one.r);
  ASSERT_EQ((*one.r)->size(), 1u);
  EXPECT_EQ((**one.r)[0].Domain, "vexo.localhost");
  ASSERT_TRUE(two.r && *two.r);
  EXPECT_EQ(e.managerOf, (std::vector<CookieStore::ViewID>{0, 0}));
  EXPECT_EQ(e.live(), 0u);
  // Asked to close after the requests, but kept: no page web view of the store exists.
  EXPECT_GE(e.posts, 1);
  e.store->CloseNow();
  EXPECT_EQ(e.closes, 0);
  EXPECT_TRUE(e.store->HasCookieView());
  // A page web view becomes ready: now the cookie view goes, and the page serves.
  e.page = 7;
  e.store->PageReady();
  e.store->CloseNow();
  EXPECT_EQ(e.closes, 1);
  EXPECT_FALSE(e.store->HasCookieView());
  Got three;
  e.store->List("", three.list());
  e.pump();
  EXPECT_EQ(e.managerOf.back(), 7);
  EXPECT_EQ(e.creations.size(), 1u);
  EXPECT_EQ(e.live(), 0u);
}

TEST(CookieStoreTest, ChangesSettleOrFailAfterTwoSecondsOfInjectedTime) {
  struct Case {
    std::string name;
    int lag;
    std::function<void(Engine&, Got&)> op;
    std::string err;  // empty: success
    int deletes = -1;
  };
  platform::Cookie c{.Name = "s", .Value = "v", .Domain = "VEXO.localhost", .Path = "/"};
  std::vector<Case> cases = {
      {"a set that shows after three listings", 3,
       [&](Engine& e, Got& g) { e.store->Set(c, g.err()); }, ""},
      {"a set the engine never shows", -1, [&](Engine& e, Got& g) { e.store->Set(c, g.err()); },
       "vexo: cookies: the engine did not keep the cookie"},
      {"a delete that shows", 2,
       [&](Engine& e, Got& g) { e.store->Delete({"a", "vexo.localhost", "/"}, g.err()); }, "", 1},
      {"a delete the engine never shows", -1,
       [&](Engine& e, Got& g) { e.store->Delete({"a", "vexo.localhost", "/"}, g.err()); },
       "vexo: cookies: the cookie is still there", 1},
      {"deleting what is not there asks the engine nothing", -1,
       [&](Engine& e, Got& g) { e.store->Delete({"a", "vexo.localhost", "/other"}, g.err()); }, "", 0},
      {"a clear that shows", 1, [&](Engine& e, Got& g) { e.store->Clear(g.err()); }, ""},
      {"a clear the engine never shows", -1, [&](Engine& e, Got& g) { e.store->Clear(g.err()); },
       "vexo: cookies: cookies are still there"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.page = 3;
    e.lag = k.lag;
    e.jar = {{.Name = "a", .Value = "1", .Domain = "vexo.localhost", .Path = "/"}};
    Got g;
    auto start = e.clock.Now();
    k.op(e, g);
    e.pump();
    ASSERT_TRUE(g.r);
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.error(), k.err);
    if (!k.err.empty()) {
      // It kept asking until the time was up, and no longer.
      EXPECT_GE(e.clock.Now() - start, 2s);
      EXPECT_LE(e.clock.Now() - start, 2s + 200ms);
      EXPECT_GE(e.listings, 20);
    }
    if (k.deletes >= 0) EXPECT_EQ(e.deletes, k.deletes);
    EXPECT_EQ(e.live(), 0u);
    EXPECT_EQ(e.store->Pending(), 0u);
  }
}

TEST(CookieStoreTest, EveryWayOutReleasesWhatWasBorrowed) {
  const base::Error broken = base::NewError("vexo: cookies: GetCookies failed (HRESULT 0x80004005)");
  {
    SCOPED_TRACE("no web view within the settle time: an error, not an empty list");
    Engine e;
    Got g;
    e.store->List("", g.list());
    e.clock.Advance(1900ms);
    EXPECT_FALSE(g.r);
    e.clock.Advance(100ms);
    ASSERT_TRUE(g.r);
    EXPECT_EQ(g.error(), "vexo: cookies: no web view of this storage area within 2 seconds");
    // The view that comes late serves no finished request.
    e.creations[0]({});
    e.pump();
    EXPECT_EQ(g.calls, 1);
    EXPECT_TRUE(e.managers.empty());
  }
  {
    SCOPED_TRACE("the cookie view cannot be made: every waiting request fails with its error");
    Engine e;
    Got a, b;
    e.store->List("", a.list());
    e.store->Set({.Name = "x"}, b.err());
    e.creations[0](base::Fail(base::NewError("vexo: sessions need a newer WebView2 Runtime "
                                             "(profiles, 1.0.1185 or newer)")));
    EXPECT_EQ(a.error(), b.error());
    EXPECT_NE(a.error(), "");
    e.clock.Advance(5s);
    EXPECT_EQ(a.calls + b.calls, 2);
  }
  {
    SCOPED_TRACE("the borrowed page web view fails mid-request; its late answer is ignored");
    Engine e;
    e.page = 5;
    Got g;
    e.store->List("", g.list());
    EXPECT_EQ(e.live(), 1u);
    e.store->FailRequests(4, broken);  // another window: nothing
    EXPECT_FALSE(g.r);
    e.store->FailRequests(5, base::NewError("vexo: window has been destroyed"));
    EXPECT_EQ(g.error(), "vexo: window has been destroyed");
    EXPECT_EQ(e.live(), 0u);
    e.pump();
    EXPECT_EQ(g.calls, 1);
  }
  struct Case {
    std::string name;
    std::function<void(Engine&)> arrange;
    std::function<void(Engine&, Got&)> op;
    std::string err;
  };
  std::vector<Case> cases = {
      {"the listing call fails", [&](Engine& e) { e.listFails = broken; },
       [](Engine& e, Got& g) { e.store->List("", g.list()); }, broken.Message()},
      {"the engine refuses the cookie",
       [](Engine& e) { e.addFails = base::NewError("vexo: cookies: AddOrUpdateCookie failed (HRESULT 0x80070057)"); },
       [](Engine& e, Got& g) { e.store->Set({.Name = "x", .Domain = "d", .Path = "/"}, g.err()); },
       "vexo: cookies: AddOrUpdateCookie failed (HRESULT 0x80070057)"},
      {"one bad expiry fails the whole listing",
       [](Engine& e) {
         e.jar = {{.Name = "ok", .Domain = "d", .Path = "/"},
                  {.Name = "bad", .Domain = "d", .Path = "/", .Expires = 253402300800.0, .Session = false}};
       },
       [](Engine& e, Got& g) { e.store->List("", g.list()); }, "vexo: cookies: invalid native expiration"},
      {"an operation of the common queue that ends itself", nullptr,
       [](Engine& e, Got& g) {
         e.store->WithCookieManager(g.list(), [](CookieStore::ViewID view, const auto& m, auto finish) {
           EXPECT_EQ(view, 6);
           EXPECT_TRUE(m);
           finish(base::Fail(base::NewError("vexo: clearing browsing data needs a newer WebView2 Runtime")));
         });
       },
       "vexo: clearing browsing data needs a newer WebView2 Runtime"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.page = 6;
    if (c.arrange) c.arrange(e);
    Got g;
    c.op(e, g);
    e.pump();
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.error(), c.err);
    EXPECT_EQ(e.live(), 0u);
    EXPECT_EQ(e.store->Pending(), 0u);
  }
}

TEST(CookieStoreTest, APageOpenedDuringASetWaitsForIt) {
  Engine e;
  e.page = 2;
  e.lag = 2;
  EXPECT_FALSE(e.store->Hold(8));  // nothing pending: ready at once
  Got set, later;
  e.store->Set({.Name = "k", .Value = "v", .Domain = "vexo.localhost", .Path = "/"}, set.err());
  EXPECT_TRUE(e.store->Hold(9));
  e.store->List("", later.list());  // queued after the page: does not hold it back
  EXPECT_TRUE(e.ready.empty());
  e.answers.front()();
  e.answers.pop_front();
  EXPECT_TRUE(e.ready.empty());
  e.pump();
  ASSERT_TRUE(set.r && *set.r);
  EXPECT_EQ(e.ready, std::vector<CookieStore::ViewID>{9});
  ASSERT_TRUE(later.r && *later.r);
}

}  // namespace
}  // namespace vexo::webview2
