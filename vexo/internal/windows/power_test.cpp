#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/tool_test.h"

namespace vexo::windows::detail {
namespace {

using PowerTest = WinTest;

TEST_F(PowerTest, EventsAreReportedOnceTheWatchStarted) {
  HWND a = backend->appHwnd();
  struct Row {
    UINT msg;
    WPARAM wp;
    std::vector<std::string> want;
  } rows[] = {
      {WM_POWERBROADCAST, PBT_APMSUSPEND, {"PowerEvent suspend"}},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, {"PowerEvent resume"}},
      {0x2B1, 7, {"PowerEvent lock-screen"}},
      {0x2B1, 8, {"PowerEvent unlock-screen"}},
      {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, {}},
      {0x2B1, 5, {}},  // a logon
  };
  for (const auto& r : rows) {
    app->Calls.clear();
    SendMessageW(a, r.msg, r.wp, 0);
    EXPECT_EQ(app->Calls, std::vector<std::string>{}) << "before the watch: " << r.wp;
  }
  // Under Wine the session registration is a stub that answers success.
  backend->Power().Watch();
  backend->Power().Watch();
  for (const auto& r : rows) {
    app->Calls.clear();
    SendMessageW(a, r.msg, r.wp, 0);
    EXPECT_EQ(app->Calls, r.want) << r.msg << " " << r.wp;
  }
}

TEST_F(PowerTest, KeepAwakeFailsCleanlyWhereTheSystemRefuses) {
  if (!underWine()) GTEST_SKIP() << "Windows grants power requests";
  EXPECT_FALSE(backend->Power().KeepAwake(true, "rendering"));
  EXPECT_FALSE(backend->Power().OnBattery());
}

// The requests the fake system saw: 'c' create with the reason, 's' set, 'r' clear, 'x' close.
std::vector<std::string>* powerLog = nullptr;
HANDLE WINAPI fakeCreate(REASON_CONTEXT* c) {
  powerLog->push_back("c " + wstr(c->Reason.SimpleReasonString));
  return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}
BOOL WINAPI fakeSet(HANDLE, POWER_REQUEST_TYPE t) {
  powerLog->push_back("s " + std::to_string(t));
  return TRUE;
}
BOOL WINAPI fakeClear(HANDLE, POWER_REQUEST_TYPE t) {
  powerLog->push_back("r " + std::to_string(t));
  return TRUE;
}

TEST_F(PowerTest, KeepAwakeSetsAndClearsEachRequestOnce) {
  std::vector<std::string> log;
  powerLog = &log;
  hooks().PowerRequests = PowerRequestCalls{fakeCreate, fakeSet, fakeClear};
  auto end = backend->Power().KeepAwake(true, "présentation");
  ASSERT_TRUE(end);
  EXPECT_EQ(log, (std::vector<std::string>{"c présentation", "s 1", "s 0"}));
  log.clear();
  end();
  end();  // a second call does nothing
  EXPECT_EQ(log, (std::vector<std::string>{"r 1", "r 0"}));
  log.clear();
  auto system = backend->Power().KeepAwake(false, "");
  ASSERT_TRUE(system);
  system();
  EXPECT_EQ(log, (std::vector<std::string>{"c ", "s 1", "r 1"}));
  hooks().PowerRequests = PowerRequestCalls{};  // a system without the entry points
  EXPECT_FALSE(backend->Power().KeepAwake(true, "x"));
  powerLog = nullptr;
}

TEST_F(PowerTest, IdleTimeCountsFromTheLastInput) {
  hooks().IdleTicks = static_cast<uint32_t>(GetTickCount()) - 5000u;
  auto idle = backend->Power().IdleTime();
  EXPECT_GE(idle, std::chrono::milliseconds(5000));
  EXPECT_LT(idle, std::chrono::milliseconds(65000));
  hooks().IdleTicks.reset();
  EXPECT_LT(backend->Power().IdleTime(), std::chrono::hours(24 * 50));
}

using NetworkTest = WinTest;

TEST_F(NetworkTest, WithoutConnectivityHintsTheMachineIsOnlineAndChangesArrive) {
  if (underWine()) {
    EXPECT_EQ(systemFunction(L"iphlpapi.dll", "GetNetworkConnectivityHint"), nullptr);
    EXPECT_EQ(systemFunction(L"iphlpapi.dll", "NotifyNetworkConnectivityHintChange"), nullptr);
    EXPECT_EQ(backend->Network().Status(), (platform::NetworkStatus{.Online = true}));
  }
  backend->Network().Watch();
  app->Calls.clear();
  PostMessageW(backend->appHwnd(), msgNetwork, 0, 0);
  EXPECT_TRUE(pump([&] { return !app->Calls.empty(); }));
  EXPECT_EQ(app->Calls, std::vector<std::string>{"NetworkChanged online"});
  backend->NowPlaying().Set(nullptr);  // nothing shows it, and nothing breaks
}

}  // namespace
}  // namespace vexo::windows::detail
