// Helpers of the shell's tests: a scratch folder, environment variables set for one test, and
// the log lines a call writes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/file.h"

namespace plenith::testing {

struct scratch {
  scratch() : dir(vexo::base::MkdirTemp("", "vellumor-shell-").value()) {}
  ~scratch() { (void)vexo::base::RemoveAll(dir); }
  std::string path(std::string_view name) const { return vexo::base::JoinPath(dir, name); }
  std::string dir;
};

// Sets (or, with none, removes) environment variables until the end of the scope.
class scopedEnv {
 public:
  scopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      saved_.emplace_back(name, vexo::base::LookupEnv(name));
      if (value) {
        (void)vexo::base::Setenv(name, *value);
      } else {
        (void)vexo::base::Unsetenv(name);
      }
    }
  }
  ~scopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        (void)vexo::base::Setenv(name, *value);
      } else {
        (void)vexo::base::Unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The log lines fn writes, without their time stamps.
inline std::vector<std::string> logged(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  std::string err = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    // "YYYY/MM/DD hh:mm:ss " ahead of each line.
    if (line.size() > 20) lines.push_back(line.substr(20));
    at = end + 1;
  }
  return lines;
}

}  // namespace plenith::testing

#include <memory>

#include "shell/doc_window.h"
#include "shell/library_host.h"
#include "shell/startup.h"
#include "vexo/app/app.h"
#include "vexo/dialog/dialog.h"
#include "vexo/document/app_host.h"
#include "vexo/document/service.h"
#include "vexo/internal/headless/backend.h"

namespace plenith::testing {

// A running headless application under a fake clock with the canvas document kind registered
// in shell(), as start-up registers it.
// The names of the canvases directly in folder, without extension, in name order.
inline std::vector<std::string> libraryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : library::List(folder, library::kByName).value_or(std::vector<library::Entry>{})) {
    names.push_back(e.Name);
  }
  return names;
}

struct appFixture {
  explicit appFixture(bool library = false) {
    vexo::paths::System sys = vexo::paths::DefaultSystem();
    sys.ConfigDir = [d = files.dir]() -> vexo::base::Result<std::string> { return d; };
    a = std::make_unique<vexo::app::Application>(vexo::app::Options{
        .Backend = backend,
        .Clock = &clock,
        .Exit = [this](int status) { exits.push_back(status); },
        .Launch = vexo::launch::Process{.Args = {"vellumor"}, .Executable = "/bin/vellumor"},
        .System = sys,
    });
    a->SetName("Vellumor");
    vexo::dialog::Install(*a);
    vexo::window::Install(*a);
    host = vexo::document::NewAppHost(*a);
    reg = std::make_unique<vexo::document::Registry>(*host);
    shell() = {};
    shell().loop = &a->Loop();
    shell().app = a.get();
    if (library) shell().libraryModel = library::NewLibrary(files.dir, "", std::make_shared<libHost>(), nullptr);
    shell().documents.emplace(vexo::document::NewDocuments(*reg, canvasOptions(documentWindow)));
  }
  ~appFixture() {
    shell() = {};
    docWindows().clear();
  }
  CanvasDocuments& docs() { return *shell().documents; }

  scratch files;
  std::shared_ptr<vexo::headless::Backend> backend = vexo::headless::New();
  vexo::base::FakeClock clock;
  std::vector<int> exits;
  std::unique_ptr<vexo::app::Application> a;
  std::unique_ptr<vexo::document::Host> host;
  std::unique_ptr<vexo::document::Registry> reg;
};

// The document window record of an open document, or none.
inline std::shared_ptr<window> recordOf(const std::shared_ptr<CanvasDocument>& d) {
  auto w = vexo::document::UnwrapWindow(d->Window());
  auto it = docWindows().find(w.get());
  return it == docWindows().end() ? nullptr : it->second;
}

// Polls pred on the UI thread from another thread until it holds, for at most 10 s.
inline bool await(appFixture& f, const std::function<bool()>& pred) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (f.a->Loop().OnMainValue(pred)) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace plenith::testing
