// Environment creation on the real loading path under Wine: the scripted stand-in for the
// engine's client library, laid out as a runtime folder and named by the environment variable.
#include <windows.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/clock.h"
#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/lifecycle.h"
#include "vexo/internal/webview2/runtime.h"
#include "vexo/internal/webview2/setup.h"
#include "vexo/internal/webview2/fakeruntime_test.h"

namespace vexo::webview2 {
namespace {

// Loaded by full path, called with the options object, answered later on the message loop;
// one reference to the environment is held until the handle goes.
TEST_F(FakeRuntime, CreatesThroughTheClientLibrary) {
  script("ok");
  std::optional<base::Result<Environment::Handle>> got;
  auto r = createEnvironmentWith(nullptr, data_, "zh-Hant", "--a --b",
                                 [&](base::Result<Environment::Handle> e) { got = std::move(e); });
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(got);  // not before the message loop runs
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  ASSERT_TRUE(*got) << (*got).error().Message();
  EXPECT_NE(**got, nullptr);
  EXPECT_EQ(calls(), "check=1 type=1 folder=" + data_ +
                         " language=zh-TW arguments=--a --b version=86.0.616.0\n");
  EXPECT_EQ(liveEnvironments(), 1);
  got.reset();
  EXPECT_EQ(liveEnvironments(), 0);
}

TEST_F(FakeRuntime, Failures) {
  script("refuse:80070057,fail:80004004");
  bool called = false;
  auto done = [&](base::Result<Environment::Handle>) { called = true; };
  auto r = createEnvironmentWith(nullptr, data_, "", "", done);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: creating the WebView2 environment failed (HRESULT 0x80070057)");
  EXPECT_EQ(calls(), "check=1 type=1 folder=" + data_ + " options=none\n");

  std::optional<base::Result<Environment::Handle>> got;
  ASSERT_TRUE(createEnvironmentWith(nullptr, data_, "", "", [&](base::Result<Environment::Handle> e) {
    got = std::move(e);
  }));
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  ASSERT_FALSE(*got);
  EXPECT_EQ((*got).error().Message(), "vexo: creating the WebView2 environment failed (HRESULT 0x80004004)");
  EXPECT_FALSE(called);
}

// A runtime that rejects the arguments: created again without them, the flags reading false.
TEST_F(FakeRuntime, RejectedArgumentsThroughTheEnvironment) {
  script("fail:80070057,ok");
  std::vector<std::string> log;
  Environment env({.Create = [](const std::string& f, const std::string& l, const std::string& a,
                                Environment::Done d) { return createEnvironmentWith(nullptr, f, l, a, std::move(d)); },
                   .Log = [&](const std::string& line) { log.push_back(line); }},
                  {.Name = "Fake", .Languages = {"de"}, .LocalAppData = tmp_});
  PageOptions o{.NoBackgroundThrottling = true};
  ASSERT_TRUE(env.Start(&o));
  ASSERT_TRUE(pumpUntil([&] { return env.Result() != 0; }));
  EXPECT_EQ(env.Result(), 1);
  EXPECT_FALSE(env.Unthrottled());
  std::string folder = base::JoinPath(base::JoinPath(tmp_, "Fake"), "WebView2");
  EXPECT_EQ(calls(), "check=1 type=1 folder=" + folder + " language=de arguments=" +
                         std::string(kUnthrottledArguments) + " version=86.0.616.0\n" +
                         "check=1 type=1 folder=" + folder + " options=none\n");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "vexo: creating the WebView2 environment failed (HRESULT 0x80070057); "
                    "creating it again without its language and arguments");
}

// Without a runtime the first page's start fails with discovery's error and a later one tries
// again; a client library without the entry point is named.
TEST_F(FakeRuntime, NoRuntimeOrNoEntryPoint) {
  ASSERT_TRUE(base::Unsetenv(std::string(kFolderVariable)));
  Environment env({.Create = [](const std::string& f, const std::string& l, const std::string& a,
                                Environment::Done d) { return createEnvironmentWith(nullptr, f, l, a, std::move(d)); }},
                  {.Name = "Fake", .LocalAppData = tmp_});
  auto r = env.Start(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                                     std::string(kDownloadLink));
  EXPECT_FALSE(env.Started());
  EXPECT_FALSE(WebViewAvailable(env.Result()));

  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  std::string other = base::JoinPath(detail::narrow(system, n), "version.dll");
  std::string noExport = base::JoinPath(tmp_, "plain");
  ASSERT_TRUE(base::MkdirAll(base::JoinPath(noExport, "EBWebView\\x64")));
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(noExport, kBrowserExecutable), "MZ"));
  std::string plainDll = base::JoinPath(noExport, ClientLibraryPath());
  ASSERT_TRUE(CopyFileW(detail::wide(other).c_str(), detail::wide(plainDll).c_str(), FALSE));
  ASSERT_TRUE(base::Setenv(std::string(kFolderVariable), noExport));
  r = createEnvironmentWith(nullptr, data_, "", "", [](base::Result<Environment::Handle>) {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("vexo: unsupported WebView2 Runtime at " + plainDll + ": "))
      << r.error().Message();
}

// A window's web view on the engine's controller path: refused at once, failing later and
// failing for good, with the retries after 1 s and 2 s on the fake clock; the operations that
// waited fail with the last error.
TEST_F(FakeRuntime, ControllerCreationFailsThreeTimes) {
  script("ok");
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_CONTROLLER", "refuse:80004005,fail:80004004,fail:80070005"));
  Environment::Handle env = environment();
  ASSERT_NE(env, nullptr);
  base::FakeClock clock;
  std::vector<std::string> log, trace;
  std::shared_ptr<void> kept;
  std::weak_ptr<Lifecycle> weak;
  auto l = Lifecycle::New(
      {.Request = [&](Lifecycle::Completion done) {
         return requestController(env.get(), nullptr, std::move(done),
                                  [&](std::shared_ptr<void> c) { kept = std::move(c); });
       },
       .ArmRetry = [&](std::chrono::milliseconds d) {
         clock.AfterFunc(d, [&] {
           if (auto p = weak.lock()) p->CreateWebView();
         });
       },
       .Log = [&](const std::string& line) { log.push_back(line); }});
  weak = l;
  l->WithWebViewOr([&] { trace.push_back("ran"); },
                   [&](const base::Error& e) { trace.push_back(e.Message()); });
  l->CreateWebView();  // refused at once
  EXPECT_EQ(l->Fails(), 1);
  clock.Advance(std::chrono::seconds(1));  // the second request, answered later
  ASSERT_TRUE(pumpUntil([&] { return l->Fails() == 2; }));
  clock.Advance(std::chrono::seconds(2));
  ASSERT_TRUE(pumpUntil([&] { return l->Failure().has_value(); }));
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "vexo: creating the WebView2 controller failed (HRESULT 0x80070005)"}));
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);
}

// A controller that comes: kept with a reference of its own. One that comes after the window
// closed, or after the window's lifecycle is gone, is closed and released.
TEST_F(FakeRuntime, ControllerKeptOrClosed) {
  script("ok");
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_CONTROLLER", "ok,ok,ok"));
  Environment::Handle env = environment();
  ASSERT_NE(env, nullptr);
  std::shared_ptr<void> kept;
  auto make = [&] {
    return Lifecycle::New({.Request = [&](Lifecycle::Completion done) {
      return requestController(env.get(), nullptr, std::move(done),
                               [&](std::shared_ptr<void> c) { kept = std::move(c); });
    }});
  };
  auto l = make();
  std::vector<std::string> trace;
  l->WithWebViewOr([&] { trace.push_back("ran"); }, nullptr);
  l->CreateWebView();
  ASSERT_TRUE(pumpUntil([&] { return kept != nullptr; }));
  l->BecomeReady();
  EXPECT_EQ(trace, (std::vector<std::string>{"ran"}));
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 1);
  EXPECT_EQ(count("FakeRuntimeClosedControllers"), 0);
  kept.reset();
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);

  auto closed = make();
  closed->CreateWebView();
  closed->Close();
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimeClosedControllers") == 1; }));

  auto gone = make();
  gone->CreateWebView();
  gone.reset();
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimeClosedControllers") == 2; }));
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);
}

// A page inside a content surface asks for a composition controller, in its profile when it
// has one: refused at once, failing later, kept (it answers for its controller), and dropped
// (closed through its controller and released).
TEST_F(FakeRuntime, CompositionControllerRequests) {
  script("ok");
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_CONTROLLER", "refuse:80004005,fail:80070005,ok,ok"));
  Environment::Handle env = environment();
  ASSERT_NE(env, nullptr);
  std::vector<std::pair<uint32_t, bool>> answers;
  std::shared_ptr<void> kept;
  auto request = [&](const std::string* profile, Arrival arrival) {
    return requestCompositionController(
        env.get(), nullptr, profile, true,
        [&, arrival](uint32_t hr, bool controller) {
          answers.emplace_back(hr, controller);
          return arrival;
        },
        [&](std::shared_ptr<void> c) { kept = std::move(c); });
  };
  EXPECT_EQ(request(nullptr, Arrival::Keep), 0x80004005u);
  EXPECT_EQ(request(nullptr, Arrival::Keep), 0u);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], std::make_pair(0x80070005u, false));

  const std::string profile = "work";
  EXPECT_EQ(request(&profile, Arrival::Keep), 0u);
  ASSERT_TRUE(pumpUntil([&] { return kept != nullptr; }));
  EXPECT_NE(std::string(fake<const char* (*)()>("FakeRuntimeViewLog")()).find("profile work private=1\n"),
            std::string::npos);
  EXPECT_EQ(count("FakeRuntimeLiveCompositions"), 1);
  detail::Ref controller = detail::as(kept.get(), ICoreWebView2Controller::kIID);
  ASSERT_NE(controller, nullptr);
  EXPECT_NE(controller.get(), kept.get());
  kept.reset();
  EXPECT_EQ(count("FakeRuntimeLiveCompositions"), 0);
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 1);  // ours, still held
  controller.reset();
  EXPECT_EQ(count("FakeRuntimeLiveControllers"), 0);

  EXPECT_EQ(request(nullptr, Arrival::Drop), 0u);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimeLiveCompositions") == 0; }));
  EXPECT_EQ(count("FakeRuntimeClosedControllers"), 1);
  EXPECT_EQ(kept, nullptr);
}

// The page settings in set-up's order, the later interfaces' only where offered.
TEST_F(FakeRuntime, Settings) {
  script("ok");
  ASSERT_NE(environment(), nullptr);  // loads the stand-in
  auto newSettings = fake<void* (*)(const char*)>("FakeRuntimeNewSettings");
  auto log = fake<const char* (*)()>("FakeRuntimeSettingsLog");
  ASSERT_TRUE(newSettings && log);
  using S = ICoreWebView2Settings;
  auto put = [](int slot, int v) { return std::to_string(slot) + "=" + std::to_string(v) + " "; };
  const std::string head = put(S::put_IsScriptEnabled, 1) + put(S::put_IsWebMessageEnabled, 1) +
                           put(S::put_AreDefaultScriptDialogsEnabled, 1) +
                           put(S::put_IsStatusBarEnabled, 0);

  void* s = newSettings("356");
  applySettings(s, {.DevTools = true, .PinchZoom = false, .SwipeNavigation = true});
  EXPECT_EQ(log(), head + put(S::put_AreDevToolsEnabled, 1) +
                       put(ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled, 1) +
                       put(S::put_AreDefaultContextMenusEnabled, 1) +
                       put(S::put_IsZoomControlEnabled, 1) +
                       put(ICoreWebView2Settings5::put_IsPinchZoomEnabled, 0) +
                       put(ICoreWebView2Settings6::put_IsSwipeNavigationEnabled, 1));
  detail::comRelease(s);

  s = newSettings("");
  applySettings(s, {.PinchZoom = true});
  EXPECT_EQ(log(), head + put(S::put_AreDevToolsEnabled, 0) +
                       put(S::put_AreDefaultContextMenusEnabled, 1) +
                       put(S::put_IsZoomControlEnabled, 1));
  detail::comRelease(s);
}

}  // namespace
}  // namespace vexo::webview2
