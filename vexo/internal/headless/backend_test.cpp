/*
 * Checks the headless back end by driving it from the test thread, which acts as the UI thread,
 * and comparing what a recording handler saw. Work reaches the handler in two ways: some calls
 * queue it until Drain, Step or Run executes it, while others, such as PressHotkey, call the
 * handler before they return. The loop tests cover order, merging, waking and quitting across
 * threads, and the back end tests cover the scripted services. Exact comparison of the recorded
 * calls also proves that nothing extra was reported. Tests that read a queued effect must run the
 * loop first.
 */
#include "vexo/internal/headless/backend.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/internal/headless/handlers.h"

namespace vexo::headless {
namespace {

using std::chrono::hours;

// Members are initialised before the constructor body runs, so app is already set when Init
// receives it, although it is declared after backend.
struct fixture {
  std::shared_ptr<Backend> backend;
  std::shared_ptr<RecordingAppHandler> app = std::make_shared<RecordingAppHandler>();

  explicit fixture(Options o = {}) : backend(New(std::move(o))) {
    EXPECT_TRUE(backend->Init(app, {.Name = "Test"}));
  }
};

// Three signals, one of them from another thread, leave a single Dispatch in the queue. The join
// makes sure that the third one was given before Drain starts.
TEST(LoopTest, SignalsMergeIntoOneDispatch) {
  fixture f;
  f.backend->Signal();
  f.backend->Signal();
  std::thread([&] { f.backend->Signal(); }).join();
  f.backend->Drain();
  EXPECT_EQ(f.app->Calls, (std::vector<std::string>{"Dispatch"}));
  // A signal given during Dispatch asks for another one.
  f.app->OnDispatch = [&, once = true]() mutable {
    // The flag lives in the stored closure and limits this to one extra signal. Without it every
    // Dispatch would ask for the next and Drain would not come to an end.
    if (once) f.backend->Signal();
    once = false;
  };
  f.backend->Signal();
  f.backend->Drain();
  // One call from the first part, one from the signal below the hook and one from the signal given
  // inside it: 1 + 1 + 1 = 3, all within the second Drain's reach.
  EXPECT_EQ(f.app->Calls.size(), 3u);
}

TEST(LoopTest, SignalBeforeInitDoesNothing) {
  auto backend = New();
  backend->Signal();
  EXPECT_EQ(backend->Drain(), 0);
  // Run reports the missing Init as an ordinary error instead of blocking, so the test can read
  // the message.
  EXPECT_EQ(backend->Run().error().Message(), "headless: Run called before Init");
}

TEST(LoopTest, RunDeliversReadyFirstAndEndsOnQuit) {
  fixture f;
  f.backend->Signal();  // queued before Run, as the toolkit does
  f.backend->Post([&] { f.app->Calls.push_back("posted"); });
  // Quit comes while two tasks are still queued, and a third is posted after it. The expected list
  // shows that Run finishes all three before it returns, and that Ready precedes work queued
  // before Run.
  f.app->OnReady = [&] {
    f.backend->Quit();
    f.backend->Post([&] { f.app->Calls.push_back("after quit"); });
  };
  ASSERT_TRUE(f.backend->Run());
  EXPECT_EQ(f.app->Calls,
            (std::vector<std::string>{"Ready", "Dispatch", "posted", "after quit"}));
  EXPECT_FALSE(f.backend->Running());
  EXPECT_TRUE(f.backend->IsMainThread());
}

TEST(LoopTest, WorkFromAnotherThreadRunsOnTheUIThread) {
  fixture f;
  std::thread::id ranOn;
  // Quit sits inside the posted task, so Run cannot return before ranOn is written. The write and
  // the later read are on the same thread and need no lock.
  f.app->OnReady = [&] {
    std::thread([&] {
      EXPECT_FALSE(f.backend->IsMainThread());
      f.backend->Post([&] {
        ranOn = std::this_thread::get_id();
        f.backend->Quit();
      });
    }).detach();
  };
  ASSERT_TRUE(f.backend->Run());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LoopTest, WakeEndsAWaitingStep) {
  fixture f(Options{.StepWait = std::chrono::duration_cast<std::chrono::milliseconds>(hours(1))});
  // The wake may come before Step has begun to wait, so it has to be remembered. If it were lost,
  // Step would sit out the full 3,600,000 ms.
  std::thread waker([&] { f.backend->Wake(); });
  f.backend->Step();  // would wait an hour without the wake
  waker.join();
  // A message posted from another thread also ends the wait, and runs.
  bool ran = false;
  // Step can return without having run this task, for instance because of some other wake, hence
  // the loop around it. The flag is a plain bool because the task runs inside Step, on the thread
  // that reads it.
  std::thread poster([&] { f.backend->Post([&] { ran = true; }); });
  while (!ran) f.backend->Step();
  poster.join();
}

TEST(LoopTest, TheUIThreadMayDestroyTheBackendOnceItSeesACallFromAnotherThread) {
  // Post is covered by WorkFromAnotherThreadRunsOnTheUIThread; under ThreadSanitizer a call
  // that touched the back end after its effect was visible shows as a race with the destructor.
  for (auto call : {+[](Backend& b) { b.Wake(); }, +[](Backend& b) { b.Quit(); }}) {
    auto backend = New(Options{.StepWait = std::chrono::duration_cast<std::chrono::milliseconds>(hours(1))});
    // The thread gets a raw pointer so that it holds no share in the back end's lifetime.
    // Destruction comes before the join on purpose: joining first would hide a call that still
    // uses the object while it returns.
    std::thread caller([raw = backend.get(), call] { call(*raw); });
    backend->Step();  // ends once the call is seen
    backend.reset();
    caller.join();
  }
}

TEST(LoopTest, QuitMetInsideStepStillEndsRun) {
  fixture f;
  // The quit is consumed by the nested Step and not by Run's own loop. Run must still learn of it,
  // or it would keep waiting after Ready returns and the test would hang.
  f.app->OnReady = [&] {
    f.backend->Post([&] { f.backend->Quit(); });
    f.backend->Step();  // a nested wait meets the quit
    f.app->Calls.push_back("step returned");
  };
  ASSERT_TRUE(f.backend->Run());
  EXPECT_EQ(f.app->Calls, (std::vector<std::string>{"Ready", "step returned"}));
}

TEST(LoopTest, UIThreadOperationsStopOffThread) {
  fixture f;
  std::optional<std::string> msg;
  // CatchFatal has to be called on the thread that fails, as it wraps the failing call there. The
  // join orders the write to msg before the read below.
  std::thread([&] { msg = base::CatchFatal([&] { f.backend->Step(); }); }).join();
  EXPECT_EQ(msg, "headless: Step called off the UI thread");
  // A second Init is reported through the result, in contrast to the wrong thread, which is a
  // fatal error.
  EXPECT_EQ(f.backend->Init(f.app, {}).error().Message(), "headless: Init called twice");
}

TEST(BackendTest, HotkeysAndMenus) {
  fixture f;
  EXPECT_EQ(f.backend->RegisterHotkey(1, "Hyper+K").error().Message(),
            "accelerator: unknown modifier \"Hyper\" in \"Hyper+K\"");
  // The failed attempt above must not have claimed id 1, or this registration would be refused.
  // The two after it fail for different reasons: the id is taken, then the same key combination is
  // taken under another spelling.
  ASSERT_TRUE(f.backend->RegisterHotkey(1, "CmdOrCtrl+Shift+K"));
  EXPECT_FALSE(f.backend->RegisterHotkey(1, "Ctrl+J"));
  EXPECT_FALSE(f.backend->RegisterHotkey(2, "ctrl+shift+k"));
  EXPECT_EQ(f.backend->Hotkey(1)->Modifiers, accelerator::Ctrl | accelerator::Shift);
  EXPECT_TRUE(f.backend->PressHotkey(1));
  f.backend->UnregisterHotkey(1);
  EXPECT_FALSE(f.backend->PressHotkey(1));

  auto menu = std::make_shared<platform::Menu>();
  menu->Items.push_back(std::make_shared<platform::MenuItem>(platform::MenuItem{.ID = 5, .Label = "Old"}));
  f.backend->SetApplicationMenu(menu);
  f.backend->UpdateMenuItem({.ID = 5, .Label = "New"});
  EXPECT_EQ(f.backend->ApplicationMenu()->Items[0]->Label, "New");
  EXPECT_EQ(menu->Items[0]->Label, "Old");  // the toolkit's snapshot is not changed in place

  // Answers are queued before the popups that use them. The first popup takes 5 and reports a
  // click, the second takes nullopt and reports none, so two popups leave one MenuItemClicked.
  f.backend->ChoosePopupItem(5);
  f.backend->ChoosePopupItem(std::nullopt);
  f.backend->PopupMenu(menu, nullptr, nullptr);
  f.backend->PopupMenu(menu, nullptr, nullptr);
  EXPECT_EQ(f.backend->Popups.size(), 2u);
  EXPECT_EQ(f.app->Calls, (std::vector<std::string>{"HotkeyPressed 1", "MenuItemClicked 5"}));
}

TEST(BackendTest, SystemEventsReachTheHandler) {
  Options o;
  fixture f(o);
  auto& theme = f.backend->HeadlessTheme();
  // Sets the system value first, so that the later switches of source show which of the two
  // decides: dark, then light by the explicit source, then dark again.
  theme.SetSystemDark(true);
  EXPECT_TRUE(theme.IsDark());
  theme.SetSource(platform::ThemeSource::Light);
  EXPECT_FALSE(theme.IsDark());
  theme.SetSource(platform::ThemeSource("sepia"));  // unknown sources follow the system
  EXPECT_TRUE(theme.IsDark());

  f.backend->HeadlessPower().Send(platform::PowerEventName::Suspend);  // not watched: dropped
  f.backend->Power().Watch();
  f.backend->HeadlessPower().Send(platform::PowerEventName::LockScreen);
  f.backend->Network().Watch();
  f.backend->HeadlessNetwork().SetStatus({.Online = false});
  f.backend->HeadlessNetwork().SetStatus({.Online = false});  // no change, no event
  f.backend->HeadlessScreen().SetDisplays({});
  f.backend->HeadlessApp().SetSystemLocale({"de-DE"}, {"de-DE", 1, 24});
  // Delivers the events queued so far in the order they were caused. The calls below reach the
  // handler with no further Drain.
  f.backend->Drain();
  f.backend->RequestQuit();
  f.backend->EndSession();
  f.backend->Open({"C:\\a.vellumor"}, {"vellumor://open"});
  EXPECT_EQ(f.app->Calls, (std::vector<std::string>{
                              "ThemeChanged", "PowerEvent lock-screen", "NetworkChanged offline",
                              "DisplaysChanged", "LocaleChanged", "QuitRequested", "Terminating",
                              "OpenFiles C:\\a.vellumor", "OpenURLs vellumor://open"}));
  EXPECT_EQ(f.backend->App().Region().FirstWeekday, 1);
  EXPECT_EQ(f.backend->App().PreferredLanguages(), (std::vector<std::string>{"de-DE"}));
}

TEST(BackendTest, IdleTimeFollowsTheClock) {
  // Declared before the fixture because the clock closure refers to it, so it must outlive the
  // back end.
  auto now = std::chrono::steady_clock::time_point(hours(10));
  fixture f(Options{.Now = [&] { return now; }});
  now += std::chrono::seconds(42);
  EXPECT_EQ(f.backend->Power().IdleTime(), std::chrono::seconds(42));
  f.backend->HeadlessPower().Input();
  EXPECT_EQ(f.backend->Power().IdleTime(), std::chrono::seconds(0));
  auto end = f.backend->Power().KeepAwake(true, "presenting");
  EXPECT_EQ(f.backend->HeadlessPower().AwakeRequests(), 1);
  end();
  // Ending the same request twice must count once, leaving 0 and not -1.
  end();
  EXPECT_EQ(f.backend->HeadlessPower().AwakeRequests(), 0);
}

TEST(BackendTest, SecretsAndAppState) {
  fixture f;
  auto& s = f.backend->Secrets();
  EXPECT_TRUE(base::Is(s.Secret("svc", "me").error(), ErrSecretNotFound()));
  // The explicit length of 3 keeps the zero byte inside the secret. Built from the literal alone,
  // the string would stop after "k".
  ASSERT_TRUE(s.SetSecret("svc", "me", std::string("k\0y", 3)));
  EXPECT_EQ(*s.Secret("svc", "me"), std::string("k\0y", 3));
  ASSERT_TRUE(s.DeleteSecret("svc", "me"));
  EXPECT_FALSE(s.DeleteSecret("svc", "me"));

  auto& app = f.backend->App();
  EXPECT_TRUE(base::Is(app.SetDockIcon("png").error(), platform::ErrUnsupported()));
  EXPECT_TRUE(base::Is(app.NewDataStore({}).error(), platform::NotSupported()));
  bool cookies = false;
  // With no cookie jar set, the completion runs before ListCookies returns, which is why the flag
  // can be checked on the next line.
  app.ListCookies(nullptr, "https://x", [&](auto r) { cookies = !r && base::Is(r.error(), platform::NotSupported()); });
  EXPECT_TRUE(cookies);
  EXPECT_FALSE(app.SavedLocale());
  EXPECT_TRUE(app.SaveLocale("fr"));
  EXPECT_EQ(app.SavedLocale(), "fr");
  ASSERT_TRUE(app.AddRecentDocument("a"));
  ASSERT_TRUE(app.AddRecentDocument("b"));
  // Adding "a" again moves it to the front: {"b", "a"} becomes {"a", "b"} with no duplicate.
  ASSERT_TRUE(app.AddRecentDocument("a"));
  EXPECT_EQ(f.backend->HeadlessApp().RecentDocuments, (std::vector<std::string>{"a", "b"}));
  int64_t id = app.Bounce(true);
  app.CancelBounce(id);
  EXPECT_TRUE(f.backend->HeadlessApp().Bounces().empty());
}

TEST(BackendTest, Notifications) {
  fixture f;
  bool ok = false;
  f.backend->ShowNotification({.ID = "n1", .Title = "Saved"}, [&](base::Result<> r) { ok = r.has_value(); });
  EXPECT_TRUE(ok);
  f.backend->ClickNotification("n1");
  // An unknown id must leave no record, which the exact comparison below confirms.
  f.backend->ClickNotification("unknown");
  f.backend->RemoveNotification("n1");
  EXPECT_TRUE(f.backend->Notifications().empty());
  EXPECT_EQ(f.app->Calls, (std::vector<std::string>{"NotificationClicked n1"}));

  fixture off(Options{.Notifications = false});
  EXPECT_FALSE(off.backend->NotificationsSupported());
  std::optional<base::Error> err;
  off.backend->ShowNotification({.ID = "x"}, [&](base::Result<> r) { err = r.error(); });
  // Tests err first, so a completion that did not run fails the check instead of reading an empty
  // optional.
  EXPECT_TRUE(err && base::Is(*err, platform::NotSupported()));
}

TEST(BackendTest, ReplaceFile) {
  auto dir = std::filesystem::temp_directory_path() / "vexo-headless-replace";
  // Clears what an interrupted earlier run may have left, since the first replacement needs a
  // missing target.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the text is on file before
  // ReplaceFile looks at it.
  auto write = [](const std::filesystem::path& p, const char* text) { std::ofstream(p) << text; };
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  fixture f;
  write(dir / "new", "two");
  // Onto a missing target: a rename.
  ASSERT_TRUE(f.backend->ReplaceFile((dir / "target").string(), (dir / "new").string()));
  EXPECT_EQ(read(dir / "target"), "two");
  write(dir / "new", "three");
  ASSERT_TRUE(f.backend->ReplaceFile((dir / "target").string(), (dir / "new").string()));
  EXPECT_EQ(read(dir / "target"), "three");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  // A missing source must be reported as a failure even though the target exists.
  EXPECT_FALSE(f.backend->ReplaceFile((dir / "target").string(), (dir / "missing").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexo::headless
