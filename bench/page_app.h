// A running application over the headless back end for the page benchmarks: windows, pages
// and their bridge as a program has them, window states kept in memory.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "vexo/app/app.h"
#include "vexo/base/clock.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/loop/loop.h"
#include "vexo/window/window.h"
#include "vexo/window_state/window_state.h"

namespace vexo::bench {

class memoryStore final : public window_state::WindowStateStore {
 public:
  base::Result<std::optional<window_state::States>> LoadWindowStates() override {
    return std::optional<window_state::States>{};
  }
  base::Result<> SaveWindowStates(const window_state::States&) override { return {}; }
};

// Makes backend and runs body on the UI thread of an application over it, then quits: 0 when
// the application ran and body returned 0, else 1.
inline int runPageApp(std::shared_ptr<headless::Backend>& backend, const std::function<int()>& body) {
  loop::SetNewBackend([] { return std::shared_ptr<platform::Backend>(headless::New()); });
  base::FakeClock clock;
  backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend,
      .Clock = &clock,
      .Exit = [](int) {},
      .Launch = launch::Process{.Args = {"bench"}, .Executable = "/bin/bench"},
  });
  window::Install(app);
  window_state::SetStore(std::make_shared<memoryStore>());
  int rc = 0;
  app.WhenReady([&] {
    rc = body();
    app.Quit();
  });
  return app.Run() && rc == 0 ? 0 : 1;
}

}  // namespace vexo::bench
