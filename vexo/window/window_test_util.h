// A running application over the headless back end for the window tests: the test body runs
// once the application is ready, with the fake clock and an in-memory window-state store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/app/app.h"
#include "vexo/base/clock.h"
#include "vexo/base/json.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/window/window.h"
#include "vexo/window_state/window_state.h"

namespace vexo::window::testing {

// The messages the bridge handed the page in the receive calls among scripts, in order.
inline std::vector<base::json::Value> pageMessages(const std::vector<std::string>& scripts) {
  std::vector<base::json::Value> out;
  for (const std::string& e : scripts) {
    std::string_view s = e;
    if (!s.starts_with("__vexo.receive(")) continue;
    s.remove_prefix(15);
    s.remove_suffix(1);
    auto list = base::json::Parse(s);
    EXPECT_TRUE(list) << e;
    if (!list) continue;
    for (auto& m : list->Elements()) out.push_back(std::move(m));
  }
  return out;
}

class MemoryStore final : public window_state::WindowStateStore {
 public:
  base::Result<std::optional<window_state::States>> LoadWindowStates() override {
    ++Loads;
    if (LoadError) return base::Fail(*LoadError);
    return Stored;
  }
  base::Result<> SaveWindowStates(const window_state::States& states) override {
    ++Saves;
    if (SaveError) return base::Fail(*SaveError);
    Stored = states;
    return {};
  }
  std::optional<window_state::States> Stored;
  std::optional<base::Error> LoadError, SaveError;
  int Loads = 0, Saves = 0;
};

struct Fixture {
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend;
  std::unique_ptr<app::Application> app;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  int allClosed = 0;

  explicit Fixture(headless::Options options = {}) {
    // Menus popped up without an application of their own use the process's: headless here.
    static const bool processHeadless = [] {
      loop::SetNewBackend([] { return std::shared_ptr<platform::Backend>(headless::New()); });
      return true;
    }();
    (void)processHeadless;
    backend = headless::New(std::move(options));
    app = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Clock = &clock,
        .Exit = [](int) {},
        .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool"},
    });
    Install(*app);
    window_state::SetStore(store);
    app->OnWindowAllClosed([this] { ++allClosed; });
  }

  // Runs body on the UI thread of the running application, then destroys what is left open
  // and quits.
  void Run(const std::function<void()>& body) {
    app->WhenReady([&] {
      body();
      for (auto& w : Windows()) w->Destroy();
      app->Quit();
    });
    ASSERT_TRUE(app->Run());
  }

  // The headless platform window of w.
  std::shared_ptr<headless::Window> Native(const std::shared_ptr<Window>& w) {
    return std::dynamic_pointer_cast<headless::Window>(NativeOrNil(w));
  }
};

}  // namespace vexo::window::testing
