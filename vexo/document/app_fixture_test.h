// A running headless application with the document service over it, for tests that need the
// real windows, dialogs and menus.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/dialog/dialog.h"
#include "vexo/document/app_host.h"
#include "vexo/document/service.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/window/window.h"

namespace vexo::document::testing {

// A running headless application under a fake clock (or clk), with one text document kind.
struct appFixture {
  // Types, Read, Write, Window and NoUntitled are overwritten below, so a test can only vary the
  // other options. A clock passed as clk is not owned and must outlive the fixture.
  explicit appFixture(DocumentsOptions<std::string> o = {}, base::Clock* clk = nullptr) {
    dir = base::MkdirTemp("", "vexo-document-app-").value();
    paths::System sys = paths::DefaultSystem();
    // Points the configuration folder at the temporary directory, so recovery copies and the
    // recent list stay out of the user's own.
    sys.ConfigDir = [d = dir]() -> base::Result<std::string> { return d; };
    a = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Clock = clk ? clk : &clock,
        .Exit = [this](int status) { exits.push_back(status); },
        .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
        .System = sys,
    });
    // The name becomes a folder under the configuration directory; copies() spells out the same
    // name and must change with it.
    a->SetName("Vellumor");
    dialog::Install(*a);
    window::Install(*a);
    host = NewAppHost(*a);
    reg = std::make_unique<Registry>(*host);
    o.Types = {{"Vellumor Note", {"vellumor"}}};
    o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
    o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
    o.Window = [](const std::shared_ptr<Document<std::string>>&) {
      return WrapWindow(window::NewWindow({}));
    };
    o.NoUntitled = true;
    docs.emplace(NewDocuments(*reg, o));
  }
  ~appFixture() { (void)base::RemoveAll(dir); }
  // The recovery copies left in the kind's folder, by session.
  std::vector<std::string> copies() {
    std::string kind = base::JoinPath(
        base::JoinPath(base::JoinPath(dir, "Vellumor"), "Recovery"), "Vellumor-Note-vellumor");
    std::vector<std::string> out;
    // A folder that was never created counts as having no sessions, so the result is empty.
    auto sessions = base::ReadDir(kind).value_or(std::vector<std::string>{});
    for (const auto& s : sessions) {
      auto files = base::ReadDir(base::JoinPath(kind, s)).value();
      for (const auto& f : files) {
        // The lock and the index are bookkeeping; every other file in a session is read as a copy.
        if (f != "lock" && f != "index.json") {
          out.push_back(base::ReadFile(base::JoinPath(base::JoinPath(kind, s), f)).value());
        }
      }
    }
    return out;
  }

  // Members are destroyed in reverse order: documents, registry, host and application go before
  // the clock and back end they use.
  std::string dir;
  std::shared_ptr<headless::Backend> backend = headless::New();
  base::FakeClock clock;
  // Statuses passed to Exit; it stays empty when the application stops by itself.
  std::vector<int> exits;
  std::unique_ptr<app::Application> a;
  std::unique_ptr<Host> host;
  std::unique_ptr<Registry> reg;
  std::optional<Documents<std::string>> docs;
};

}  // namespace vexo::document::testing
