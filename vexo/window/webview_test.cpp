// Embedded web views on the headless back end: the page windows of web views in native content
// (creating, placing, destroying), several views with their own secrets, trust, calls and
// channels, and placement that follows the content's layout over frames.
#include "vexo/window/webview.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/json.h"
#include "vexo/content/content.h"
#include "vexo/internal/platform/color.h"
#include "vexo/ui/api.h"
#include "vexo/ui/window_host.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_webview.h"
#include "vexo/window/page.h"
#include "vexo/window/service.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using namespace std::chrono_literals;
using testing::Fixture;

// Native content that only keeps its connection: the tests place web views through it.
struct hostContent final : content::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = std::move(c); }
};

// The page side of one embedded web view: its headless web view, and every message the window
// evaluated there, read once.
struct embedded {
  std::shared_ptr<WebView> view;
  std::shared_ptr<headless::WebView> web;
  std::vector<base::json::Value> messages;

  void send(const std::string& m) const {
    web->Handler()->Message(detail::Of(*view->PageWindow()).secret + m);
  }
  void commit(const std::string& url) const { web->Handler()->NavigationCommitted(url); }
  void read() {
    for (auto& m : testing::pageMessages(web->Evaluated)) messages.push_back(std::move(m));
    web->Evaluated.clear();
  }
  // The texts of the messages of type t, with key k.
  std::vector<std::string> texts(std::string_view t, std::string_view k) const {
    std::vector<std::string> out;
    for (auto& m : messages) {
      auto* type = m.Find("t");
      auto* v = m.Find(k);
      if (type && type->Text() == t && v) out.emplace_back(v->Text());
    }
    return out;
  }
};

struct webFixture : Fixture {
  std::shared_ptr<hostContent> content = std::make_shared<hostContent>();

  std::shared_ptr<Window> host() { return NewWindow({.Hidden = true, .Content = content}); }
  std::shared_ptr<headless::Surface> surface(const std::shared_ptr<Window>& w) {
    return Native(w)->HeadlessSurface();
  }
  embedded open(const std::shared_ptr<Window>& host, WebViewOptions o = {}) {
    auto v = host->NewWebView(o);
    EXPECT_TRUE(v) << v.error().Message();
    if (!v) return {};
    return {.view = *v, .web = surface(host)->WebViews().back()};
  }
  // Runs the loop (calls answer from the call pool) until pred holds; false after 5 s.
  template <typename F>
  bool settle(F pred) {
    for (int i = 0; i < 5000; ++i) {
      backend->Drain();
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

// Streams three tagged values, then holds the call open until its context ends, and records
// how a send after the end went.
struct heldFeed {
  std::mutex mu;
  std::condition_variable_any cv;
  std::map<std::string, std::string> ended;  // tag -> the late send's error

  void Stream(const CallContext& ctx, std::string tag, Channel<std::string> out) {
    for (int i = 0; i < 3; ++i) (void)out.Send(tag + std::to_string(i));
    std::unique_lock lock(mu);
    cv.wait(lock, ctx.Stop(), [] { return false; });
    auto late = out.Send(tag + "-late");
    ended[tag] = late ? "sent" : late.error().Message();
  }
  std::string Echo(std::string s) { return s; }
  bool hasEnded(const std::string& tag) {
    std::lock_guard lock(mu);
    return ended.contains(tag);
  }
};

std::string callJSON(int64_t id, const std::string& method, const std::string& args) {
  return fmt::format(R"({{"t":"call","id":{},"k":"tok","m":"{}","a":{}}})", id, method, args);
}

TEST(WebViewTest, CreatingNeedsAnOpenWindowOfNativeContent) {
  webFixture f;
  f.Run([&] {
    auto page = NewWindow({.Hidden = true});
    auto r = page->NewWebView({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(),
              "vexo: web views go in windows showing native UI (WindowOptions.Content)");

    auto w = f.host();
    auto s = f.surface(w);
    r = w->NewWebView({.BackgroundColor = "no colour"});
    ASSERT_FALSE(r);
    EXPECT_TRUE(s->WebViews().empty());

    s->NewWebViewError = base::NewError("no composition device");
    r = w->NewWebView({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: cannot create a web view: no composition device");
    s->NewWebViewError.reset();

    // A named session the platform cannot store fails the web view. One whose store exists is
    // attached until the web view goes; a failing surface detaches it again.
    auto named = std::make_shared<Session>();
    named->Name = "work";
    r = w->NewWebView({.Page = {.Session = named}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: cannot create a web view: " + platform::NotSupported().Message());
    struct store final : platform::DataStore {
      int closes = 0;
      void Close() override { ++closes; }
    };
    auto ds = std::make_shared<store>();
    auto eph = std::make_shared<Session>();
    eph->Ephemeral = true;
    eph->store = ds;
    auto e = f.open(w, {.Page = {.Session = eph}});
    EXPECT_EQ(eph->attached, 1);
    EXPECT_EQ(e.web->Options().DataStore, ds);
    e.view->Destroy();
    EXPECT_EQ(eph->attached, 0);
    EXPECT_EQ(ds->closes, 1) << "the ephemeral session's last page is gone";
    eph->store = ds;
    s->NewWebViewError = base::NewError("no composition device");
    EXPECT_FALSE(w->NewWebView({.Page = {.Session = eph}}));
    EXPECT_EQ(eph->attached, 0);
    EXPECT_EQ(ds->closes, 2);
    s->NewWebViewError.reset();
    EXPECT_TRUE(detail::Of(*w).webViews.empty());

    w->Destroy();
    r = w->NewWebView({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: window has been destroyed");
  });
}

TEST(WebViewTest, APageWindowOfItsOwn) {
  webFixture f;
  f.Run([&] {
    auto w = f.host();
    auto a = f.open(w, {.URL = "https://a.example/",
                        .BackgroundColor = "#102030",
                        .ScrollToContainer = true});
    auto b = f.open(w, {.BackgroundColor = "#102030", .Transparent = true});
    auto other = NewWindow({.Hidden = true});
    auto pa = a.view->PageWindow(), pb = b.view->PageWindow();

    // Window ids come from one counter.
    EXPECT_EQ(pa->ID(), w->ID() + 1);
    EXPECT_EQ(pb->ID(), w->ID() + 2);
    EXPECT_EQ(other->ID(), w->ID() + 3);
    EXPECT_EQ(a.view->Window(), w);
    ASSERT_NE(a.view->Page(), nullptr);
    EXPECT_EQ(pa->Page(), a.view->Page());
    EXPECT_NE(a.view->Page(), b.view->Page());
    auto& sa = detail::Of(*pa);
    auto& sb = detail::Of(*pb);
    EXPECT_EQ(sa.secret.size(), 26u);
    EXPECT_NE(sa.secret, sb.secret);
    EXPECT_NE(sa.secret, detail::Of(*w).secret);

    // The platform got the page's options; the first page is loaded.
    EXPECT_TRUE(a.web->Options().ScrollToContainer);
    EXPECT_FALSE(b.web->Options().ScrollToContainer);
    EXPECT_EQ(a.web->Options().BackgroundColor, platform::ParseColor("#102030").value());
    EXPECT_FALSE(a.web->Options().UserScripts.empty());
    EXPECT_TRUE(sa.background.has_value());
    EXPECT_FALSE(sb.background.has_value()) << "a transparent web view keeps no background";
    EXPECT_EQ(a.web->URL(), "https://a.example/");
    EXPECT_EQ(a.view->Page()->URL(), "https://a.example/");

    // Every window, then the web views of each.
    EXPECT_EQ(detail::pageWindows(), (std::vector<std::shared_ptr<Window>>{w, other, pa, pb}));

    // Operations of the handle reach the platform web view.
    a.view->Focus();
    EXPECT_EQ(a.web->Focuses, 1);
    ASSERT_TRUE(a.view->SetBackgroundColor("#ff0000"));
    EXPECT_EQ(a.web->Background(), platform::ParseColor("#ff0000").value());
    EXPECT_FALSE(a.view->SetBackgroundColor("not a colour"));
    EXPECT_FALSE(a.view->CapturePage()) << "the headless page captures nothing";

    // Destroyed once, whatever asks.
    a.view->Destroy();
    a.view->Destroy();
    EXPECT_TRUE(a.view->IsDestroyed());
    EXPECT_TRUE(pa->IsDestroyed());
    EXPECT_EQ(a.web->Closes, 1);
    EXPECT_FALSE(w->IsDestroyed());
    EXPECT_EQ(detail::Of(*w).webViews, std::vector<std::shared_ptr<Window>>{pb});
    a.view->Focus();
    EXPECT_EQ(a.web->Focuses, 1);
    EXPECT_EQ(a.view->Page()->URL(), "");
    auto r = a.view->CapturePage();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: window has been destroyed");
    EXPECT_EQ(a.view->SurfaceWebView(*f.content->conn), nullptr);
    // The page window's own Destroy and the platform's report of a close go the same way.
    pb->Destroy();
    EXPECT_TRUE(b.view->IsDestroyed());
    EXPECT_EQ(b.web->Closes, 1);
    EXPECT_TRUE(detail::Of(*w).webViews.empty());
    EXPECT_FALSE(w->IsDestroyed());
    EXPECT_EQ(f.allClosed, 0);
    auto c = f.open(w);
    c.web->Handler()->Closed();
    EXPECT_TRUE(c.view->IsDestroyed());
    EXPECT_FALSE(w->IsDestroyed());
    EXPECT_EQ(detail::pageWindows(), (std::vector<std::shared_ptr<Window>>{w, other}));
  });
}

TEST(WebViewTest, OtherThreadsAndThemeChangesReachThePage) {
  webFixture f;
  f.Run([&] {
    auto w = f.host();
    // Made and destroyed from other threads while the UI thread runs the loop.
    std::shared_ptr<WebView> view;
    std::atomic<bool> done = false;
    std::thread make([&] {
      auto r = w->NewWebView({.URL = "https://a.example/",
                              .BackgroundColor = "light-dark(#ffffff, #000000)"});
      if (r) view = *r;
      done = true;
    });
    EXPECT_TRUE(f.settle([&] { return done.load(); }));
    make.join();
    ASSERT_NE(view, nullptr);
    auto web = f.surface(w)->WebViews().at(0);
    EXPECT_EQ(web->Options().BackgroundColor, platform::ParseColor("#ffffff").value());

    // The theme turns dark: the page's background follows, and the page hears of it.
    web->Handler()->NavigationCommitted("https://a.example/");
    web->Handler()->Message(detail::Of(*view->PageWindow()).secret + R"({"t":"dom-ready"})");
    f.backend->Drain();
    web->Evaluated.clear();
    f.backend->HeadlessTheme().SetSystemDark(true);
    f.backend->Drain();
    EXPECT_EQ(web->Background(), platform::ParseColor("#000000").value());
    bool heard = false;
    for (const auto& e : web->Evaluated) heard = heard || e.find("vexo:preferences") != std::string::npos;
    EXPECT_TRUE(heard);

    done = false;
    std::thread destroy([&] {
      view->Destroy();
      done = true;
    });
    EXPECT_TRUE(f.settle([&] { return done.load(); }));
    destroy.join();
    EXPECT_TRUE(view->IsDestroyed());
    EXPECT_EQ(web->Closes, 1);
  });
}

TEST(WebViewTest, PlacementRecordsFramesAndHandsTheWholeListOn) {
  webFixture f;
  f.Run([&] {
    auto w = f.host();
    auto& conn = *f.content->conn;
    auto a = f.open(w), b = f.open(w);
    auto aw = a.view->SurfaceWebView(conn), bw = b.view->SurfaceWebView(conn);
    EXPECT_EQ(aw, a.web);
    EXPECT_EQ(bw, b.web);
    auto adapter = [](const embedded& e) { return detail::adapterOf(detail::Of(*e.view->PageWindow())); };

    auto stranger = std::make_shared<headless::WebView>(platform::WindowOptions{}, nullptr);
    std::vector<platform::WebViewPlacement> list{
        {.WebView = aw, .Frame = {100, 40, 200, 100}, .Clip = {100, 40, 200, 50}},
        {.WebView = stranger, .Frame = {1, 2, 3, 4}, .Clip = {1, 2, 3, 4}}};
    conn.PlaceWebViews(list);
    EXPECT_EQ(f.surface(w)->Placements().size(), 2u) << "the surface gets the list whole";
    EXPECT_TRUE(adapter(a)->shown);
    EXPECT_EQ(adapter(a)->frame, (platform::RectF{100, 40, 200, 100}));
    EXPECT_FALSE(adapter(b)->shown);

    // A file dropped on the page at (10, 5) lands at (110, 45) of the host.
    std::vector<FileDropEvent> drops;
    w->OnFileDrop([&](const FileDropEvent& e) { drops.push_back(e); });
    a.web->SetDroppedFiles({"C:\\notes.txt"});
    a.send(R"({"t":"drop","x":10.9,"y":5})");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Paths, std::vector<std::string>{"C:\\notes.txt"});
    EXPECT_EQ(drops[0].X, 110);
    EXPECT_EQ(drops[0].Y, 45);

    // Left out of the next list: no longer shown, and its last frame kept.
    conn.PlaceWebViews({{.WebView = bw, .Frame = {0, 0, 5, 5}, .Clip = {0, 0, 5, 5}}});
    EXPECT_FALSE(adapter(a)->shown);
    EXPECT_EQ(adapter(a)->frame.X, 100);
    EXPECT_TRUE(adapter(b)->shown);
    conn.PlaceWebViews({});
    EXPECT_FALSE(adapter(b)->shown);
    EXPECT_EQ(f.surface(w)->PlacementHistory().size(), 3u);

    // The content of another window gets no platform web view, and one warning.
    auto otherContent = std::make_shared<hostContent>();
    auto w2 = NewWindow({.Hidden = true, .Content = otherContent});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a.view->SurfaceWebView(*otherContent->conn), nullptr);
    EXPECT_EQ(a.view->SurfaceWebView(*otherContent->conn), nullptr);
    std::string log = ::testing::internal::GetCapturedStderr();
    std::string line = fmt::format("vexo: the content of window {} shows a web view of window {}\n",
                                   w2->ID(), w->ID());
    EXPECT_TRUE(log.ends_with(line)) << log;
    EXPECT_EQ(log.find("vexo:"), log.rfind("vexo:")) << "logged once: " << log;
    EXPECT_EQ(a.view->SurfaceWebView(conn), a.web) << "its own host still finds it";
  });
}

TEST(WebViewTest, ViewsKeepTheirSecretsTrustCallsAndChannelsApart) {
  detail::resetRegistry();
  auto feed = std::make_shared<heldFeed>();
  ASSERT_TRUE(Bind("feed", feed, Method("Stream", &heldFeed::Stream), Method("Echo", &heldFeed::Echo)));
  webFixture f;
  f.Run([&] {
    auto w = f.host();
    auto a = f.open(w, {.URL = "https://a.example/", .Page = {.TrustedOrigins = {"https://a.example"}}});
    auto b = f.open(w, {.URL = "https://b.example/", .Page = {.TrustedOrigins = {"https://b.example"}}});
    auto plain = f.open(w, {.URL = "https://a.example/"});
    auto shut = f.open(w, {.URL = "https://a.example/", .Page = {.TrustedOrigins = {"*"}, .Untrusted = true}});
    std::vector<embedded*> all{&a, &b, &plain, &shut};
    for (auto* e : all) e->commit(e->web->URL());

    a.send(callJSON(1, "feed.Echo", R"(["from a"])"));
    b.send(callJSON(1, "feed.Echo", R"(["from b"])"));
    plain.send(callJSON(1, "feed.Echo", R"(["from plain"])"));
    shut.send(callJSON(1, "feed.Echo", R"(["from shut"])"));
    // b's secret on a's page is no message of a's.
    a.web->Handler()->Message(detail::Of(*b.view->PageWindow()).secret +
                              callJSON(2, "feed.Echo", R"(["forged"])"));
    ASSERT_TRUE(f.settle([&] {
      bool each = true;
      for (auto* e : all) {
        e->read();
        each = each && !e->messages.empty();
      }
      return each;
    }));
    EXPECT_EQ(a.texts("reply", "v"), std::vector<std::string>{"from a"});
    EXPECT_EQ(b.texts("reply", "v"), std::vector<std::string>{"from b"});
    EXPECT_EQ(plain.texts("reply", "e"),
              std::vector<std::string>{"vexo: this page is not allowed to call the application's "
                                       "methods; add its origin to PageOptions.TrustedOrigins"});
    EXPECT_EQ(shut.texts("reply", "e"),
              std::vector<std::string>{"vexo: this page is untrusted (PageOptions.Untrusted) and "
                                       "may not call the application's methods"});
    for (auto* e : all) EXPECT_EQ(e->messages.size(), 1u) << "one reply each, the forged call none";

    // Both pages stream on their channel 1; each hears only its own values.
    for (auto* e : all) e->messages.clear();
    a.send(callJSON(3, "feed.Stream", R"(["a",1])"));
    b.send(callJSON(3, "feed.Stream", R"(["b",1])"));
    ASSERT_TRUE(f.settle([&] {
      a.read();
      b.read();
      return a.texts("chan", "p").size() == 3 && b.texts("chan", "p").size() == 3;
    }));
    EXPECT_EQ(a.texts("chan", "p"), (std::vector<std::string>{"a0", "a1", "a2"}));
    EXPECT_EQ(b.texts("chan", "p"), (std::vector<std::string>{"b0", "b1", "b2"}));

    // a closes its channel 1: a's call ends, b's goes on.
    a.send(R"({"t":"chan-close","c":1,"k":"tok"})");
    ASSERT_TRUE(f.settle([&] { return feed->hasEnded("a"); }));
    EXPECT_EQ(feed->ended["a"], "vexo: channel closed");
    ASSERT_TRUE(f.settle([&] {
      a.read();
      return !a.texts("reply", "id").empty();
    }));
    EXPECT_FALSE(feed->hasEnded("b"));

    // b is destroyed mid-call: the call ends, the channel is closed, nothing more reaches it.
    b.web->Evaluated.clear();
    b.view->Destroy();
    ASSERT_TRUE(f.settle([&] { return feed->hasEnded("b"); }));
    EXPECT_EQ(feed->ended["b"], "vexo: channel closed");
    f.backend->Drain();
    EXPECT_TRUE(b.web->Evaluated.empty()) << "no reply goes to a destroyed page";

    // Closing the host ends the calls of every web view left.
    plain.send(callJSON(4, "feed.Stream", R"(["plain",1])"));
    a.send(callJSON(4, "feed.Stream", R"(["a2",2])"));
    ASSERT_TRUE(f.settle([&] {
      a.read();
      return a.texts("chan", "p").size() == 6;
    }));
    w->Destroy();
    ASSERT_TRUE(f.settle([&] { return feed->hasEnded("a2"); }));
    EXPECT_EQ(feed->ended["a2"], "vexo: channel closed");
    EXPECT_FALSE(feed->hasEnded("plain")) << "a page that may not call started nothing";
    for (auto* e : all) EXPECT_TRUE(e->view->IsDestroyed());
  });
  detail::resetRegistry();
}

// A method that waits to be let go, whatever happens to its window meanwhile.
struct heldCall {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, open = false;

  std::string Wait(std::string s) {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return s;
  }
};

TEST(WebViewTest, ACallEndingAfterItsApplicationIsGoneReachesNothing) {
  detail::resetRegistry();
  auto held = std::make_shared<heldCall>();
  ASSERT_TRUE(Bind("held", held, Method("Wait", &heldCall::Wait)));
  embedded a;
  {
    webFixture f;
    f.Run([&] {
      a = f.open(f.host(), {.URL = "https://a.example/", .Page = {.TrustedOrigins = {"https://a.example"}}});
      a.commit(a.web->URL());
      a.send(callJSON(1, "held.Wait", R"(["late"])"));
      std::unique_lock lock(held->mu);
      ASSERT_TRUE(held->cv.wait_for(lock, 5s, [&] { return held->started; }));
    });
  }
  // The application is destroyed; the call answers now.
  {
    std::lock_guard lock(held->mu);
    held->open = true;
  }
  held->cv.notify_all();
  auto& page = detail::Of(*a.view->PageWindow());
  for (int i = 0; i < 5000 && page.callsInFlight.load() != 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(page.callsInFlight.load(), 0);
  EXPECT_TRUE(a.web->Evaluated.empty()) << "the answer reached no page";
  detail::resetRegistry();
}

// Native content of the element UI on the fixture's clock.
struct uiContent final : content::Content {
  ui::ViewFunc view;
  base::Clock* clock = nullptr;
  void AttachContent(std::shared_ptr<surface::Conn> conn) override {
    auto h = ui::detail::windowHost::make(std::move(conn), view, {.clock = clock, .noGPU = true});
    h->attach();
  }
};

TEST(WebViewTest, PlacementFollowsTheLayoutOverFrames) {
  Fixture f;
  f.Run([&] {
    std::shared_ptr<WebView> view;
    float target = 0;
    bool shown = true;
    auto content = std::make_shared<uiContent>();
    content->clock = &f.clock;
    content->view = [&](ui::Context& c) {
      ui::Box(c).Grow(1).Children([&] {
        auto box = ui::Box(c).Absolute().Top(20).Size(100, 60);
        float x = box.AnimateWith("x", 100ms, ui::Linear, target);
        if (view && shown) box.Left(x).WebView(view);
      });
    };
    auto w = NewWindow({.Width = 400, .Height = 200, .UseContentSize = true,
                        .Content = content});
    auto surf = f.Native(w)->HeadlessSurface();
    auto made = w->NewWebView({.URL = "https://a.example/"});
    ASSERT_TRUE(made) << made.error().Message();
    view = *made;
    auto adapter = detail::adapterOf(detail::Of(*view->PageWindow()));
    w->Invalidate();
    f.backend->Drain();
    ASSERT_FALSE(surf->Placements().empty());
    EXPECT_EQ(surf->Placements()[0].WebView, surf->WebViews()[0]);
    EXPECT_EQ(adapter->frame, (platform::RectF{0, 20, 100, 60}));
    EXPECT_TRUE(adapter->shown);

    // The box slides to x 200 over 100 ms of the fixture's clock, frame by frame.
    target = 200;
    w->Invalidate();
    f.backend->Drain();
    std::vector<double> xs;
    for (int i = 0; i < 4; ++i) {
      f.clock.Advance(25ms);
      f.backend->Drain();
      xs.push_back(adapter->frame.X);
      EXPECT_EQ(surf->Placements().at(0).Frame, adapter->frame);
    }
    EXPECT_EQ(xs, (std::vector<double>{50, 100, 150, 200}));
    size_t sent = surf->PlacementHistory().size();
    f.clock.Advance(25ms);
    f.backend->Drain();
    EXPECT_EQ(surf->PlacementHistory().size(), sent) << "an unchanged layout sends nothing";

    // Out of the layout: an empty list, not shown.
    shown = false;
    w->Invalidate();
    f.backend->Drain();
    EXPECT_TRUE(surf->Placements().empty());
    EXPECT_FALSE(adapter->shown);
  });
}

}  // namespace
}  // namespace vexo::window
