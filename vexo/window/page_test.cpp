/*
 * Plays the engine's part for web-page windows: a test takes the window's native handler, feeds it
 * commits, navigation requests and raw messages, then reads back the trust flag, the evaluated
 * scripts or the callbacks. Trust runs through much of it, because a commit settles whether the
 * page is trusted, and that decides which messages are accepted and what queued data may still be
 * delivered. Raw messages carry the window's secret directly in front of their JSON. Queued events
 * turn into scripts when the backend is drained or the page reports ready, so the order of send,
 * commit, ready and drain matters in each test.
 */
#include "vexo/window/page.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/content/content.h"
#include "vexo/launch/launch.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/scheme.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

// Checks the rule on its own, without a window. The development server address and the environment
// variables are shared state, so the steps after the table depend on their order.
TEST(PageTest, TrustRule) {
  // Registered with a capital letter but looked up as plenith in the table and at the end: scheme
  // names match whatever their case.
  auto unregister = HandleScheme("Plenith", [](ResponseWriter&, const Request&) {});
  // Listed origins are compared as origins, not as text: the trailing slash and the capital in
  // Example.com do not matter, but the port does, so host:8080 matches and host:8081 does not.
  std::vector<std::string> none, listed = {"https://Example.com/", "http://host:8080"},
                                  all = {"*"};
  // The origins are held by pointer, so the three lists above must outlive the table.
  struct Case {
    std::string url;
    const std::vector<std::string>* origins;
    bool untrusted, appLoaded, production, want;
  };
  // Untrusted outranks everything, even the application's own scheme. The star covers web origins
  // but neither a file: page the application did not load nor text that is no URL. Loopback hosts
  // count only outside production, and the host is compared whole, so localhost.evil.com is not
  // localhost.
  std::vector<Case> cases = {
      // about: and file: only when the application itself loaded them.
      {"about:blank", &none, false, true, false, true},
      {"about:blank", &none, false, false, false, false},
      {"file:///C:/app/index.html", &none, false, true, true, true},
      {"file:///C:/Users/x/Downloads/evil.html", &none, false, false, false, false},
      {"file:///C:/app/index.html", &all, false, false, false, false},
      {"vexo://localhost/index.html", &none, false, false, true, true},
      {"plenith://open/x", &none, false, false, true, true},
      {"https://example.com/page", &listed, false, false, true, true},
      {"https://EXAMPLE.com/page", &listed, false, false, true, true},
      {"http://host:8080/", &listed, false, false, true, true},
      {"http://host:8081/", &listed, false, false, true, false},
      {"https://other.org/", &listed, false, false, true, false},
      {"https://other.org/", &all, false, false, true, true},
      {"https://other.org/", &all, true, false, true, false},
      {"vexo://localhost/", &all, true, true, false, false},
      {"http://localhost:5173/", &none, false, false, false, true},
      {"https://127.0.0.1/", &none, false, false, false, true},
      {"http://[::1]:3000/", &none, false, false, false, true},
      {"http://localhost:5173/", &none, false, false, true, false},
      {"http://localhost.evil.com/", &none, false, false, false, false},
      {"blob:https://example.com/1234", &listed, false, false, true, false},
      {"not a url", &all, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(detail::trustRule({.url = c.url,
                                 .trustedOrigins = c.origins,
                                 .untrusted = c.untrusted,
                                 .appLoaded = c.appLoaded,
                                 .production = c.production}),
              c.want);
  }
  // A development server set in code is trusted even with production on and no listed origins,
  // unlike the loopback hosts in the table.
  detail::setDevServerURL("http://devbox:9000/app/");
  EXPECT_TRUE(detail::isDevOrigin("http://DEVBOX:9000"));
  EXPECT_TRUE(detail::trustRule({.url = "http://devbox:9000/x", .trustedOrigins = &none,
                                 .production = true}));
  // Addresses resolve as relative URLs: index.html lands below /app/, while a leading slash starts
  // again at the root of the host and drops /app/.
  EXPECT_EQ(*detail::resolveURL("index.html"), "http://devbox:9000/app/index.html");
  EXPECT_EQ(*detail::resolveURL("/x?y"), "http://devbox:9000/x?y");
  detail::setDevServerURL("");
  EXPECT_EQ(*detail::resolveURL("index.html"), "vexo://localhost/index.html");
  // Unset, a development build reads the development server from the environment; a
  // production build never does.
  detail::setDevServerURL(std::nullopt);
  ASSERT_TRUE(base::Setenv("VEXO_DEV_URL", "http://127.0.0.1:5173"));
  // The outcome depends on how the test itself was built and on the surrounding environment, so
  // the expected values are computed instead of fixed.
  bool production = detail::isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"));
  EXPECT_EQ(*detail::resolveURL("/a"), production ? "vexo://localhost/a" : "http://127.0.0.1:5173/a");
  EXPECT_EQ(detail::isDevOrigin("http://127.0.0.1:5173"), !production);
  ASSERT_TRUE(base::Setenv("VEXO_ENV", "development"));
  // VEXO_ENV set to development is expected to bring the server back only in a build not marked as
  // production, so a marked build skips the check.
  if (launch::Build().Production != "1") {
    EXPECT_EQ(*detail::resolveURL("/a"), "http://127.0.0.1:5173/a");
  }
  // The production setting wins over VEXO_DEV_URL, which still holds the server's address here.
  ASSERT_TRUE(base::Setenv("VEXO_ENV", "production"));
  EXPECT_EQ(*detail::resolveURL("/a"), "vexo://localhost/a");
  // The environment belongs to the whole process, so values left behind would change how later
  // tests resolve addresses.
  ASSERT_TRUE(base::Setenv("VEXO_ENV", ""));
  ASSERT_TRUE(base::Setenv("VEXO_DEV_URL", ""));
  EXPECT_EQ(*detail::resolveURL("/a"), "vexo://localhost/a");
  EXPECT_EQ(*detail::resolveURL("https://a.b/c"), "https://a.b/c");
  // A broken percent escape and a control character each give an error, not a repaired URL.
  EXPECT_FALSE(detail::resolveURL("a%zz"));
  EXPECT_FALSE(detail::resolveURL("a\nb"));
  unregister();
  EXPECT_FALSE(detail::isHandled("plenith"));
}

// The page's trust as navigations commit: what the application loads, what the page reaches.
TEST(PageTest, TrustFollowsWhoLoadedThePage) {
  Fixture f;
  auto dir = std::filesystem::temp_directory_path() / "vexo_page_trust";
  std::filesystem::create_directories(dir);
  auto file = (dir / "index.html").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadFile looks for it.
  std::ofstream(file) << "<p>hi</p>";
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto& s = detail::Of(*w);
    auto h = f.Native(w)->Handler();
    // Reports a commit as the engine would and returns the trust it leaves behind. Calls build on
    // each other, since an earlier commit influences the next.
    auto commit = [&](const std::string& url) {
      h->NavigationCommitted(url);
      return s.trusted;
    };
    // Nothing loaded by the application: a page that reaches about: or file: is not trusted.
    EXPECT_FALSE(commit("about:blank"));
    // The document commits as about:blank, the very address refused just before; only the
    // application's load makes the difference.
    w->Page()->LoadHTML("<p>notes</p>", "");
    EXPECT_TRUE(commit("about:blank"));
    EXPECT_FALSE(commit("file:///etc/passwd"));
    ASSERT_TRUE(w->Page()->LoadFile(file));
    EXPECT_TRUE(commit(std::string("file://") + (file.starts_with('/') ? "" : "/") + file));
    // An app-loaded page reloaded by the application keeps its trust.
    w->Page()->Reload();
    EXPECT_TRUE(commit(std::string("file://") + (file.starts_with('/') ? "" : "/") + file));
    // A remote page is not trusted, and what it navigates to never is, even the app's scheme.
    ASSERT_TRUE(w->Page()->LoadURL("https://remote.example/notes"));
    EXPECT_FALSE(commit("https://remote.example/notes"));
    EXPECT_FALSE(commit("vexo://localhost/index.html"));
    // The application's own load restores it.
    ASSERT_TRUE(w->Page()->LoadURL("index.html"));
    EXPECT_EQ(f.Native(w)->URL(), "vexo://localhost/index.html");
    // The committed address may differ from the loaded one by its fragment and still counts as the
    // application's load.
    EXPECT_TRUE(commit("vexo://localhost/index.html#top"));
    // A trusted page may go on to another page of the application's scheme.
    EXPECT_TRUE(commit("vexo://localhost/other.html"));

    // Windows that pages open: with the opener untrusted, the new window is untrusted for good.
    w->Page()->SetWindowOpenHandler([](const WindowOpenRequest&) {
      return std::optional<WindowOptions>(WindowOptions{.Hidden = true});
    });
    // The opener is still trusted at this point. The popup's about:blank is not, because a page
    // asked for it and about: needs a load by the application.
    auto opened = h->NewWindow({.URL = "about:blank"});
    ASSERT_NE(opened, nullptr);
    // The handler returns only the native side of the popup; its Window is the newest entry of the
    // list.
    auto openedWindow = Windows().back();
    f.Native(openedWindow)->Handler()->NavigationCommitted("about:blank");
    EXPECT_FALSE(detail::Of(*openedWindow).trusted);
    // The opener has to lose its trust before the next popup opens, because the popup takes its
    // standing from the opener at that moment.
    commit("https://remote.example/");
    w->Page()->SetWindowOpenHandler([](const WindowOpenRequest&) {
      return std::optional<WindowOptions>(
          WindowOptions{.Hidden = true, .Page = {.TrustedOrigins = {"*"}}});
    });
    h->NewWindow({.URL = "https://remote.example/popup"});
    auto fromRemote = Windows().back();
    auto rh = f.Native(fromRemote)->Handler();
    // The star in this window's origins would cover the address by itself, so the refusal comes
    // from the untrusted opener.
    rh->NavigationCommitted("https://remote.example/popup");
    EXPECT_FALSE(detail::Of(*fromRemote).trusted);
    rh->NavigationCommitted("vexo://localhost/");
    EXPECT_FALSE(detail::Of(*fromRemote).trusted);
    // Until the application loads a page there itself.
    ASSERT_TRUE(fromRemote->Page()->LoadURL("vexo://localhost/"));
    rh->NavigationCommitted("vexo://localhost/");
    EXPECT_TRUE(detail::Of(*fromRemote).trusted);

    // An untrusted window stays on its origin.
    auto locked = NewWindow({.Hidden = true, .Page = {.TrustedOrigins = {"*"}, .Untrusted = true}});
    auto lh = f.Native(locked)->Handler();
    lh->NavigationCommitted("https://remote.example/popup");
    EXPECT_FALSE(detail::Of(*locked).trusted);
    // The origin comparison ignores the case of the host, so REMOTE.example is still the same
    // origin and the navigation may proceed.
    EXPECT_TRUE(lh->WillNavigate({.URL = "https://REMOTE.example/next", .IsMainFrame = true}));
    EXPECT_FALSE(lh->WillNavigate({.URL = "file:///C:/x.html", .IsMainFrame = true}));
  });
  std::filesystem::remove_all(dir);
}

// The engine's own reload is refused and a new load of the kept text is queued in its place, so
// the document is back only after the backend has been drained.
TEST(PageTest, ReloadingAnHTMLDocumentLoadsItAgain) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto h = native->Handler();
    w->Page()->LoadHTML("<p>release notes</p>", "https://updates.example/notes/");
    // The commit lacks the trailing slash and adds a fragment, yet is still recognised as the
    // document's address.
    h->NavigationCommitted("https://updates.example/notes#top");
    EXPECT_TRUE(detail::Of(*w).html->shown);
    // Letting the engine reload would request the address itself in place of the text handed to
    // LoadHTML.
    EXPECT_FALSE(h->WillNavigate({.URL = "https://updates.example/notes/", .IsMainFrame = true,
                                  .Reload = true}));
    native->LoadURL("about:blank");  // what the engine shows meanwhile
    f.backend->Drain();
    EXPECT_EQ(native->HTML(), "<p>release notes</p>");
    // Remote text is not trusted however it was loaded.
    h->NavigationCommitted("https://updates.example/notes/");
    EXPECT_FALSE(detail::Of(*w).trusted);
    // The first commit elsewhere forgets the document.
    h->NavigationCommitted("https://updates.example/other");
    EXPECT_EQ(detail::Of(*w).html, nullptr);
  });
}

TEST(PageTest, LoadingErrors) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto missing = w->Page()->LoadFile("surely-missing-page.html");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Message(), "vexo: file \"surely-missing-page.html\" not found");
    EXPECT_FALSE(w->Page()->LoadFile("/surely/missing/page.html"));
    EXPECT_FALSE(w->Page()->LoadURL("bad%zzurl"));
    // Failed loads stop before the platform is asked, so the native page has no address yet.
    EXPECT_EQ(f.Native(w)->URL(), "");
    // The page operations of a page window reach the platform; zoom 0 or less is ignored.
    w->Page()->SetZoomFactor(2);
    w->Page()->SetZoomFactor(0);
    w->Page()->SetZoomFactor(-1);
    EXPECT_EQ(w->Page()->ZoomFactor(), 2);
    w->Page()->ToggleDevTools();
    EXPECT_TRUE(w->Page()->IsDevToolsOpened());
  });
}

// Messages the page sends: they must carry the window's secret, and a page that is not
// trusted may not send large ones.
TEST(PageTest, PageMessagesNeedTheSecretAndALimit) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto& s = detail::Of(*w);
    auto h = f.Native(w)->Handler();
    std::vector<std::pair<platform::Color, bool>> colors;
    w->Page()->OnThemeColorChanged([&](platform::Color c, bool given) { colors.push_back({c, given}); });
    // The pad member only makes the message longer, so one helper can build messages on either
    // side of the size limit with the same colour.
    auto themeMessage = [&](std::string secret, size_t padding) {
      return secret + R"({"t":"theme-color","v":"#102030","pad":")" + std::string(padding, 'x') +
             "\"}";
    };
    h->NavigationCommitted("https://remote.example/");
    ASSERT_FALSE(s.trusted);
    // Three refusals: a wrong secret, no secret, and the right secret with 5000 bytes of padding.
    // The same message with 10 bytes passes below, so the last one fails on size alone.
    h->Message(themeMessage("WRONGSECRETWRONGSECRETWRON", 0));
    h->Message(R"({"t":"theme-color","v":"#102030"})");
    h->Message(themeMessage(s.secret, 5000));
    EXPECT_TRUE(colors.empty());
    h->Message(themeMessage(s.secret, 10));
    ASSERT_EQ(colors.size(), 1u);
    // Six hex digits carry no alpha, so it is filled in as 255.
    EXPECT_EQ(colors[0].first, (platform::Color{0x10, 0x20, 0x30, 255}));
    EXPECT_TRUE(colors[0].second);
    // Window drags and title-bar double-clicks come only from trusted pages.
    h->Message(s.secret + R"({"t":"drag"})");
    EXPECT_EQ(f.Native(w)->Drags, 0);
    // A trusted page may send more; the same colour again changes nothing.
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
    ASSERT_TRUE(s.trusted);
    h->Message(themeMessage(s.secret, 5000));
    EXPECT_EQ(colors.size(), 1u);
    // Without a value the page has withdrawn its colour: the callback still runs, with given
    // false.
    h->Message(s.secret + R"({"t":"theme-color"})");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_FALSE(colors[1].second);
    h->Message(s.secret + R"({"t":"drag"})");
    EXPECT_EQ(f.Native(w)->Drags, 1);
    // Broken or odd messages are dropped.
    for (std::string junk : {"{", "[1]", R"({"t":5})", R"({"t":"drop","x":1e300})", "null"}) {
      h->Message(s.secret + junk);
    }
  });
}

// What was queued for a trusted page never reaches an untrusted one that commits next.
TEST(PageTest, QueuedMessagesDoNotOutliveTrust) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto h = native->Handler();
    auto& s = detail::Of(*w);
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
    ASSERT_TRUE(s.trusted);
    // The page has not reported ready yet, so the event is accepted but waits.
    EXPECT_TRUE(SendTrustedPageEvent(*w, "secret-paths", R"(["/home/me/private.txt"])"));
    detail::sendEvent(*w, "reply-like", "1", false);
    // No drain has run, so both messages are still queued when trust is lost. Draining earlier
    // would deliver them to the trusted page and leave nothing to check.
    h->NavigationCommitted("https://remote.example/");
    ASSERT_FALSE(s.trusted);
    // Ready is what releases waiting messages, so anything kept by mistake would show up in the
    // scripts now.
    h->Message(s.secret + R"({"t":"dom-ready"})");
    f.backend->Drain();
    for (const auto& e : native->Evaluated) {
      EXPECT_EQ(e.find("private.txt"), std::string::npos) << e;
      EXPECT_EQ(e.find("reply-like"), std::string::npos) << e;
    }
    // Between trusted pages, what waits for the next document stays.
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
    // Queued before the first document is ready and carried over the next commit, since both
    // documents are trusted.
    EXPECT_TRUE(SendTrustedPageEvent(*w, "for-next", "1"));
    w->Page()->LoadHTML("<p>2</p>", "");
    h->NavigationCommitted("about:blank");
    native->Evaluated.clear();
    h->Message(s.secret + R"({"t":"dom-ready"})");
    f.backend->Drain();
    ASSERT_FALSE(native->Evaluated.empty());
    EXPECT_NE(native->Evaluated[0].find("for-next"), std::string::npos);
  });
}

// Sending only queues. One flush packs everything waiting into a single receive call, in the order
// it was sent.
TEST(PageTest, MessagesReachThePageInBatches) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto& page = *native;
    auto& s = detail::Of(*w);
    page.Evaluated.clear();
    detail::sendEvent(*w, "a", "1", false);
    detail::sendEvent(*w, "b", "2", false);
    detail::sendEvent(*w, "c", "3", false);
    f.backend->Drain();
    ASSERT_EQ(page.Evaluated.size(), 1u);
    // The value is inserted as JSON, not as a quoted string, so "1" arrives as the number 1.
    EXPECT_EQ(page.Evaluated[0],
              R"(__vexo.receive([{"t":"event","n":"a","p":1},{"t":"event","n":"b","p":2},)"
              R"({"t":"event","n":"c","p":3}]))");
    // A message for a ready page waits for the page's ready message and then follows what
    // was already queued.
    page.Evaluated.clear();
    // The last argument makes the message wait for the page's ready message; with false it goes
    // out at the next flush.
    detail::sendEvent(*w, "late", "true", true);
    f.backend->Drain();
    EXPECT_TRUE(page.Evaluated.empty());
    detail::sendEvent(*w, "now", "false", false);
    int readies = 0;
    w->Page()->OnDOMReady([&] { ++readies; });
    f.Native(w)->Handler()->Message(s.secret + R"({"t":"dom-ready"})");
    EXPECT_EQ(readies, 1);
    // There is no drain before this check: the ready message itself sends out the queue. That puts
    // "now" before "late", although it was sent after it.
    ASSERT_FALSE(page.Evaluated.empty());
    auto first = page.Evaluated[0];
    EXPECT_LT(first.find(R"("n":"now")"), first.find(R"("n":"late")")) << first;
    EXPECT_NE(first.find(R"("n":"vexo:locale")"), std::string::npos);
    // A commit makes messages wait again; at most 1024 are held, the oldest dropped.
    f.Native(w)->Handler()->NavigationCommitted("about:blank");
    // Values 0 to 1024 are 1025 messages, one more than fits, so value 0 is dropped and 1 becomes
    // the oldest.
    for (int i = 0; i < 1025; ++i) detail::sendEvent(*w, "held", std::to_string(i), true);
    {
      // The held list is shared under outMu, and the inner block releases the lock before the
      // drain that follows.
      std::lock_guard lock(s.outMu);
      ASSERT_EQ(s.held.size(), 1024u);
      EXPECT_EQ(s.held.front().value, "1");
      EXPECT_EQ(s.held.back().value, "1024");
    }
    // A closed window drops what is queued at flush time.
    f.backend->Drain();
    page.Evaluated.clear();
    detail::sendEvent(*w, "gone", "0", false);
    w->Destroy();
    f.backend->Drain();
    EXPECT_TRUE(page.Evaluated.empty());
  });
}

TEST(PageTest, PreferencesAndLocaleReachPages) {
  struct arabic : LocaleSource {
    std::string Locale() override { return "ar"; }
    platform::Region Region() override { return {.Locale = "ar-EG"}; }
    bool RightToLeft() override { return true; }
  };
  Fixture f;
  // One source answers for every window; a second is misuse.
  SetLocaleSource(std::make_shared<arabic>());
  // The misuse ends in a fatal error, which CatchFatal turns into its message so that the test can
  // go on with the first source.
  EXPECT_EQ(base::CatchFatal([] { SetLocaleSource(std::make_shared<arabic>()); }),
            "vexo: a second locale source was handed to the windows");
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto& s = detail::Of(*w);
    // Gets the ready message and its first batch out of the way, so that the count below covers
    // just the two changes that follow.
    f.Native(w)->Handler()->Message(s.secret + R"({"t":"dom-ready"})");
    f.backend->Drain();
    native->Evaluated.clear();
    f.backend->Handler()->ThemeChanged();
    PagesLocaleChanged();
    f.backend->Drain();
    // Both changes were queued before the one drain, so they share a script.
    ASSERT_EQ(native->Evaluated.size(), 1u);
    EXPECT_NE(native->Evaluated[0].find(R"("n":"vexo:preferences","p":{"dark":false)"),
              std::string::npos);
    EXPECT_NE(native->Evaluated[0].find(R"("n":"vexo:locale","p":{"locale":"ar","dir":"rtl"})"),
              std::string::npos)
        << native->Evaluated[0];
    // The page's scripts: the bridge with the window's secret, then the preferences.
    auto scripts = native->UserScripts();
    // The order matters: the second script calls the receive function of the bridge that the first
    // one sets up.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].Source.find(s.secret), std::string::npos);
    EXPECT_NE(scripts[0].Source.find(R"("locale":"ar","dir":"rtl")"), std::string::npos);
    EXPECT_TRUE(scripts[1].Source.starts_with(
        R"(window.__vexo&&window.__vexo.receive({"t":"event","n":"vexo:preferences","p":{"dark":false)"))
        << scripts[1].Source;
  });
  // The source serves the whole process; left in place, it would make later tests see Arabic and
  // refuse a source of their own.
  SetLocaleSource(nullptr);
}

// The engine's answer is a small envelope: v holds a value, u marks undefined and e carries an
// error message. Each step sets the reply first and then makes the call that reads it.
TEST(PageTest, Eval) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto& page = *native;
    std::string reply;
    // Captures the string by reference, so later assignments to reply change what the engine
    // answers.
    page.AsyncResult = [&](const std::string&) -> base::Result<std::string> { return reply; };
    reply = R"({"v":{"a":[1,"x"]}})";
    // Trailing semicolons and white space are cut off before the source is embedded, as the check
    // on the script below shows.
    auto v = w->Page()->Eval("({a: [1, 'x']});; \n\t");
    ASSERT_TRUE(v) << v.error().Message();
    ASSERT_TRUE(v->has_value());
    EXPECT_EQ(*v->value().Find("a")->Elements()[0].Int64(), 1);
    EXPECT_NE(page.Evaluated.back().find(R"x(const src = "({a: [1, 'x']})";)x"), std::string::npos)
        << page.Evaluated.back();
    // The stub ignores the script, so this still gets the object from the reply above; the
    // callback picks the number out of it.
    auto matches = EvalAs<int64_t>(w->Page(), "find()", [](const base::json::Value& v) {
      return v.Find("a")->Elements()[0].Int64();
    });
    ASSERT_TRUE(matches);
    EXPECT_EQ(*matches, 1);
    // The converter would succeed, so the failure comes from the null page.
    EXPECT_FALSE(EvalAs<int64_t>(nullptr, "1", [](const base::json::Value&) {
      return base::Result<int64_t>(0);
    }));
    // Find goes through the page's bridge; its failures name what was being done.
    reply = R"({"v":{"matches":3,"active":3}})";
    auto found = w->Page()->FindInPage("a\"</b>", {.Backward = true, .FindNext = true});
    ASSERT_TRUE(found) << found.error().Message();
    EXPECT_EQ(found->Matches, 3);
    EXPECT_EQ(found->Active, 3);
    // Quote and angle brackets are escaped, which keeps the search text a single string literal.
    // Options left out are sent as false.
    EXPECT_EQ(detail::findScript("a\"</b>", {.Backward = true, .FindNext = true}),
              R"(window.__vexo.find("a\"\u003c/b\u003e",{"backward":true,"matchCase":false,"next":true}))");
    reply = R"x({"e":"Cannot read properties of undefined (reading 'find')"})x";
    found = w->Page()->FindInPage("x");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().Message(),
              "vexo: finding in the page: vexo: javascript error: Cannot read properties of undefined (reading 'find')");
    w->Page()->StopFindInPage();
    // The script tests for the bridge first, so stopping does nothing on a page that has none.
    EXPECT_EQ(page.Evaluated.back(), "window.__vexo && window.__vexo.stopFind()");
    reply = R"({"u":true})";
    v = w->Page()->Eval("undefined");
    ASSERT_TRUE(v);
    // Undefined is a success without a value, which callers must tell apart from a failed
    // evaluation.
    EXPECT_FALSE(v->has_value());
    reply = R"({"e":"boom is not defined"})";
    v = w->Page()->Eval("boom");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().Message(), "vexo: javascript error: boom is not defined");
    // The error keeps its type, and its Message holds the page's own text without the prefix.
    ASSERT_NE(base::As<EvalError>(v.error()), nullptr);
    EXPECT_EQ(base::As<EvalError>(v.error())->Message, "boom is not defined");
    reply = "not json";
    v = w->Page()->Eval("1");
    ASSERT_FALSE(v);
    // Only the start is compared, because the parser's own reason follows the quoted reply.
    EXPECT_TRUE(v.error().Message().starts_with("vexo: unexpected eval result \"not json\": "))
        << v.error().Message();
    page.AsyncResult = nullptr;
    EXPECT_FALSE(w->Page()->Eval("1"));  // the engine's own failure
    w->Destroy();
    v = w->Page()->Eval("1");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().Message(), "vexo: window has been destroyed");
  });
}

// Does nothing when attached; its presence alone makes the window show native content.
struct nullContent final : content::Content {
  void AttachContent(std::shared_ptr<surface::Conn>) override {}
};

TEST(PageTest, NativeContentHasNoPage) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true, .Content = std::make_shared<nullContent>()});
    EXPECT_EQ(w->Page(), nullptr);
    // Built by hand because the window gives no page, so that the errors of the operations
    // themselves can be checked.
    Page pg(w);
    EXPECT_EQ(pg.LoadURL("https://a.b/").error().Message(),
              "vexo: the window shows Content, not a web page");
    EXPECT_EQ(pg.Eval("1").error().Message(), "vexo: the window shows Content, not a web page");
    EXPECT_FALSE(pg.LoadFile("x.html"));
  });
}

}  // namespace
}  // namespace vexo::window

namespace vexo::window {
namespace {

TEST(PageTest, PageState) {
  testing::Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto native = f.Native(w);
    auto h = native->Handler();
    auto& s = detail::Of(*w);
    auto page = w->Page();
    // Fully transparent black is a colour, unlike none.
    h->Message(s.secret + R"({"t":"theme-color","v":"#00000000"})");
    EXPECT_EQ(page->ThemeColor(), (std::pair{platform::Color{0, 0, 0, 0}, true}));
    // A colour that cannot be read clears the previous one; it does not leave it in place.
    h->Message(s.secret + R"({"t":"theme-color","v":"not a colour"})");
    EXPECT_FALSE(page->ThemeColor().second);

    std::vector<bool> audible;
    std::vector<std::pair<int64_t, int64_t>> captures;
    page->OnAudibleChanged([&](bool on) { audible.push_back(on); });
    page->OnCaptureStateChanged([&](int64_t k, int64_t st) { captures.push_back({k, st}); });
    h->AudibleChanged(true);
    h->AudibleChanged(true);
    h->CaptureStateChanged(1, 2);
    h->CaptureStateChanged(7, 1);
    // The second identical report is not passed on, and neither is the capture report of the
    // unknown kind 7.
    EXPECT_EQ(audible, std::vector<bool>{true});
    EXPECT_EQ(captures, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));

    page->SetCaptureState(0, 2);
    page->SetCaptureState(0, 3);  // no such state: ignored
    page->SetCaptureState(3, 1);  // no such kind: ignored
    // Still 2, because the later attempt to set 3 was ignored; an unknown kind reads as 0.
    EXPECT_EQ(page->CaptureState(0), 2);
    EXPECT_EQ(page->CaptureState(3), 0);
    page->SetAudioMuted(true);
    EXPECT_TRUE(page->IsAudioMuted());
    EXPECT_FALSE(page->IsAudible());
    EXPECT_FALSE(page->IsPictureInPictureActive());
    // The page object may outlive its window. Its getters then answer false or 0, even for kind 0,
    // which held 2 before.
    w->Destroy();
    EXPECT_FALSE(page->IsPictureInPictureActive());
    EXPECT_EQ(page->CaptureState(0), 0);
  });
}

}  // namespace
}  // namespace vexo::window
