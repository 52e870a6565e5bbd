/*
 * Drives an Application through the headless back end and checks the order in which its listeners
 * and services are called. A typical test builds a fixture, registers callbacks that append
 * strings to the fixture's steps, and calls Run, which blocks the test's thread until a callback
 * quits. The steps are then compared as a whole list, so a missing, repeated or reordered call
 * fails the test. Work that needs a running loop goes into WhenReady, and the application's timers
 * follow a fake clock that the tests advance by hand.
 */
#include "vexo/app/app.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/latch_test.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"

namespace vexo::app {
namespace {

using Steps = std::vector<std::string>;

// Stand-ins for the services, each answer a function the test sets.
struct stubWindows : WindowService {
  // True lets a quit go on, false refuses it; the default therefore never holds a quit up.
  std::function<bool()> close = [] { return true; };
  bool CloseWindows() override { return close(); }
  void SaveWindowState() override {}
  void ApplicationGone(const Application&) override {}
};
struct stubMenus : MenuService {
  // The menu is empty but not null, so a test can tell an installed default from no menu at all.
  MenuRef DefaultMenu() override { return std::make_shared<const platform::Menu>(); }
  void MenuItemClicked(int64_t) override {}
};
struct stubUpdates : UpdateService {
  // There is no default: calling an empty std::function throws, so a test in which RelaunchNow can
  // be reached must set this first.
  std::function<void()> relaunch;
  void CleanUpdateLeftovers() override {}
  void RelaunchNow() override { relaunch(); }
};
struct stubNotifications : NotificationService {
  std::function<void(const std::string&)> clicked;
  void NotificationClicked(const std::string& id) override { clicked(id); }
};

// The application is declared last and so destroyed first, while the clock, back end and lists it
// refers to still exist. Its callbacks hold this, so a fixture must stay where it was built.
struct fixture {
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend = headless::New();
  std::vector<int> exits;
  Steps steps;
  std::unique_ptr<Application> app;

  explicit fixture(launch::Process launch = {.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
                   std::optional<launch::BuildSettings> build = std::nullopt) {
    // Exit only notes the status instead of ending the process, which lets a test see a forced
    // stop and carry on after it.
    app = std::make_unique<Application>(Options{
        .Backend = backend,
        .Clock = &clock,
        .Exit = [this](int status) { exits.push_back(status); },
        .Launch = std::move(launch),
        .Build = std::move(build),
    });
    // These three leave a trace of refused quits too: when a test's own listener prevents a quit,
    // its "before-quit" still stands in steps.
    app->OnBeforeQuit([this](events::QuitEvent&) { steps.push_back("before-quit"); });
    app->OnWillQuit([this](events::QuitEvent&) { steps.push_back("will-quit"); });
    app->OnQuit([this] { steps.push_back("quit"); });
  }
  // The step is captured by copy, so the callback may outlive the argument, but not the fixture.
  std::function<void()> record(std::string step) {
    return [this, step] { steps.push_back(step); };
  }
};

TEST(AppTest, ReadyThenLaunchThenQuitInOrder) {
  auto dir = base::MkdirTemp("", "app").value();
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(dir, "Plan.vellumor"), "{}"));
  fixture f({.Args = {"prog", "Plan.vellumor", "ignored.txt"}, .StartDir = dir});
  auto& a = *f.app;
  a.WhenReady(f.record("when-ready 1"));
  // The callback registered in here goes to the back of the loop's queue. It therefore runs after
  // "posted before run", which was queued before the loop started, but still ahead of the file
  // being opened.
  a.WhenReady([&] {
    f.steps.push_back("when-ready 2");
    a.WhenReady(f.record("when-ready after ready"));  // never inside the caller
    f.steps.push_back("when-ready 2 returns");
  });
  a.OnReady([&] {
    f.steps.push_back(std::string("ready, menu ") + (f.backend->ApplicationMenu() ? "set" : "none"));
  });
  a.OnOpenFile([&](const std::string& p) { f.steps.push_back("open " + p); });
  a.WhenLaunched([&] {
    f.steps.push_back("launched");
    a.WhenLaunched(f.record("launched later"));
    // Quit does not ask the listeners within this call: "launched later", queued just above, is
    // recorded before "before-quit".
    a.Quit();
  });
  stubMenus menus;
  a.SetMenuService(&menus);
  // Posting from another thread must work before Run has started the loop. The join fixes the
  // order: the task is in the queue before Run begins.
  std::thread([&] { EXPECT_TRUE(a.Loop().Post(f.record("posted before run"))); }).join();
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"ready, menu set", "when-ready 1", "when-ready 2",
                            "when-ready 2 returns", "posted before run", "when-ready after ready",
                            "open " + base::JoinPath(dir, "Plan.vellumor"), "launched",
                            "launched later", "before-quit", "will-quit", "quit"}));
  EXPECT_TRUE(a.IsReady());
  // An ordinary quit ends by Run returning, so Exit is not called.
  EXPECT_TRUE(f.exits.empty());
  EXPECT_TRUE(a.Loop().Stopped());
  // The forced-stop timer of a loop that did stop has nothing left to do.
  f.clock.Advance(kQuitTimeout);
  EXPECT_TRUE(f.exits.empty());
  (void)base::RemoveAll(dir);
}

TEST(AppTest, PreventedQuitsKeepTheApplicationRunning) {
  stubWindows windows;
  fixture f;
  auto& a = *f.app;
  int beforeCalls = 0, willCalls = 0, windowCloses = 0;
  a.OnBeforeQuit([&](events::QuitEvent& e) {
    if (++beforeCalls == 1) e.PreventDefault();
  });
  a.OnWillQuit([&](events::QuitEvent& e) {
    if (++willCalls == 1) e.PreventDefault();
  });
  // False on the first call only, which comes with the second quit, because the first is refused
  // before the windows are asked. In the same way willCalls reaches 1 on the third quit, the first
  // to get past the windows.
  windows.close = [&] { return ++windowCloses != 1; };
  a.SetWindowService(&windows);
  // Four quits: refused by before-quit, by a window, by will-quit, then accepted.
  a.WhenReady([&] {
    for (int i = 0; i < 4; ++i) {
      a.Quit();
      // The mark is queued behind the quit just requested, so it separates one attempt from the
      // next in steps. The fourth mark still appears before "quit": work already queued runs
      // before the application finishes.
      a.Loop().Post(f.record("after quit " + std::to_string(i + 1)));
    }
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"before-quit", "after quit 1", "before-quit", "after quit 2",
                            "before-quit", "will-quit", "after quit 3", "before-quit",
                            "will-quit", "after quit 4", "quit"}));
  EXPECT_TRUE(f.exits.empty());
}

TEST(AppTest, QuitWhileStoppingOnlyRepeatsTheBackEndsQuit) {
  fixture f;
  auto& a = *f.app;
  // Both requests are made before either is handled, so the second meets an application that is
  // already stopping. It must not ask the listeners again, hence one entry of each kind.
  a.WhenReady([&] {
    a.Quit();
    a.Quit();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"before-quit", "will-quit", "quit"}));
}

TEST(AppTest, ForcedStopRunsFinishOnceAndIsNotACleanExit) {
  fixture f;
  auto& a = *f.app;
  int watchStops = 0;
  a.OnStopFileWatches([&] { ++watchStops; });
  a.WhenReady([&] {
    // The clock is moved from inside a task, and the loop cannot stop while that task runs. One
    // nanosecond short of the time-out nothing happens; the last nanosecond fires the timer. Since
    // the recorded Exit returns, the loop then ends normally as well, and that second way out must
    // not repeat the finishing work.
    a.Quit();
    // The loop is slow to stop: the quit time-out passes first.
    a.Loop().Post([&] {
      f.clock.Advance(kQuitTimeout - std::chrono::nanoseconds(1));
      EXPECT_TRUE(f.exits.empty());
      f.clock.Advance(std::chrono::nanoseconds(1));
    });
  });
  // The forced stop reports itself on stderr, so the capture has to surround the whole run.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(a.Run());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.exits, (std::vector<int>{kForcedStopStatus}));
  EXPECT_NE(err.find("vexo: the event loop did not stop within 3s of quitting"), std::string::npos)
      << err;
  EXPECT_EQ(f.steps, (Steps{"before-quit", "will-quit", "quit"}));  // finish ran once
  EXPECT_EQ(watchStops, 1);
}

TEST(AppTest, TerminatingThenTheEndOfRunFinishOnce) {
  fixture f;
  auto& a = *f.app;
  int relaunches = 0;
  stubUpdates updates;
  updates.relaunch = [&] { ++relaunches; };
  a.SetUpdateService(&updates);
  a.WhenReady([&] {
    // The end of the session cannot be refused: neither before-quit nor will-quit listeners are
    // asked, and steps holds "quit" alone. The loop is already stopped when this call returns, so
    // later posts are turned away. The back end's Quit below then lets Run return, which must not
    // finish a second time.
    f.backend->EndSession();
    EXPECT_TRUE(a.Loop().Stopped());
    EXPECT_FALSE(a.Loop().Post([] {}));
    f.backend->Quit();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"quit"}));
  EXPECT_EQ(relaunches, 0);
}

TEST(AppTest, FinishDoesNotDeadlockWithThreadsWaitingForTheUIThread) {
  fixture f;
  auto& a = *f.app;
  std::thread watcher;
  base::testing::Latch stopping(1);
  // The listener that stops the watches joins a thread which is itself waiting for the UI thread.
  // If the UI thread merely blocked until the listener was done, neither would ever get on, so
  // OnMain calls have to be served during the finish. The expected steps also show that the quit
  // listeners run only after the watches have stopped.
  a.WhenReady([&] {
    // A watcher thread whose last act, once told to stop, needs the UI thread.
    watcher = std::thread([&] {
      stopping.wait();
      a.Loop().OnMain(f.record("watcher's last call"));
    });
    a.Quit();
  });
  a.OnStopFileWatches([&] {
    stopping.count_down();
    watcher.join();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"before-quit", "will-quit", "watcher's last call", "quit"}));
}

TEST(AppTest, PendingNativeCallsHearTheLoopStopped) {
  fixture f;
  auto& a = *f.app;
  std::vector<std::string> errs;
  auto record = [&](NativeResult r) { errs.push_back(r.err ? r.err->Message() : "ok"); };
  auto id = a.addNativeCall(record);
  ASSERT_TRUE(id);
  a.addNativeCall(record);
  // Taking a call removes it from the pending ones, so the first callback hears "ok" and nothing
  // more. The second is left pending and gets the error when the loop stops.
  a.takeNativeCall(*id)(NativeResult{});
  a.WhenReady([&] { a.Quit(); });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(errs, (std::vector<std::string>{"ok", "vexo: the event loop has stopped"}));
  // Once the loop has stopped no call can be registered, and the returned id is empty.
  EXPECT_FALSE(a.addNativeCall(record));
  EXPECT_EQ(errs.back(), "vexo: the event loop has stopped");
}

TEST(AppTest, TheSystemsQuitRequestAndOtherCallbacks) {
  fixture f;
  auto& a = *f.app;
  bool prevent = true;
  a.OnBeforeQuit([&](events::QuitEvent& e) {
    if (prevent) e.PreventDefault();
  });
  a.OnOpenURL([&](const std::string& u) { f.steps.push_back("url " + u); });
  a.OnOpenFile([&](const std::string& p) { f.steps.push_back("file " + p); });
  a.OnNotificationClick([&](const std::string& id) { f.steps.push_back("notification " + id); });
  stubNotifications notifications;
  // The service hears a click before the application's own click listeners do, as the order of the
  // two "n1" steps shows.
  notifications.clicked = [&](const std::string& id) {
    f.steps.push_back("own listeners of " + id);
  };
  a.SetNotificationService(&notifications);
  a.OnSystemLocaleChanged(f.record("locale re-evaluated"));
  a.WhenReady([&] {
    f.backend->Open({"a.vellumor", "b.vellumor"}, {"x:1"});
    f.backend->Handler()->NotificationClicked("n1");
    f.backend->Handler()->LocaleChanged();  // posted, not run inside the callback
    f.steps.push_back("after locale change");
    // Unlike Quit, the system's request asks the listeners inside the call: "before-quit" is
    // recorded ahead of the locale task, although that was queued earlier.
    f.backend->RequestQuit();  // refused by the before-quit listener
    a.Loop().Post([&] {
      prevent = false;
      f.backend->RequestQuit();
    });
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"file a.vellumor", "file b.vellumor", "url x:1", "own listeners of n1",
                            "notification n1", "after locale change", "before-quit",
                            "locale re-evaluated", "before-quit", "will-quit", "quit"}));
}

// A change of the screens reaches every listener, and a removed one no more.
TEST(AppTest, DisplayChangesReachTheListeners) {
  fixture f;
  auto& a = *f.app;
  a.OnDisplaysChanged(f.record("first"));
  auto remove = a.OnDisplaysChanged(f.record("second"));
  a.WhenReady([&] {
    // Each change is drained before the next step, so the first one reaches both listeners while
    // both are registered. The second change, to an empty list, finds only the first listener
    // left.
    f.backend->HeadlessScreen().SetDisplays({platform::Display{}});
    f.backend->Drain();
    remove();
    f.backend->HeadlessScreen().SetDisplays({});
    f.backend->Drain();
    a.Quit();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"first", "second", "first", "before-quit", "will-quit", "quit"}));
}

TEST(AppTest, LastWindowClosed) {
  fixture f;
  auto& a = *f.app;
  a.WhenReady([&] {
    // Whether the application quits depends on a listener being registered at that moment, not on
    // anything the listener does.
    auto remove = a.OnWindowAllClosed(f.record("all closed"));
    a.lastWindowClosed();  // a listener keeps the application running
    remove();
    a.lastWindowClosed();  // without one it quits
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"all closed", "before-quit", "will-quit", "quit"}));
}

TEST(AppTest, Relaunch) {
  fixture f;
  auto& a = *f.app;
  int relaunches = 0;
  stubUpdates updates;
  updates.relaunch = [&] { ++relaunches; };
  a.SetUpdateService(&updates);
  bool prevent = true;
  a.OnBeforeQuit([&](events::QuitEvent& e) {
    if (prevent) e.PreventDefault();
  });
  a.WhenReady([&] {
    a.Relaunch();  // prevented: cancelled for good
    // Posted so that prevent is still true when the quit asked for by Relaunch is handled. The
    // later plain quit succeeds but must not bring the dropped relaunch back.
    a.Loop().Post([&] {
      prevent = false;
      a.Quit();
    });
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(relaunches, 0);

  fixture g;
  stubUpdates again;
  again.relaunch = [&] { g.steps.push_back("relaunch"); };
  g.app->SetUpdateService(&again);
  g.app->WhenReady([&] { g.app->Relaunch(); });
  ASSERT_TRUE(g.app->Run());
  // The relaunch comes last, after the quit listeners have run.
  EXPECT_EQ(g.steps, (Steps{"before-quit", "will-quit", "quit", "relaunch"}));
}

TEST(AppTest, MenuSetBeforeRunWinsOverTheDefault) {
  fixture f;
  auto& a = *f.app;
  stubMenus menus;
  a.SetMenuService(&menus);
  // A null menu set before Run counts as a choice, so the service's default is not installed in
  // its place.
  a.SetMenu(nullptr);
  // Starts as true so that the check at the end fails if the callback never ran.
  bool hadMenu = true;
  a.WhenReady([&] {
    hadMenu = f.backend->ApplicationMenu() != nullptr;
    auto m = std::make_shared<const platform::Menu>();
    a.SetMenu(m);  // after readiness: installed at once
    EXPECT_EQ(f.backend->ApplicationMenu(), m);
    a.Quit();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_FALSE(hadMenu);
}

TEST(AppTest, RunRefusals) {
  {
    fixture f;
    // Using up the back end's single Init makes the one inside Run fail. The second Run is refused
    // although the first never got going: an attempt counts as a call.
    ASSERT_TRUE(f.backend->Init(std::make_shared<headless::RecordingAppHandler>(), {}));
    auto first = f.app->Run();  // the back end's error, unchanged
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().Message(), "headless: Init called twice");
    auto second = f.app->Run();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().Message(), "vexo: App.Run called twice");
  }
  {
    fixture f;
    base::Result<> r;
    std::thread([&] { r = f.app->Run(); }).join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("vexo: App.Run must be called from the main"));
  }
  {
    fixture f;
    std::string wrote;
    f.app->SetClientWriter([&](const std::string& p) -> base::Result<> {
      wrote = p;
      return base::Fail(base::NewError("cannot write"));
    });
    // With this variable set, Run passes its value to the client writer as the path and returns
    // the writer's error. It is unset before the result is checked, because a failing ASSERT
    // leaves the test at once and would leave the variable set for the tests that follow.
    ASSERT_TRUE(base::Setenv("VEXO_GENERATE", "client.ts"));
    auto r = f.app->Run();
    ASSERT_TRUE(base::Unsetenv("VEXO_GENERATE"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "cannot write");
    EXPECT_EQ(wrote, "client.ts");
    EXPECT_FALSE(f.backend->Handler());  // nothing was started
  }
}

// Every part that listens hears a notice, and a removed listener no more.
TEST(AppTest, NoticesReachEveryListenerUntilRemoved) {
  fixture f;
  auto& a = *f.app;
  // The name is copied into the returned callback, which outlives this call; the fixture is held
  // by reference.
  auto hotkey = [&](std::string who) {
    return [&f, who](int64_t id) { f.steps.push_back(who + " hotkey " + std::to_string(id)); };
  };
  auto power = [&](std::string who) {
    return [&f, who](const platform::PowerEventName& n) { f.steps.push_back(who + n.str()); };
  };
  a.OnHotkeyPressed(hotkey("first"));
  auto removeHotkey = a.OnHotkeyPressed(hotkey("second"));
  a.OnPowerEvent(power("power "));
  a.OnPowerEvent(power("power again "));
  a.OnNetworkChanged([&](platform::NetworkStatus s) {
    f.steps.push_back(s.Online ? "online" : "offline");
  });
  a.OnAppearanceChanged(f.record("redraw"));
  a.OnPreferencesChanged(f.record("preferences"));
  a.WhenReady([&] {
    f.backend->Handler()->HotkeyPressed(7);
    removeHotkey();
    f.backend->Handler()->HotkeyPressed(8);
    f.backend->Handler()->PowerEvent(platform::PowerEventName::Resume);
    f.backend->Handler()->NetworkChanged({.Online = false});
    // One theme notice reaches two kinds of listener, appearance first and preferences after it.
    f.backend->Handler()->ThemeChanged();
    a.Quit();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(f.steps, (Steps{"first hotkey 7", "second hotkey 7", "first hotkey 8", "power resume",
                            "power again resume", "offline", "redraw", "preferences",
                            "before-quit", "will-quit", "quit"}));
}

// A question has one answer: a second provider of a service is a programming error, while
// handing in the same one again, or withdrawing it, is not.
TEST(AppTest, ASecondProviderStopsTheProgram) {
  // Providers outlive the application.
  stubWindows w1, w2;
  stubMenus m1, m2;
  stubUpdates u1, u2;
  stubNotifications n1, n2;
  fixture f;
  auto& a = *f.app;
  // The last row hands in this same writer twice and still expects a refusal, whereas a service
  // given again by the same pointer is accepted.
  ClientWriter writer = [](const std::string&) { return base::Result<>{}; };
  struct row {
    std::string service;
    std::function<void()> first, second;
  };
  const row rows[] = {
      {"window", [&] { a.SetWindowService(&w1); }, [&] { a.SetWindowService(&w2); }},
      {"menu", [&] { a.SetMenuService(&m1); }, [&] { a.SetMenuService(&m2); }},
      {"update", [&] { a.SetUpdateService(&u1); }, [&] { a.SetUpdateService(&u2); }},
      {"notification", [&] { a.SetNotificationService(&n1); },
       [&] { a.SetNotificationService(&n2); }},
      {"client writer", [&] { a.SetClientWriter(writer); }, [&] { a.SetClientWriter(writer); }},
  };
  // Each second call must end in a fatal error that names its service, for example "vexo: a second
  // menu service was handed to the application".
  for (const auto& r : rows) {
    r.first();
    auto msg = base::CatchFatal(r.second);
    ASSERT_TRUE(msg) << r.service;
    EXPECT_EQ(*msg, "vexo: a second " + r.service + " service was handed to the application");
  }
  // This also shows that the refused w2 did not displace w1, or handing in w1 would now be the
  // fatal case. Null empties the place, after which w2 is accepted.
  EXPECT_FALSE(base::CatchFatal([&] { a.SetWindowService(&w1); }));
  a.SetWindowService(nullptr);
  EXPECT_FALSE(base::CatchFatal([&] { a.SetWindowService(&w2); }));
}

// The system's locale notice reaches the locale service before any listener, whichever was
// set up first, so a listener that reads the language sees the new one.
TEST(AppTest, SystemLocaleListenersHearTheSettledLanguage) {
  struct locale : LocaleService {
    std::string tag = "en";
    void StartLocale() override {}
    // The tag changes from "en" to "de" here, so a listener that ran before the service would
    // record "heard en".
    void SystemLocaleChanged() override { tag = "de"; }
    void SetLocale(std::string_view t) override { tag = t; }
    std::string Locale() override { return tag; }
    i18n::Region Region() override { return {}; }
  };
  // Both orders of registration must give the same steps; the flag is printed on failure to tell
  // which one broke.
  for (bool serviceFirst : {true, false}) {
    fixture f;
    auto& a = *f.app;
    locale service;
    if (serviceFirst) a.SetLocaleService(&service);
    a.OnSystemLocaleChanged([&] { f.steps.push_back("heard " + a.Locale()); });
    if (!serviceFirst) a.SetLocaleService(&service);
    a.WhenReady([&] {
      f.backend->Handler()->LocaleChanged();
      a.Quit();
    });
    ASSERT_TRUE(a.Run());
    EXPECT_EQ(f.steps, (Steps{"heard de", "before-quit", "will-quit", "quit"})) << serviceFirst;
  }
}

TEST(AppTest, MisuseBeforeRunStopsTheProgram) {
  fixture f;
  // The fatal error is caught as a message, so the test can check that it names the method and
  // says when to call it.
  auto msg = base::CatchFatal([&] { f.app->Focus(); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg,
            "vexo: App.Focus called before App.Run; call it once the application is ready "
            "(App.WhenReady)");
  EXPECT_TRUE(base::CatchFatal([&] { (void)f.app->IsActive(); }));
}

TEST(AppTest, Identity) {
  launch::BuildSettings none;
  none.Identifier = "";
  // The name is the last part of the path with one lower-case ".exe" removed. "x.exe.exe" thus
  // keeps its first ending, "TOOL.EXE" is left whole because the match is case-sensitive, and
  // "exe" has no dot and so no ending to remove.
  struct {
    std::string exe;
    std::string want;
  } cases[] = {
      {"/opt/tool.exe", "tool"}, {"/opt/TOOL.EXE", "TOOL.EXE"}, {"/opt/exe", "exe"},
      {"/opt/x.exe.exe", "x.exe"}, {"", "Vexo"},
  };
  for (const auto& c : cases) {
    fixture f({.Executable = c.exe}, none);
    EXPECT_EQ(f.app->Name(), c.want) << c.exe;
    EXPECT_EQ(f.app->Version(), "");
  }
  fixture built;
  EXPECT_EQ(built.app->Name(), "Vellumor");
  EXPECT_EQ(built.app->Version(), "1.0.1");
  EXPECT_EQ(built.app->ActivationPolicy(), "regular");
  // A name set by hand wins over the one from the build settings.
  built.app->SetName("Given");
  EXPECT_EQ(built.app->Name(), "Given");
}

}  // namespace
}  // namespace vexo::app
