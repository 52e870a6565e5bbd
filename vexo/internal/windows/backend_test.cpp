#include <algorithm>
#include <condition_variable>
#include <thread>

#include "vexo/base/file.h"

#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// Without a window manager on the test display, Wine waits seconds for every shown window it
// manages to be hidden or destroyed; unmanaged windows need no manager. The tests run in a
// prefix of their own, so the setting touches nothing else.
class UnmanagedWindows : public ::testing::Environment {
 public:
  void SetUp() override {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 4);
    RegCloseKey(key);
  }
};
const auto* unmanaged = ::testing::AddGlobalTestEnvironment(new UnmanagedWindows);

using BackendTest = WinTest;

// The back end's file watch is the system's own: a new file in a watched folder is reported.
TEST_F(BackendTest, FileWatchesReportChangesOnDisk) {
  auto dir = base::MkdirTemp("", "backend-watch").value();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<platform::FileWatchNotice> got;
  auto w = backend->NewFileWatch([&](const platform::FileWatchNotice& n) {
    std::lock_guard lock(mu);
    got.push_back(n);
    cv.notify_all();
  });
  ASSERT_TRUE(w) << w.error().Message();
  ASSERT_TRUE((*w)->Add({.ID = 3, .Path = dir, .Directory = true}));
  ASSERT_TRUE(base::CreateExclusive(base::JoinPath(dir, "new.txt"), "x"));
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::any_of(got.begin(), got.end(), [](const auto& n) {
        return n.Target == 3 && n.Kind == platform::FileWatchKind(2) && n.Name == "new.txt";
      });
    }));
  }
  (*w)->Close();
  EXPECT_FALSE(backend->NewFileWatch(nullptr));
  (void)base::RemoveAll(dir);
}

TEST_F(BackendTest, HundredSignalsFromAnotherThreadGiveOneDispatch) {
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) backend->Signal();
  });
  t.join();
  ASSERT_TRUE(pump([&] { return count(app->Calls, "Dispatch") == 1; }));
  drain();
  EXPECT_EQ(count(app->Calls, "Dispatch"), 1);
  EXPECT_FALSE(backend->signaled());

  // A signal made while Dispatch runs asks for another one.
  bool again = true;
  app->OnDispatch = [&] {
    if (std::exchange(again, false)) backend->Signal();
  };
  backend->Signal();
  ASSERT_TRUE(pump([&] { return count(app->Calls, "Dispatch") == 3; }));
}

// Without the reset the flag would stay set and every later Signal would be dropped.
TEST_F(BackendTest, ASignalWhosePostFailsCanBeSentAgain) {
  hooks().PostMessage = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; };
  backend->Signal();
  EXPECT_FALSE(backend->signaled());
  hooks().PostMessage = ::PostMessageW;
  backend->Signal();
  EXPECT_TRUE(pump([&] { return count(app->Calls, "Dispatch") == 1; }));
}

TEST_F(BackendTest, SignalAndWakeBeforeInitDoNothing) {
  auto fresh = std::make_shared<Backend>();
  fresh->Signal();
  fresh->Wake();
  EXPECT_FALSE(fresh->signaled());
  EXPECT_TRUE(fresh->IsMainThread());
  bool other = true;
  std::thread([&] { other = fresh->IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

TEST_F(BackendTest, PostedClosuresRunInOrderAndAPostFromOneRunsInALaterBatch) {
  std::vector<std::string> ran;
  std::thread([&] {
    backend->post([&] {
      ran.push_back("a");
      backend->post([&] { ran.push_back("c"); });
    });
    backend->post([&] { ran.push_back("b"); });
  }).join();
  ASSERT_TRUE(pump([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(BackendTest, AQuitTakenByStepIsPutBackForTheOuterLoop) {
  PostQuitMessage(7);
  backend->Step();
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(BackendTest, RunDeliversReadyFirstAndEndsOnQuit) {
  backend->Signal();
  app->OnReady = [&] { backend->Quit(); };
  ASSERT_TRUE(backend->Run());
  ASSERT_EQ(app->Calls, (std::vector<std::string>{"Dispatch", "Ready"}));
}

TEST_F(BackendTest, ApplicationWindowMessages) {
  HWND a = backend->appHwnd();
  SendMessageW(a, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  SendMessageW(a, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  SendMessageW(a, WM_ENDSESSION, 0, 0);  // cancelled: no Terminating
  SendMessageW(a, WM_ENDSESSION, 1, 0);
  SendMessageW(a, WM_HOTKEY, 5, 0);
  EXPECT_EQ(app->Calls, (std::vector<std::string>{"ThemeChanged", "LocaleChanged", "Terminating",
                                                  "HotkeyPressed 5"}));
}

}  // namespace
}  // namespace vexo::windows::detail
