// A headless application bound to the menu package, for the package's tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/app/app.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/menu/internal.h"
#include "vexo/menu/menu.h"
#include "vexo/menu/roles.h"
#include "vexo/window/window.h"

namespace vexo::menu::testing {

// The labels of a menu's items, "-" for a separator.
inline std::vector<std::string> labels(const std::shared_ptr<const platform::Menu>& m) {
  std::vector<std::string> out;
  if (!m) return out;
  for (const auto& it : m->Items) {
    out.push_back(it->Type == platform::MenuItemType::Separator ? "-" : it->Label);
  }
  return out;
}

struct Fixture {
  std::shared_ptr<headless::Backend> backend = headless::New();
  std::unique_ptr<app::Application> app;
  std::vector<int> exits;

  Fixture() {
    app = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Exit = [this](int status) { exits.push_back(status); },
        .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
    });
    app->SetName("Tool");
    detail::resetState();
    window::Install(*app);
    Install(*app);
  }
  ~Fixture() { detail::resetState(); }

  // Runs the application, fn once it is ready, then quits (unless told not to).
  void Run(const std::function<void()>& fn, bool quit = true) {
    app->WhenReady([this, fn, quit] {
      fn();
      if (quit) app->Quit();
    });
    ASSERT_TRUE(app->Run());
  }
  // Runs what has been posted so far. UI thread, while running.
  void Flush() { backend->Drain(); }
};

}  // namespace vexo::menu::testing
