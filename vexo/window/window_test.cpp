/*
 * Drives windows against a headless platform and checks both sides: what the public calls return
 * and what the platform window received. Most tests build a Fixture and pass their body to its
 * Run, because creating a window on the UI thread before the application is ready is fatal.
 * Platform events are played in through the platform window's Handler or RequestClose, and
 * listeners append to a Steps list, so one comparison checks order as well as count. Tests that
 * depend on time or queued work advance the fixture's clock and step or drain the backend before
 * they look at results.
 */
#include "vexo/window/window.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/file.h"

#include "vexo/window/handler.h"
#include "vexo/window/page.h"
#include "vexo/window/internal.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;
using Steps = std::vector<std::string>;

// Each case creates a window from public options and inspects the options that its platform window
// holds, so defaults, clamping and overrides are checked after the whole translation.
TEST(WindowTest, OptionsBecomePlatformOptions) {
  struct Case {
    std::string name;
    WindowOptions options;
    std::function<void(const platform::WindowOptions&)> check;
  };
  std::vector<Case> cases = {
      {"zero value", {},
       [](const platform::WindowOptions& p) {
         EXPECT_EQ(p.Width, 800);
         EXPECT_EQ(p.Height, 600);
         // X and Y are both 0, which counts as no position given. The next case has X 0 and Y 5,
         // and that one non-zero coordinate is enough to stop the centring.
         EXPECT_TRUE(p.Center);
         EXPECT_EQ(p.Title, "Vellumor");  // the application's name
         EXPECT_EQ(p.DevTools, IsDev());
         EXPECT_EQ(p.Opacity, 1);
         // The public options are phrased as Disable flags, so a zero value leaves every ability
         // on; the platform's flags are the inverse.
         EXPECT_TRUE(p.Resizable && p.Movable && p.Minimizable && p.Maximizable && p.Closable);
         EXPECT_TRUE(p.Focusable && p.Fullscreenable && p.HasShadow);
         EXPECT_EQ(p.Schemes, std::vector<std::string>{"vexo"});
       }},
      {"x 0 y 5 is not centred", {.X = 0, .Y = 5},
       [](const platform::WindowOptions& p) { EXPECT_FALSE(p.Center); }},
      {"opacity 0", {.Opacity = 0}, [](const auto& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity -1", {.Opacity = -1}, [](const auto& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity 1.5", {.Opacity = 1.5}, [](const auto& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity nan", {.Opacity = std::nan("")}, [](const auto& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity 0.3", {.Opacity = 0.3}, [](const auto& p) { EXPECT_EQ(p.Opacity, 0.3); }},
      {"negative title bar and corners", {.TitleBarHeight = -4, .CornerRadius = -2},
       [](const auto& p) {
         EXPECT_EQ(p.TitleBarHeight, 0);
         EXPECT_EQ(p.CornerRadius, 0);
       }},
      {"panel", {.AlwaysOnTop = false, .SkipTaskbar = false, .Panel = true},
       [](const auto& p) {
         // Panel wins over the explicit false values given for AlwaysOnTop and SkipTaskbar, and it
         // also takes away minimising, maximising and full screen.
         EXPECT_TRUE(p.Panel && p.AlwaysOnTop && p.SkipTaskbar);
         EXPECT_FALSE(p.Minimizable || p.Maximizable || p.Fullscreenable);
       }},
      {"abilities off", {.DisableResize = true, .DisableClose = true, .DisableShadow = true},
       [](const auto& p) {
         EXPECT_FALSE(p.Resizable || p.Closable || p.HasShadow);
         EXPECT_TRUE(p.Movable);
       }},
      {"page options",
       {.Page = {.DevTools = DevToolsAlways, .ZoomFactor = -2, .UserAgentSuffix = "  Suffix/1 \n",
                 .BackgroundThrottling = BackgroundThrottlingOff, .Autoplay = 2}},
       [](const auto& p) {
         // Out-of-range page values fall back instead of failing: a zoom of -2 becomes 1 and an
         // Autoplay of 2 counts as off. The user agent suffix loses its surrounding white space.
         EXPECT_TRUE(p.DevTools);
         EXPECT_EQ(p.Zoom, 1);
         EXPECT_EQ(p.UserAgentSuffix, "Suffix/1");
         EXPECT_TRUE(p.NoBackgroundThrottling);
         EXPECT_FALSE(p.Autoplay);
         EXPECT_TRUE(p.TabFocusesLinks);
       }},
      {"dev tools forbidden", {.Page = {.DevTools = 7}},
       [](const auto& p) { EXPECT_FALSE(p.DevTools); }},
      {"traffic lights", {.TrafficLightPosition = Point{3, 4}},
       [](const auto& p) { EXPECT_EQ(p.TrafficLightPosition, (platform::Point{3, 4})); }},
  };
  Fixture f;
  f.Run([&] {
    for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Forced on for every case, so a check must not rely on the Hidden value in its own options.
      c.options.Hidden = true;
      auto w = NewWindow(c.options);
      c.check(f.Native(w)->Options());
      w->Destroy();
    }
  });
}

// Either argument is enough by itself: "1" in the first, or exactly "production" in the second.
// The comparison is case-sensitive, so "Production" does not count.
TEST(WindowTest, ProductionRule) {
  EXPECT_TRUE(detail::isProduction("1", ""));
  EXPECT_TRUE(detail::isProduction("0", "production"));
  EXPECT_FALSE(detail::isProduction("0", "Production"));
  EXPECT_FALSE(detail::isProduction("", "dev"));
}

// A bad colour is fatal at creation and must leave nothing in the registry. On an existing window
// it only returns false and keeps the old colour.
TEST(WindowTest, InvalidBackgroundStopsNewWindowButNotSetBackgroundColor) {
  Fixture f;
  f.Run([&] {
    auto msg = base::CatchFatal([] { (void)NewWindow({.BackgroundColor = "#12"}); });
    ASSERT_TRUE(msg);
    EXPECT_TRUE(Windows().empty());
    auto w = NewWindow({.Hidden = true, .BackgroundColor = "#102030"});
    EXPECT_FALSE(w->SetBackgroundColor("nonsense"));
    // The six-digit form has no alpha, so it is filled in as 0xff; the rejected "nonsense" has
    // changed nothing.
    EXPECT_EQ(f.Native(w)->Options().BackgroundColor, (platform::Color{0x10, 0x20, 0x30, 0xff}));
  });
}

// The call is made outside f.Run, so the application is not ready yet. The exact text is compared
// because it tells the caller where windows should be created.
TEST(WindowTest, NewWindowBeforeReadyOnTheUIThreadStops) {
  Fixture f;
  auto msg = base::CatchFatal([] { (void)NewWindow({}); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg,
            "vexo: NewWindow called before the application is ready; create windows in "
            "App.WhenReady");
}

TEST(WindowTest, CloseDestroyAndPrevent) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    Steps steps;
    // Stays true for the whole test, so the window can go away only through Destroy, which does
    // not ask the close listener.
    bool prevent = true;
    w->OnClose([&](CloseEvent& e) {
      steps.push_back("close");
      EXPECT_EQ(e.Window, w);
      if (prevent) e.PreventDefault();
    });
    w->OnClosed([&] { steps.push_back("closed"); });

    w->Close();  // prevented
    EXPECT_FALSE(w->IsDestroyed());
    EXPECT_FALSE(f.Native(w)->RequestClose());  // the user's close button, prevented too
    EXPECT_EQ(Windows().size(), 1u);

    // Fetched before Destroy, since afterwards the window no longer gives out its platform window
    // and the late report below could not be sent.
    auto native = f.Native(w);
    w->Destroy();  // never asks
    EXPECT_TRUE(w->IsDestroyed());
    EXPECT_EQ(NativeOrNil(w), nullptr);
    native->Handler()->Closed();  // a late second report from the platform
    w->Close();
    w->Destroy();
    // The two "close" entries come from Close and RequestClose. "closed" appears once although the
    // platform reports it again, and the later Close and Destroy calls add nothing.
    EXPECT_EQ(steps, (Steps{"close", "close", "closed"}));
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(f.allClosed, 1);

    // Operations on a closed window do nothing and give zero values.
    w->SetTitle("late");
    EXPECT_EQ(w->Title(), "");
    EXPECT_EQ(w->Bounds(), Rectangle{});
    EXPECT_FALSE(w->IsMaximized());
    EXPECT_EQ(w->NativeHandle(), 0u);
  });
}

TEST(WindowTest, DestroyingAWindowOnlyTheRegistryHoldsIsSafe) {
  Fixture f;
  f.Run([&] {
    Window* w = NewWindow({.Hidden = true}).get();  // the registry's is the only hold left
    int closedCount = 0;
    w->OnClosed([&] { ++closedCount; });
    w->Destroy();  // the platform reports the close at once, which drops that hold
    // The window object may be gone by now, so only the local counter and the registry are read;
    // using w here would be a use after free.
    EXPECT_EQ(closedCount, 1);
    EXPECT_TRUE(Windows().empty());
  });
}

// A refused close must not write state, while an accepted one writes it once. The stored record
// lists x, y, width and height, so the options become 10, 20, 300, 200.
TEST(WindowTest, UserCloseSavesStateUnlessPrevented) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Width = 300, .Height = 200, .X = 10, .Y = 20, .StateKey = "k"});
    bool prevent = true;
    w->OnClose([&](CloseEvent& e) {
      if (prevent) e.PreventDefault();
    });
    EXPECT_FALSE(f.Native(w)->RequestClose());
    EXPECT_EQ(f.store->Saves, 0);
    prevent = false;
    EXPECT_TRUE(f.Native(w)->RequestClose());
    EXPECT_EQ(f.store->Saves, 1);
    ASSERT_TRUE(f.store->Stored);
    EXPECT_EQ(f.store->Stored->at("k"), (window_state::WindowState{10, 20, 300, 200}));
  });
}

TEST(WindowTest, ParentClosesChildrenFirstAndReportsTheLastWindowOnce) {
  Fixture f;
  f.Run([&] {
    Steps steps;
    auto parent = NewWindow({.Hidden = true});
    auto a = NewWindow({.Hidden = true, .Parent = parent});
    auto b = NewWindow({.Hidden = true, .Parent = parent});
    for (auto& [w, name] : {std::pair{parent, "parent"}, {a, "a"}, {b, "b"}}) {
      // The name is copied into the listener because the loop variable is gone by the time the
      // window closes. The text also records f.allClosed at that moment, which shows that no
      // all-closed report came before the last window's own event.
      w->OnClosed([&, name = std::string(name)] {
        steps.push_back(name + " closed, all-closed " + std::to_string(f.allClosed));
      });
    }
    f.app->OnWindowAllClosed([&] { steps.push_back("all closed"); });
    // The parent link must reach the platform as well, as the parent's platform window and not
    // just the public object.
    EXPECT_EQ(f.Native(a)->Options().Parent, NativeOrNil(parent));
    parent->Close();
    EXPECT_EQ(steps, (Steps{"a closed, all-closed 0", "b closed, all-closed 0",
                            "parent closed, all-closed 0", "all closed"}));
    EXPECT_TRUE(a->IsDestroyed() && b->IsDestroyed());
  });
}

TEST(WindowTest, ShowAndHideFireOnChange) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    Steps steps;
    w->OnShow([&] { steps.push_back("show"); });
    w->OnHide([&] { steps.push_back("hide"); });
    EXPECT_FALSE(w->IsVisible());
    w->Hide();
    w->Show();
    w->Show();
    EXPECT_TRUE(w->IsVisible());
    w->Hide();
    w->ShowInactive();
    // Hiding a hidden window and showing a visible one fire nothing, so five calls leave three
    // entries. ShowInactive reports a show like Show does.
    EXPECT_EQ(steps, (Steps{"show", "hide", "show"}));

    // A window made visible shows at once and fires no listener registered after it.
    auto v = NewWindow({});
    EXPECT_TRUE(v->IsVisible());
  });
}

TEST(WindowTest, RegistryOrderAndFocus) {
  Fixture f;
  f.Run([&] {
    std::vector<std::shared_ptr<Window>> created;
    // OnWindowCreated returns the function that removes the listener. It is called after the third
    // window, so the list holds exactly these three in creation order.
    auto remove = OnWindowCreated([&](const auto& w) { created.push_back(w); });
    auto a = NewWindow({});
    auto b = NewWindow({});
    auto c = NewWindow({});
    remove();
    EXPECT_EQ(created, (std::vector{a, b, c}));
    EXPECT_LT(a->ID(), b->ID());
    EXPECT_EQ(Windows(), (std::vector{a, b, c}));
    EXPECT_EQ(FocusedWindow(), c);  // shown last, focused last
    Steps steps;
    b->OnFocus([&] { steps.push_back("b focus"); });
    c->OnBlur([&] { steps.push_back("c blur"); });
    b->Focus();
    EXPECT_EQ(FocusedWindow(), b);
    EXPECT_TRUE(b->IsFocused());
    // The window losing focus is told before the one gaining it, so a listener never sees two
    // focused windows in a row without a blur between them.
    EXPECT_EQ(steps, (Steps{"c blur", "b focus"}));
    b->Close();
    EXPECT_EQ(Windows(), (std::vector{a, c}));
    // Closing the focused window does not pass focus to a or c in the registry; nothing is focused
    // until the platform reports it.
    EXPECT_EQ(FocusedWindow(), nullptr);
  });
}

// Covers three kinds of window: one with a light and dark pair, one with a single colour, and a
// transparent one with a pair. Only the first should be sent a new colour when the theme changes.
TEST(WindowTest, TwoColourBackgroundsFollowTheTheme) {
  Fixture f;
  f.Run([&] {
    auto pair = NewWindow({.Hidden = true, .BackgroundColor = "light-dark(#ffffff, #000000)"});
    auto single = NewWindow({.Hidden = true, .BackgroundColor = "#336699"});
    auto clear = NewWindow({.Hidden = true, .Transparent = true,
                            .BackgroundColor = "light-dark(#ffffff, #000000)"});
    platform::Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(f.Native(pair)->Options().BackgroundColor, white);
    EXPECT_EQ(f.Native(clear)->Options().BackgroundColor, white);
    // The platform's colour is changed behind the toolkit's back: a re-send would show.
    platform::Color marker{1, 2, 3, 4};
    f.Native(single)->SetBackgroundColor(marker);
    // The system theme is switched on the headless platform, and Drain lets the change reach the
    // windows before their colours are checked.
    f.backend->HeadlessTheme().SetSystemDark(true);
    f.backend->Drain();
    EXPECT_EQ(f.Native(pair)->Options().BackgroundColor, black);
    EXPECT_EQ(f.Native(single)->Options().BackgroundColor, marker);
    // The transparent window keeps the light colour it was created with, even though it was given
    // a pair.
    EXPECT_EQ(f.Native(clear)->Options().BackgroundColor, white);
    // A pair set later follows too.
    ASSERT_TRUE(single->SetBackgroundColor("light-dark(#ffffff, #000000)"));
    // The theme is still dark here, so the pair resolves to black at once, without waiting for
    // another theme change.
    EXPECT_EQ(f.Native(single)->Options().BackgroundColor, black);
    f.backend->HeadlessTheme().SetSystemDark(false);
    f.backend->Drain();
    EXPECT_EQ(f.Native(single)->Options().BackgroundColor, white);
  });
}

TEST(WindowTest, TitleCarriesTheEditedMark) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    w->SetTitle("Plan");
    w->SetDocumentEdited(true);
    // The star is added only to the platform's title; Title() keeps returning the text that was
    // set.
    EXPECT_EQ(f.Native(w)->Title(), "*Plan");
    EXPECT_EQ(w->Title(), "Plan");
    EXPECT_TRUE(f.Native(w)->DocumentEdited());
    // Changing the platform's title directly leaves a marker: a repeated SetDocumentEdited(true)
    // that called the platform would overwrite it.
    f.Native(w)->SetTitle("changed elsewhere");
    w->SetDocumentEdited(true);  // unchanged: no platform call
    EXPECT_EQ(f.Native(w)->Title(), "changed elsewhere");
    w->SetDocumentEdited(false);
    // Clearing the mark sends the stored title again without the star, which also replaces the
    // marker.
    EXPECT_EQ(f.Native(w)->Title(), "Plan");
    w->SetDocumentEdited(true);
    w->Destroy();
    EXPECT_TRUE(w->IsDocumentEdited());  // stored values answer after close
    EXPECT_EQ(w->Title(), "");
  });
}

TEST(WindowTest, GeometryAndClampedValues) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Width = 400, .Height = 300, .X = 50, .Y = 60, .Hidden = true});
    EXPECT_EQ(w->Bounds(), (Rectangle{50, 60, 400, 300}));
    w->SetSize(500, 350);
    EXPECT_EQ(w->Bounds(), (Rectangle{50, 60, 500, 350}));
    w->SetPosition(5, 6);
    EXPECT_EQ(w->Position(), (std::pair<int64_t, int64_t>{5, 6}));
    EXPECT_EQ(w->Size(), (std::pair<int64_t, int64_t>{500, 350}));

    // The setter clamps to the nearest end, 2 to 1 and -0.5 to 0. The creation option differs:
    // there -1 and even 0 become 1.
    w->SetOpacity(2);
    EXPECT_EQ(w->Opacity(), 1);
    w->SetOpacity(-0.5);
    EXPECT_EQ(w->Opacity(), 0);

    struct Progress {
      ProgressBar bar;
      std::string state;
      double value;
    };
    // With ProgressState::None the value decides: 0.4 is shown as "normal", 1.7 is capped at 1,
    // and 0 gives an empty state. Paused keeps its state while -3 is raised to 0.
    for (const auto& c : std::vector<Progress>{{{ProgressState::None, 0.4}, "normal", 0.4},
                                               {{ProgressState::None, 1.7}, "normal", 1},
                                               {{ProgressState::None, 0}, "", 0},
                                               {{ProgressState::Paused, -3}, "paused", 0}}) {
      w->SetProgressBar(c.bar);
      EXPECT_EQ(f.Native(w)->Progress(), (std::pair{c.state, c.value}));
    }

    w->ToggleMaximize();
    EXPECT_TRUE(w->IsMaximized());
    w->ToggleMaximize();
    EXPECT_FALSE(w->IsMaximized());
    w->ToggleFullScreen();
    EXPECT_TRUE(w->IsFullScreen());
    w->ToggleFullScreen();
    EXPECT_FALSE(w->IsFullScreen());

    w->SetRepresentedFile("notes/plan.vellumor");
    // A relative path is stored as an absolute one. u8string() yields char8_t characters, so the
    // bytes are copied into a std::string before comparing.
    auto expected = std::filesystem::absolute("notes/plan.vellumor").u8string();
    EXPECT_EQ(w->RepresentedFile(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(f.Native(w)->RepresentedFile(), w->RepresentedFile());
    // An empty path clears the file and must stay empty instead of being made absolute.
    w->SetRepresentedFile("");
    EXPECT_EQ(w->RepresentedFile(), "");
  });
}

TEST(WindowTest, CallsFromAnotherThreadWaitForTheUIThread) {
  Fixture f;
  f.Run([&] {
    std::atomic<bool> done = false;
    std::shared_ptr<Window> w;
    std::string title;
    bool ranOnUI = false;
    // The calls in this thread need the UI thread, which is this test's own body. It therefore
    // keeps stepping the backend until done is set.
    std::thread t([&] {
      w = NewWindow({.Hidden = true});
      w->OnShow([&] { ranOnUI = f.app->Loop().IsMainThread(); });
      w->SetTitle("from a task");
      title = w->Title();
      w->Show();
      // Set before Wake, so that the step it wakes is followed by a loop test that already sees
      // true.
      done = true;
      f.backend->Wake();
    });
    while (!done) f.backend->Step();
    // Joining before the loop ended would deadlock, as the thread would wait for UI work that
    // nobody runs. After the join its results can be read without a lock.
    t.join();
    EXPECT_EQ(title, "from a task");
    EXPECT_TRUE(ranOnUI);
    EXPECT_EQ(f.Native(w)->Title(), "from a task");
  });
}

TEST(WindowTest, PageEvents) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto page = w->Page();
    ASSERT_TRUE(page);
    auto h = f.Native(w)->Handler();
    Steps steps;
    w->OnReadyToShow([&] { steps.push_back("ready"); });
    page->OnDidFinishLoad([&] { steps.push_back("finished"); });
    bool prevent = false;
    page->OnPageTitleUpdated([&](TitleEvent& e) {
      steps.push_back("title " + e.Title);
      if (prevent) e.PreventDefault();
    });
    page->OnDidNavigate([&](const std::string& url) { steps.push_back("navigated " + url); });
    // The first finished load gives "finished" and then "ready"; the second gives only "finished",
    // as a window becomes ready to show once.
    h->LoadFinished();
    h->LoadFinished();
    // An empty title is dropped before the listener runs, so no "title " entry appears in the
    // steps.
    h->TitleChanged("");
    h->TitleChanged("Page");
    EXPECT_EQ(w->Title(), "Page");
    prevent = true;
    // The listener still sees "Other", but preventing the event keeps the window's title at
    // "Page".
    h->TitleChanged("Other");
    EXPECT_EQ(w->Title(), "Page");
    h->NavigationCommitted("https://example.com/");
    EXPECT_EQ(steps, (Steps{"finished", "ready", "finished", "title Page", "title Other",
                            "navigated https://example.com/"}));

    std::vector<std::pair<int64_t, int64_t>> captures;
    detail::Of(*w).onCaptureStateChanged.Add(
        [&](platform::CaptureKind k, platform::CaptureState s) { captures.push_back({k, s}); });
    // Kind 3 is not passed on, and neither is a repeat of the same state, so three calls leave the
    // single entry {1, 2}.
    h->CaptureStateChanged(3, 1);
    h->CaptureStateChanged(1, 2);
    h->CaptureStateChanged(1, 2);
    EXPECT_EQ(captures, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));
  });
}

TEST(WindowTest, UntrustedPagesStayOnTheirOrigin) {
  struct Case {
    std::string url;
    std::string origin;
  };
  // Scheme and host are lower-cased, an explicit port is kept and a user name is dropped. A blob
  // address takes the origin of the address inside it, and text without a usable address gives an
  // empty origin.
  for (const auto& c : std::vector<Case>{
           {"https://Example.com/a?b#c", "https://example.com"},
           {"HTTPS://example.COM:8080/x", "https://example.com:8080"},
           {"blob:https://example.com/1234", "https://example.com"},
           {"BLOB:nonsense", ""},
           {"about:blank", "about://"},
           {"no scheme here", ""},
           {"blob:", ""},
           {"https://user@example.com/", "https://example.com"},
       }) {
    EXPECT_EQ(detail::pageOrigin(c.url), c.origin) << c.url;
  }

  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true, .Page = {.Untrusted = true}});
    auto h = f.Native(w)->Handler();
    h->NavigationCommitted("https://example.com/start");
    auto nav = [&](std::string url) {
      return h->WillNavigate({.URL = std::move(url), .IsMainFrame = true});
    };
    EXPECT_TRUE(nav("https://EXAMPLE.com/other"));
    EXPECT_TRUE(nav("blob:https://example.com/77"));
    EXPECT_FALSE(nav("https://elsewhere.com/"));
    // The host is the same but the scheme is not, so this is another origin.
    EXPECT_FALSE(nav("http://example.com/"));
    // The origin rule applies to neither frames inside the page nor navigations marked Unasked, so
    // both go through to a foreign origin.
    EXPECT_TRUE(h->WillNavigate({.URL = "https://elsewhere.com/", .IsMainFrame = false}));
    EXPECT_TRUE(h->WillNavigate({.URL = "https://elsewhere.com/", .IsMainFrame = true, .Unasked = true}));
    // With a listener the listener decides.
    w->Page()->OnWillNavigate([](NavigateEvent& e) {
      if (e.URL.find("bad") != std::string::npos) e.PreventDefault();
    });
    // The same address was refused above. Once a listener exists the origin rule no longer
    // applies, and only PreventDefault stops a navigation.
    EXPECT_TRUE(nav("https://elsewhere.com/"));
    EXPECT_FALSE(nav("https://bad.com/"));
  });
}

TEST(WindowTest, PageOpeningAWindowWithoutHandlerOpensOnlyWebAddresses) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    // Without a handler the page gets no window in either case. The web address goes to the system
    // browser instead, and the file address goes nowhere.
    EXPECT_EQ(h->NewWindow({.URL = "https://example.com/"}), nullptr);
    EXPECT_EQ(h->NewWindow({.URL = "file:///etc/passwd"}), nullptr);
    // The browser is opened on a background task that waits for the UI thread.
    for (int i = 0; i < 100 && f.backend->HeadlessShell().Externals.empty(); ++i) {
      f.backend->Step();
    }
    EXPECT_EQ(f.backend->HeadlessShell().Externals, std::vector<std::string>{"https://example.com/"});
    EXPECT_EQ(Windows().size(), 1u);
  });
}

TEST(WindowTest, PageOpeningAWindowThroughTheHandler) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    std::vector<WindowOpenRequest> asked;
    // Returning options allows the window and returning nothing refuses it. The handler gives no
    // size, so the requested one can be seen to fill it in.
    detail::Of(*w).openHandler = [&](const WindowOpenRequest& r) -> std::optional<WindowOptions> {
      asked.push_back(r);
      if (r.FrameName == "refuse") return std::nullopt;
      // A colour from the page's side of the program: logged and dropped, never fatal.
      return WindowOptions{.URL = "https://ignored.example/", .Hidden = true,
                           .BackgroundColor = r.FrameName == "bad colour" ? "#zz" : ""};
    };
    auto h = f.Native(w)->Handler();
    auto made = h->NewWindow({.URL = "https://a.example/", .Width = 640, .Height = 480});
    ASSERT_TRUE(made);
    auto opened = Windows().back();
    EXPECT_EQ(NativeOrNil(opened), made);
    // The 640 by 480 comes from the page's request, not from the 800 by 600 default.
    EXPECT_EQ((std::pair{f.Native(opened)->Options().Width, f.Native(opened)->Options().Height}),
              (std::pair<int64_t, int64_t>{640, 480}));
    EXPECT_EQ(f.Native(opened)->URL(), "");  // the platform navigates it itself
    EXPECT_TRUE(h->NewWindow({.URL = "https://b.example/", .FrameName = "bad colour"}));
    // The invalid colour leaves the option unset, yet the window is still made; the same colour
    // passed straight to NewWindow would be fatal.
    EXPECT_FALSE(f.Native(Windows().back())->Options().BackgroundColor);
    // A refusal also does not fall back to the browser, which the empty Externals list confirms.
    // The three remaining windows are the opener and the two that were allowed.
    EXPECT_FALSE(h->NewWindow({.URL = "https://c.example/", .FrameName = "refuse"}));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Windows().size(), 3u);
    EXPECT_TRUE(f.backend->HeadlessShell().Externals.empty());
  });
}

TEST(WindowTest, OpenExternalRefusesOtherSchemes) {
  Fixture f;
  f.Run([&] {
    for (std::string url : {"https://a.example/", "HTTP://b.example/", "mailto:x@y.example"}) {
      EXPECT_TRUE(detail::openExternal(url)) << url;
    }
    // Local paths, script, system settings, empty text and the application's own scheme are all
    // refused with an error and never reach the shell, so Externals stays at the three accepted
    // addresses.
    for (std::string url : {"file:///etc/passwd", "C:\\Windows\\notepad.exe", "javascript:1",
                            "ms-settings:", "", "vexo://localhost/"}) {
      auto r = detail::openExternal(url);
      ASSERT_FALSE(r) << url;
      EXPECT_NE(r.error().Message().find("only http, https and mailto"), std::string::npos);
    }
    EXPECT_EQ(f.backend->HeadlessShell().Externals.size(), 3u);
  });
}

TEST(WindowTest, StateChangesAreDebouncedOnTheClock) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Width = 300, .Height = 200, .X = 10, .Y = 10, .StateKey = "canvas"});
    for (int i = 1; i <= 10; ++i) {
      w->SetPosition(10 + i, 10);
      f.clock.Advance(std::chrono::milliseconds(20));
    }
    f.backend->Drain();
    // Ten moves over 200 ms have recorded nothing yet; the entry is still the one made at
    // creation.
    EXPECT_EQ(window_state::Lookup("canvas"), (window_state::WindowState{10, 10, 300, 200}));
    // The last move is already 20 ms old, so 299 ms more makes 319 ms of quiet. That records the
    // final position, 10 + 10 = 20.
    f.clock.Advance(std::chrono::milliseconds(299));
    f.backend->Drain();
    EXPECT_EQ(window_state::Lookup("canvas")->X, 20);
    // Minimising keeps the normal bounds and records nothing new but the flags.
    w->Minimize();
    f.clock.Advance(std::chrono::milliseconds(300));
    f.backend->Drain();
    EXPECT_EQ(window_state::Lookup("canvas"), (window_state::WindowState{20, 10, 300, 200}));
    EXPECT_EQ(f.store->Saves, 0);  // written only when a keyed window closes
    w->Close();
    EXPECT_EQ(f.store->Saves, 1);
  });
}

TEST(WindowTest, RestoredStateAppliesToNewWindows) {
  Fixture f;
  // The fifth value is the maximised flag. The state is put in place before the application runs,
  // so the window can find it when it is created.
  f.store->Stored = window_state::States{{"library", {100, 120, 640, 480, true, false}}};
  f.Run([&] {
    auto w = NewWindow({.Width = 300, .Height = 200, .UseContentSize = true, .StateKey = "library"});
    const auto& o = f.Native(w)->Options();
    // The remembered bounds replace the 300 by 200 asked for. A restored window is also not
    // centred, and its UseContentSize request is turned off.
    EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), (platform::Rect{100, 120, 640, 480}));
    EXPECT_FALSE(o.Center);
    EXPECT_FALSE(o.UseContentSize);
    EXPECT_TRUE(w->IsMaximized());
  });
}

TEST(WindowTest, MaximisedWithoutMemoryRecordsItsCentredNormalBounds) {
  Fixture f;
  f.store->SaveError = base::NewError("disk full");
  f.Run([&] {
    // The maximised window records the bounds it would return to: (1920 - 400) / 2 = 760, and
    // (1040 - 301) / 2 = 369.5, cut to 369.
    auto w = NewWindow({.Width = 400, .Height = 301, .Maximized = true, .StateKey = "k"});
    // Centred on the primary work area (0, 0, 1920, 1040), halves truncated.
    EXPECT_EQ(window_state::Lookup("k"), (window_state::WindowState{760, 369, 400, 301, true}));
    w->Close();
    // Saves counts attempts, so the failed one is included although nothing was stored.
    EXPECT_EQ(f.store->Saves, 1);
    EXPECT_FALSE(f.store->Stored);
    f.store->SaveError.reset();
    window_state::Save();  // the failed save left the states dirty
    EXPECT_EQ(f.store->Saves, 2);
    ASSERT_TRUE(f.store->Stored);
    EXPECT_TRUE(f.store->Stored->at("k").Maximized);
  });
}

TEST(WindowTest, TwoWindowsShareOneKeyAndTheLastChangeWins) {
  Fixture f;
  f.Run([&] {
    auto a = NewWindow({.Width = 300, .Height = 200, .X = 10, .Y = 10, .StateKey = "k"});
    // The second window opens where the first one's state says.
    auto b = NewWindow({.Width = 500, .Height = 400, .X = 30, .Y = 30, .StateKey = "k"});
    EXPECT_EQ(b->Bounds(), (Rectangle{10, 10, 300, 200}));
    // Both windows write to one record. The second move comes 100 ms after the first and the clock
    // then runs 400 ms more, so both waits are over and the later position, 200, 200, remains.
    a->SetPosition(100, 100);
    f.clock.Advance(std::chrono::milliseconds(100));
    b->SetPosition(200, 200);
    f.clock.Advance(std::chrono::milliseconds(400));
    f.backend->Drain();
    EXPECT_EQ(window_state::Lookup("k"), (window_state::WindowState{200, 200, 300, 200}));
  });
}

TEST(WindowTest, DamagedStateFileGivesDefaultGeometryAndIsReplaced) {
  auto dir = base::MkdirTemp("", "winstate").value();
  std::string file = base::JoinPath(dir, window_state::kFileName);
  // The JSON stops in the middle of a key, as after an interrupted write, so it cannot be decoded.
  ASSERT_TRUE(base::WriteFileAtomic(file, "{\"library\": {\"x\": 10, \"wid"));
  Fixture f;
  // Replaces the fixture's store with a real file store on the temporary directory, and must
  // happen before the window looks up its state.
  window_state::SetStore(std::make_shared<window_state::FileStore>(
      [dir]() -> base::Result<std::string> { return dir; }));
  f.Run([&] {
    auto w = NewWindow({.StateKey = "library"});
    EXPECT_EQ(w->Bounds(), (Rectangle{560, 220, 800, 600}));  // centred on 1920 x 1040
    // Closing the keyed window writes the states, which replaces the damaged text; the file is
    // decoded below to prove it.
    w->Close();
  });
  auto text = base::ReadFile(file);
  ASSERT_TRUE(text);
  auto states = window_state::Decode(*text);
  ASSERT_TRUE(states) << *text;
  EXPECT_EQ(states->at("library"), (window_state::WindowState{560, 220, 800, 600}));
  (void)base::RemoveAll(dir);
}

TEST(WindowTest, LoopStoppedMakesABornDestroyedWindow) {
  Fixture f;
  // Running an empty body leaves the loop stopped, so a call from another thread can no longer be
  // carried out on it.
  f.Run([] {});
  std::shared_ptr<Window> w;
  std::thread([&] { w = NewWindow({}); }).join();
  // The caller still gets a usable object rather than null. It counts as destroyed, so setters do
  // nothing and getters give zero values.
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->IsDestroyed());
  w->SetTitle("x");
  EXPECT_EQ(w->Title(), "");
}

TEST(WindowTest, QuitClosesWindowsThroughTheirClose) {
  Fixture f;
  Steps steps;
  f.app->WhenReady([&] {
    auto a = NewWindow({.Hidden = true});
    auto b = NewWindow({.Hidden = true});
    a->OnClose([&](CloseEvent&) { steps.push_back("a close"); });
    b->OnClose([&](CloseEvent& e) {
      steps.push_back("b close");
      // The entry is added before the test. At the first quit the list has two entries and b
      // refuses; at the second it has three and b lets go.
      if (steps.size() < 3) e.PreventDefault();
    });
    f.app->Quit();  // b refuses
    f.app->WhenReady([&] { f.app->Quit(); });
  });
  ASSERT_TRUE(f.app->Run());
  // "a close" appears once because a had already closed during the first Quit, so the second one
  // asks only b.
  EXPECT_EQ(steps, (Steps{"a close", "b close", "b close"}));
  EXPECT_TRUE(Windows().empty());
}

}  // namespace
}  // namespace vexo::window
