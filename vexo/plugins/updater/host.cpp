// The process's host: the application's paths, locale and readiness, the updater module's check
// and install, the power module's resume event and the main loop.
#include "vexo/app/app.h"
#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/task.h"
#include "vexo/launch/launch.h"
#include "vexo/loop/loop.h"
#include "vexo/modules/services.h"
#include "vexo/modules/updater.h"
#include "vexo/plugins/updater/updater.h"

namespace vexo::updater {

std::function<base::Result<std::optional<release>>(std::stop_token)> releaseChecker(modules::UpdaterModule& m) {
  return [&m](std::stop_token stop) -> base::Result<std::optional<release>> {
    auto u = TRY(m.Check(stop));
    if (!u) return std::optional<release>{};
    auto shared = std::make_shared<modules::Update>(std::move(*u));
    return std::optional<release>(release{
        .version = shared->Version,
        .notes = shared->Notes,
        .install = [shared](std::stop_token s, const update::Progress& p) { return shared->Install(s, p); }});
  };
}

Host processHost(app::Application& a, modules::UpdaterModule& m) {
  Host h;
  h.UserData = [&a]() -> base::Result<std::string> {
    auto dir = TRY(a.Path(paths::PathName::UserData));
    TRY(base::MkdirAll(dir));
    return dir;
  };
  h.Locale = [&a] { return a.Locale(); };
  h.ResourceIcon = [&a]() -> std::optional<std::string> {
    auto dir = a.Path(paths::PathName::Resources);
    if (!dir) return std::nullopt;
    auto bytes = base::ReadFile(*dir + "/icon.png", int64_t{16} << 20);
    if (!bytes) return std::nullopt;
    return *bytes;
  };
  h.AppName = a.Name();
  h.Version = a.Version();
  const auto& b = launch::Build();
  h.Development = b.Production != "1" && base::Getenv("VEXO_ENV") != "production";
  h.Enabled = [&m] { return m.Enabled(); };
  h.Check = releaseChecker(m);
  h.Go = [](std::function<void()> fn) { base::Go(std::move(fn)); };
  h.RunOnMain = [](std::function<void()> fn) { loop::OnMain(fn); };
  h.PostMain = [](std::function<void()> fn) { loop::PostMain(std::move(fn)); };
  h.Relaunch = [&a] { a.Relaunch(); };
  h.OnResume = [](std::function<void()> fn) { return modules::Process().Power.OnResume(std::move(fn)); };
  h.WhenReady = [&a](std::function<void()> fn) { a.WhenReady(std::move(fn)); };
  h.AppActive = [&a] { return a.IsActive(); };
  h.OpenExternal = [](const std::string& url) { return modules::Process().Shell.OpenExternal(url); };
  return h;
}

Host defaultHost() {
  // The plug-in's own module: the shell's one only cleans up and relaunches, which needs no
  // state of a check.
  static auto* module = new modules::UpdaterModule();
  return processHost(app::App(), *module);
}

}  // namespace vexo::updater
