// Page windows: refused with discovery's error where no runtime is installed (Wine), and on the
// scripted stand-in runtime, a window whose page gets its controller, events, size, menu keys
// and end through the back end.
// The back end's header first: it settles the system headers' macros.
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/ole.h"
#include "vexo/internal/windows/uia_calls_test.h"

#include "vexo/internal/webview2/decisions.h"
#include "vexo/internal/webview2/fakeruntime_test.h"
#include "vexo/internal/webview2/runtime.h"
#include "vexo/menu/menu.h"

namespace vexo::windows::detail {
namespace {

using PageWindowTest = WinTest;

// No runtime: the window is not made, nothing stays registered, and a later one tries again.
TEST_F(PageWindowTest, RefusedWithoutARuntime) {
  EXPECT_FALSE(backend->WebViewAvailable());
  for (int i = 0; i < 2; ++i) {
    platform::WindowOptions o;
    auto w = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().Message(),
              "vexo: the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                  std::string(webview2::kDownloadLink));
    EXPECT_TRUE(backend->windows.empty());
  }
  EXPECT_FALSE(backend->WebViewAvailable());
}

// A web view in a window of native content: without a runtime it fails with discovery's error
// before any layer is made, and the content is not told to drop its renderer.
TEST_F(PageWindowTest, AnEmbeddedViewRefusedWithoutARuntime) {
  auto [w, h] = open();
  ASSERT_TRUE(w);
  auto made = surfaceOf(*w).NewWebView(nullptr, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().Message(),
            "vexo: the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                std::string(webview2::kDownloadLink));
  EXPECT_EQ(surfaceOf(*w).webViews().layer, nullptr);
  EXPECT_TRUE(ofKind(h->Events, platform::SurfaceEventKind::GPULost).empty());
}

// The back end on the stand-in runtime's real loading path.
class PageOnRuntime : public webview2::FakeRuntime {
 protected:
  void SetUp() override {
    webview2::FakeRuntime::SetUp();
    hooks() = Hooks{};
    backend = std::make_shared<Backend>();
    ASSERT_TRUE(backend->Init(std::make_shared<headless::RecordingAppHandler>(), {.Name = "test"}));
  }
  void TearDown() override {
    backend.reset();
    hooks() = Hooks{};
    webview2::FakeRuntime::TearDown();
  }
  std::string viewLog() { return fake<const char* (*)()>("FakeRuntimeViewLog")(); }
  void clearLog() { fake<void (*)()>("FakeRuntimeClearViewLog")(); }

  // A 320 × 240 window with a composition surface, made with o, and the handler of its events.
  std::pair<std::shared_ptr<headless::RecordingWindowHandler>, std::shared_ptr<Window>>
  openSurfaceWindow(platform::WindowOptions& o) {
    o.Surface = true;
    o.Width = 320, o.Height = 240;
    auto h = std::make_shared<headless::RecordingWindowHandler>();
    auto made = backend->NewWindow(&o, h);
    EXPECT_TRUE(made) << made.error().Message();
    if (!made) return {h, nullptr};
    return {h, std::dynamic_pointer_cast<Window>(*made)};
  }

  std::shared_ptr<Backend> backend;
};

TEST_F(PageOnRuntime, AWindowsPageFromControllerToClose) {
  EXPECT_TRUE(backend->WebViewAvailable());
  platform::WindowOptions o{.Width = 320,
                            .Height = 240,
                            .Resizable = true,
                            .BackgroundColor = platform::Color{.R = 10, .G = 20, .B = 30, .A = 128},
                            .Schemes = {"vexo"}};
  auto h = std::make_shared<headless::RecordingWindowHandler>();
  auto made = backend->NewWindow(&o, h);
  ASSERT_TRUE(made) << made.error().Message();
  auto w = std::dynamic_pointer_cast<Window>(*made);
  EXPECT_EQ(w->Surface(), nullptr);
  w->LoadURL("vexo://localhost/index.html");  // waits for the page
  ASSERT_TRUE(pumpUntil(
      *backend, [&] { return std::count(h->Calls.begin(), h->Calls.end(), "LoadFinished") == 1; }));
  EXPECT_EQ(backend->environment().Result(), 1);
  EXPECT_TRUE(backend->WebViewAvailable());
  EXPECT_EQ(w->URL(), "vexo://localhost/index.html");
  EXPECT_NE(viewLog().find("navigate http://vexo.localhost/index.html\n"), std::string::npos);
  // The window's colour, made opaque; a transparent colour leaves the page clear.
  EXPECT_NE(viewLog().find("background 255,10,20,30\n"), std::string::npos) << viewLog();
  clearLog();
  w->SetBackgroundColor({.R = 1, .G = 2, .B = 3, .A = 0});
  EXPECT_EQ(viewLog(), "background 0,1,2,3\n");

  // The page takes the client area whenever the window is sized.
  clearLog();
  w->SetBounds({.X = 10, .Y = 10, .Width = 400, .Height = 300});
  RECT client{};
  GetClientRect(w->hwnd, &client);
  EXPECT_NE(viewLog().find("bounds " + std::to_string(client.right) + "x" +
                           std::to_string(client.bottom)),
            std::string::npos)
      << viewLog();

  // The theme reaches the page's colour scheme.
  clearLog();
  backend->setThemeSource(platform::ThemeSource::Dark);
  EXPECT_NE(viewLog().find(R"("name":"prefers-color-scheme","value":"dark")"), std::string::npos)
      << viewLog();

  // A menu key is the menu's; the page keeps its copy key against the copy item.
  auto save = menu::NewMenuItem({.Label = "Save", .Accelerator = "Ctrl+S"});
  auto copy =
      menu::NewMenuItem({.Label = "Copy", .Role = menu::MenuRole("copy"), .Accelerator = "Ctrl+C"});
  w->SetMenu(menu::snapshot(
      menu::NewMenu({menu::NewMenuItem({.Label = "&File", .Submenu = std::vector{save, copy}})})));
  hooks().Modifiers = [] { return accelerator::Ctrl; };
  auto key = fake<BOOL (*)(int, UINT)>("FakeRuntimeKey");
  h->Calls.clear();
  EXPECT_FALSE(key(webview2::kKeyEventKeyDown, 'C'));
  EXPECT_TRUE(key(webview2::kKeyEventKeyDown, 'S'));
  EXPECT_EQ(std::count_if(h->Calls.begin(), h->Calls.end(),
                          [](const std::string& c) { return c.starts_with("MenuItemClicked"); }),
            1);

  w->Close();
  EXPECT_EQ(count("FakeRuntimeClosedControllers"), 1);
  std::vector<std::string> late;
  w->CallAsyncFunction("return 1", [&](base::Result<std::string> r) {
    late.push_back(r ? *r : r.error().Message());
  });
  EXPECT_EQ(late, std::vector<std::string>{"vexo: window has been destroyed"});
  w.reset();
  made->reset();
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);
}

// A failed creation is tried again on the window's timer; a window closed while its controller
// is on its way closes the late controller, and nothing of it stays alive.
TEST_F(PageOnRuntime, RetryTimerAndCloseWhileCreating) {
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_CONTROLLER", "fail:80004005,ok,ok"));
  platform::WindowOptions o{.Width = 200, .Height = 150};
  auto h = std::make_shared<headless::RecordingWindowHandler>();
  auto made = backend->NewWindow(&o, h);
  ASSERT_TRUE(made) << made.error().Message();
  auto w = std::dynamic_pointer_cast<Window>(*made);
  ASSERT_TRUE(pumpUntil(*backend, [&] { return w->view()->lifecycle().Fails() == 1; }));
  EXPECT_FALSE(w->view()->lifecycle().Ready());
  ASSERT_TRUE(pumpUntil(*backend, [&] { return w->view()->lifecycle().Ready(); }));
  w->Close();

  auto early = backend->NewWindow(&o, h);
  ASSERT_TRUE(early);
  (*early)->Close();
  early->reset();
  ASSERT_TRUE(pumpUntil(*backend, [&] { return count("FakeRuntimeClosedControllers") == 2; }));
  w.reset();
  made->reset();
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);
}

// A session's window: its store from the application controller names the profile the page's
// controller is made in.
TEST_F(PageOnRuntime, ASessionsWindowInItsProfile) {
  auto store = backend->App().NewDataStore({.ID = "x", .Ephemeral = true});
  ASSERT_TRUE(store);
  platform::WindowOptions o{.Width = 200, .Height = 150, .DataStore = *store};
  auto made = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(made) << made.error().Message();
  auto w = std::dynamic_pointer_cast<Window>(*made);
  ASSERT_TRUE(pumpUntil(*backend, [&] { return w->view()->lifecycle().Ready(); }));
  EXPECT_NE(viewLog().find("profile vexo-private-1 private=1\n"), std::string::npos) << viewLog();
  w->Close();
}

// With no page open, cookies come through one invisible cookie view of the profile, kept while
// it is the only way in; a page opened while a set is pending loads after it; once the page is
// ready the cookie view goes, and the page serves the next request.
TEST_F(PageOnRuntime, CookiesThroughTheCookieViewThenThePage) {
  auto& app = backend->App();
  auto list = [&] {
    std::optional<base::Result<std::vector<platform::Cookie>>> got;
    app.ListCookies(nullptr, "", [&](auto r) { got = std::move(r); });
    EXPECT_TRUE(pumpUntil(*backend, [&] { return got.has_value(); }));
    return got.value_or(base::Fail(base::NewError("no answer")));
  };
  auto first = list();
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 1);  // the cookie view, kept
  fake<void (*)()>("FakeRuntimeClearJar")();

  // The set's check of the jar answers late, after the page's set-up.
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_COOKIE_DELAY", "300"));
  std::vector<std::string> order;
  app.SetCookie(nullptr, {.Name = "a", .Value = "1", .Domain = "example.com", .Path = "/"},
                [&](base::Result<> r) { order.push_back(r ? "set" : r.error().Message()); });
  platform::WindowOptions o{.Width = 200, .Height = 150};
  auto made = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(made) << made.error().Message();
  auto w = std::dynamic_pointer_cast<Window>(*made);
  w->LoadURL("https://example.com/");
  ASSERT_TRUE(pumpUntil(*backend, [&] {
    if (viewLog().find("navigate https://example.com/") == std::string::npos) return false;
    order.push_back("loaded");
    return true;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"set", "loaded"}));
  ASSERT_TRUE(base::Unsetenv("VEXO_FAKE_WEBVIEW2_COOKIE_DELAY"));
  // The page is ready: the cookie view is closed, and the page serves.
  ASSERT_TRUE(pumpUntil(*backend, [&] { return count("FakeRuntimeLiveControllers") == 1; }));
  auto second = list();
  ASSERT_TRUE(second) << second.error().Message();
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0].Name, "a");
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 1);
  w->Close();
}

// Clearing site data goes to the profile of the storage area's web view: kinds one by one by
// the table (cookies and local storage for 0x3; the five, not everything, for 0x1F), everything
// for all.
TEST_F(PageOnRuntime, ClearingSiteDataByKind) {
  struct row {
    uint32_t bits;
    const char* log;
  };
  const row rows[] = {
      {0x3, "clear kinds=68\n"},    // cookies 0x40, local storage 0x4
      {0x1F, "clear kinds=33118\n"},  // and indexed DB, web SQL, both caches, service workers
      {0x8000001F, "clear all\n"},
  };
  for (const auto& r : rows) {
    std::optional<base::Result<>> got;
    backend->App().ClearBrowsingData(nullptr, {r.bits}, [&](base::Result<> e) { got = e; });
    ASSERT_TRUE(pumpUntil(*backend, [&] { return got.has_value(); })) << r.bits;
    EXPECT_TRUE(*got) << got->error().Message();
    std::string log = viewLog();
    EXPECT_NE(log.find(r.log), std::string::npos) << r.bits << ": " << log;
    clearLog();
  }
}

// A window's compiled rules go to the registered applier, whose filter gets the page's
// catch-all request filter and whose hiding script joins the page's scripts; without an applier
// they have no effect.
TEST_F(PageOnRuntime, ContentRulesThroughTheApplier) {
  platform::WindowOptions o{.Width = 200, .Height = 150};
  auto made = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(made) << made.error().Message();
  auto w = std::dynamic_pointer_cast<Window>(*made);
  ASSERT_TRUE(pumpUntil(*backend, [&] { return w->view()->lifecycle().Ready(); }));
  clearLog();
  w->SetContentRules({std::any(7)});
  EXPECT_EQ(viewLog(), "");

  std::vector<int> applied;
  SetContentRuleApplier([&](Window& win, const std::vector<std::any>& compiled) {
    for (const auto& c : compiled) applied.push_back(std::any_cast<int>(c));
    win.SetContentFilter([](void*, void*, const std::string&, int32_t) { return false; });
    win.SetHidingScript("hide()");
  });
  w->SetContentRules({std::any(7), std::any(8)});
  SetContentRuleApplier(nullptr);
  EXPECT_EQ(applied, (std::vector<int>{7, 8}));
  std::string log = viewLog();
  EXPECT_NE(log.find("filter *\n"), std::string::npos) << log;
  EXPECT_NE(log.find("add script"), std::string::npos) << log;
  w->Close();
}

// A page in a window that draws its own caption gets the title-bar script among its scripts at
// set-up; a framed window's page gets none.
TEST_F(PageOnRuntime, TheTitleBarScriptWithItsOwnCaption) {
  for (bool hidden : {false, true}) {
    platform::WindowOptions o{.Width = 300, .Height = 150};
    if (hidden) o.TitleBarStyle = platform::TitleBarStyle::Hidden;
    auto made = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
    ASSERT_TRUE(made) << made.error().Message();
    clearLog();  // the stand-in is loaded by now; the page is set up later
    auto w = std::dynamic_pointer_cast<Window>(*made);
    ASSERT_TRUE(pumpUntil(*backend, [&] { return w->view()->lifecycle().Ready(); }));
    EXPECT_EQ(viewLog().find("add script") != std::string::npos, hidden) << viewLog();
    w->Close();
  }
}

// With a runtime but without DirectComposition (Wine 8), the environment starts and the layer's
// failure is the answer; no controller is asked for and the content keeps its renderer.
TEST_F(PageOnRuntime, AnEmbeddedViewWithoutDirectComposition) {
  if (!wineSystem()) GTEST_SKIP() << "DirectComposition works here";
  platform::WindowOptions o;
  auto [h, w] = openSurfaceWindow(o);
  ASSERT_TRUE(w);
  auto& s = static_cast<Surface&>(*w->Surface());
  auto view = s.NewWebView(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().Message(), "vexo: DCompositionCreateDevice2 failed (HRESULT 0x80004001)");
  EXPECT_EQ(s.webViews().layer, nullptr);
  ASSERT_TRUE(pumpUntil(*backend, [&] { return backend->environment().Result() != 0; }));
  EXPECT_EQ(backend->environment().Result(), 1);
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);
  for (const auto& ev : h->Events) EXPECT_NE(ev.Kind, platform::SurfaceEventKind::GPULost);
  w->Close();
}

// A layer that records what is done to the root in place of DirectComposition, which Wine 8
// lacks. Its page visual is a token the stand-in only tells from null.
struct recordingLayer final : WebLayer {
  struct visuals final : WebVisuals {
    std::string name;
    void SetClip(float, float, float, float) override {}
    void SetClipOffset(float, float) override {}
    void SetPageOffset(float, float) override {}
    IUnknown* PageVisual() override { return reinterpret_cast<IUnknown*>(this); }
  };
  explicit recordingLayer(std::vector<std::string>& o) : ops(o) {}
  base::Result<std::unique_ptr<WebVisuals>> NewVisuals() override {
    auto v = std::make_unique<visuals>();
    v->name = std::string(1, char('a' + made++));
    return std::unique_ptr<WebVisuals>(std::move(v));
  }
  void RemoveAll() override { ops.push_back("clear"); }
  void AddAbove(WebVisuals& v, WebVisuals*) override {
    ops.push_back("add " + static_cast<visuals&>(v).name);
  }
  void Remove(WebVisuals& v) override { ops.push_back("remove " + static_cast<visuals&>(v).name); }
  void Commit() override {}
  std::vector<std::string>& ops;
  int made = 0;
};

// On the stand-in runtime: the view's composition controller gets the page's visual and stays
// hidden until placed; a placement shows and sizes it; page operations and the mouse (in the
// page's own pixels) reach it; closing closes and releases it and takes its visual off the root.
TEST_F(PageOnRuntime, AnEmbeddedViewPlacedAndClosed) {
  std::vector<std::string> ops;
  hooks().NewWebLayer = [&](HWND) -> base::Result<std::unique_ptr<WebLayer>> {
    return std::unique_ptr<WebLayer>(std::make_unique<recordingLayer>(ops));
  };
  platform::WindowOptions o;
  auto [h, w] = openSurfaceWindow(o);
  ASSERT_TRUE(w);
  auto& s = static_cast<Surface&>(*w->Surface());
  auto view = s.NewWebView(nullptr, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(view) << view.error().Message();
  auto page = *view;
  int resets = 0;
  for (const auto& ev : h->Events) resets += ev.Kind == platform::SurfaceEventKind::GPULost;
  EXPECT_EQ(resets, 1);
  page->LoadURL("https://example.com/");  // waits for the page
  ASSERT_TRUE(pumpUntil(*backend, [&] {
    return viewLog().find("navigate https://example.com/\n") != std::string::npos;
  })) << viewLog();
  EXPECT_NE(viewLog().find("root visual\n"), std::string::npos) << viewLog();
  EXPECT_NE(viewLog().find("visible 0\n"), std::string::npos) << viewLog();
  EXPECT_EQ(viewLog().find("visible 1\n"), std::string::npos) << viewLog();
  EXPECT_EQ(count("FakeRuntimeLiveCompositions"), 1);

  w->Show();  // a hidden host keeps its views hidden
  clearLog();
  s.PlaceWebViews({{.WebView = page, .Frame = {10, 20, 100, 50}, .Clip = {10, 20, 100, 50}}});
  EXPECT_EQ(ops, (std::vector<std::string>{"clear", "add a"}));
  EXPECT_NE(viewLog().find("bounds 100x50\nvisible 1\n"), std::string::npos) << viewLog();
  SendMessageW(s.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
  SendMessageW(s.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 200));  // outside: a leave
  EXPECT_NE(viewLog().find("mouse 512 0 0 20,20\nmouse 675 0 0 0,0\n"), std::string::npos)
      << viewLog();

  // Its node in the surface's accessibility tree stands for the page: no runtime identifier of
  // its own, and focusing it moves the focus into the page.
  platform::AccessNode node;
  node.ID = 7;
  node.Bounds = {10, 20, 100, 50};
  node.WebView = page;
  s.accessRoot();
  s.UpdateAccessibility(std::make_shared<platform::AccessTree>(platform::AccessTree{.Nodes = {node}}));
  uia::Element* e = s.accessRoot().Find(7);
  ASSERT_NE(e, nullptr);
  SAFEARRAY* rid = nullptr;
  EXPECT_EQ(vtableCall(e->Iface(uia::Slot::Fragment), 4, &rid), S_OK);
  EXPECT_EQ(rid, nullptr);
  clearLog();
  EXPECT_EQ(vtableCall(e->Iface(uia::Slot::Fragment), 7), S_OK);
  EXPECT_EQ(viewLog(), "focus 0\n");

  // A drag over the page goes to the page, in its pixels; the content hears it leave, and has
  // it again once the pointer is off the page.
  ASSERT_NE(s.dropTarget, nullptr);
  DataObject* src = newTransferData(transfer::Data{}, "", false).value();
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(s.hwnd, &p);
    return POINTL{p.x, p.y};
  };
  auto kinds = [&] {
    std::vector<platform::SurfaceEventKind> k;
    for (const auto& ev : h->Events)
      if (ev.Kind == platform::SurfaceEventKind::DataDragOver ||
          ev.Kind == platform::SurfaceEventKind::DataDragLeave)
        k.push_back(ev.Kind);
    return k;
  };
  clearLog();
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  s.dropTarget->DragEnter(src, MK_LBUTTON, screen(30, 40), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY;
  s.dropTarget->DragOver(MK_LBUTTON, screen(200, 200), &effect);
  effect = DROPEFFECT_COPY;
  s.dropTarget->DragOver(MK_LBUTTON, screen(31, 40), &effect);
  effect = DROPEFFECT_COPY;
  s.dropTarget->Drop(src, 0, screen(32, 40), &effect);
  EXPECT_EQ(viewLog(), "drag enter 20,20\ndrag leave\ndrag enter 21,20\ndrop 22,20\n");
  using K = platform::SurfaceEventKind;
  EXPECT_EQ(kinds(), (std::vector<K>{K::DataDragLeave, K::DataDragOver, K::DataDragLeave}));
  src->Release();

  page->Close();
  EXPECT_EQ(ops.back(), "remove a");
  EXPECT_TRUE(s.webViews().views.empty());
  EXPECT_TRUE(s.webViews().stacked.empty());
  EXPECT_EQ(count("FakeRuntimeClosedControllers"), 1);
  ASSERT_TRUE(pumpUntil(*backend, [&] {
    return count("FakeRuntimeLiveCompositions") == 0 && count("FakeRuntimeLiveControllers") == 0;
  }));
  s.PlaceWebViews({{.WebView = page, .Frame = {0, 0, 10, 10}, .Clip = {0, 0, 10, 10}}});
  EXPECT_EQ(ops.back(), "remove a");  // a closed view is not placed
  w->Close();
  page.reset();
}

}  // namespace
}  // namespace vexo::windows::detail
