// The scripted stand-in for the engine's client library, laid out as a runtime folder and named
// by the environment variable, for the tests under Wine.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {
namespace {

// Runs the message loop until done() or five seconds.
bool pumpUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FakeRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "VEXO_FAKE_WEBVIEW2",
                             "VEXO_FAKE_WEBVIEW2_CONTROLLER", "VEXO_FAKE_WEBVIEW2_DEVTOOLS",
                             "VEXO_FAKE_WEBVIEW2_PROFILES", "VEXO_FAKE_WEBVIEW2_COOKIE_DELAY"})
      saved_.emplace_back(name, base::LookupEnv(name));
    auto t = base::MkdirTemp("", "webview2-fake-");
    ASSERT_TRUE(t);
    tmp_ = *t;
    folder_ = base::JoinPath(tmp_, "runtime");
    data_ = base::JoinPath(tmp_, "data");
    ASSERT_TRUE(base::MkdirAll(base::JoinPath(folder_, "EBWebView\\x64")));
    ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(folder_, kBrowserExecutable), "MZ"));
    dll_ = base::JoinPath(folder_, ClientLibraryPath());
    std::string fake = base::JoinPath(executableDir(), "vexo_webview2_fakeruntime.dll");
    ASSERT_TRUE(CopyFileW(detail::wide(fake).c_str(), detail::wide(dll_).c_str(), FALSE)) << fake;
    ASSERT_TRUE(base::Setenv(std::string(kFolderVariable), folder_));
  }
  void TearDown() override {
    // Loaded once by each attempt: let it go, once no answer of it waits on the message loop,
    // so that the folder can be removed.
    auto waiting = fake<LONG (*)()>("FakeRuntimePending");
    if (waiting && pumpUntil([&] { return waiting() == 0; })) {
      std::wstring path = detail::wide(dll_);
      for (int i = 0; i < 16; ++i) {
        HMODULE m = GetModuleHandleW(path.c_str());
        if (!m) break;
        FreeLibrary(m);
      }
    }
    (void)base::RemoveAll(tmp_);
    for (const auto& [name, value] : saved_) {
      if (value) {
        (void)base::Setenv(name, *value);
      } else {
        (void)base::Unsetenv(name);
      }
    }
  }
  void script(const std::string& s) { ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2", s)); }
  template <typename F>
  F fake(const char* name) {
    HMODULE m = GetModuleHandleW(detail::wide(dll_).c_str());
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
  }
  std::string calls() {
    auto f = fake<const char* (*)()>("FakeRuntimeCalls");
    return f ? f() : "(not loaded)";
  }
  LONG count(const char* what) {
    auto f = fake<LONG (*)()>(what);
    return f ? f() : -1;
  }
  LONG liveEnvironments() { return count("FakeRuntimeLiveEnvironments"); }
  // An environment from the stand-in, for the controller requests.
  Environment::Handle environment() {
    std::optional<base::Result<Environment::Handle>> got;
    EXPECT_TRUE(createEnvironmentWith(nullptr, data_, "", "", [&](auto e) { got = std::move(e); }));
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got && *got ? **got : nullptr;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string tmp_, folder_, data_, dll_;
};

}  // namespace
}  // namespace vexo::webview2
