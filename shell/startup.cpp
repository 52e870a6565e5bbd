#include "shell/startup.h"

#include "shell/menubar.h"

#include "shell/doc_window.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "internal/ink/well.h"
#include "internal/prefs/prefs.h"
#include "internal/library/library.h"
#include "shell/covers.h"
#include "shell/library_host.h"
#include "shell/menubar.h"
#include "shell/settings_host.h"
#include "shell/welcome.h"
#include "vexo/app/app.h"
#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/log.h"
#include "vexo/base/task.h"
#include "vexo/document/app_host.h"
#include "vexo/document/menus.h"
#include "vexo/document/service.h"
#include "vexo/launch/launch.h"
#include "vexo/modules/services.h"
#include "vexo/modules/updater.h"
#include "vexo/plugin/plugin.h"
#include "vexo/plugins/updater/native/native.h"
#include "vexo/toolkit/toolkit.h"
#include "vexo/watch/watch.h"
#include "vexo/window/window.h"

namespace plenith {

using vexo::base::Result;

shellState& shell() {
  static shellState s;
  return s;
}

std::vector<std::string> canvasArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!library::IsCanvas(arg)) continue;
    // Only the status is asked for: opening a pipe or a device here could block start-up.
    if (!vexo::launch::IsRegularFile(arg)) {
      vexo::base::Log("plenith: can't open {}", arg);
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

Result<doc::Canvas> readVellumorDocument(std::string_view data, std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.find('.') != std::string_view::npos && !library::IsCanvas(last)) {
    return vexo::base::Fail(vexo::base::NewError(locale::Text("Select a .vellumor document.")));
  }
  return doc::Read(data);
}

void startLibrary() {
  auto dir = library::Dir();
  if (!dir) {
    vexo::base::Log("plenith: no library: {}", dir.error());
    return;
  }
  shell().libraryDir = *dir;
  // A settings file that cannot be read leaves the defaults, without a word.
  (void)prefs::LoadPreferences(library::StateDir(*dir));
  ink::normalizePenPreferences(prefs::Current());
  if (shell().theme) shell().theme->SetSource(vexo::platform::ThemeSource(prefs::Current().Theme));
  if (!prefs::Current().Language.empty() && shell().app) {
    shell().app->SetLocale(prefs::Current().Language);
  }
  if (auto cache = library::CacheDir()) {
    shell().coverDir = vexo::base::JoinPath(*cache, "Previews");
  }
  shell().libraryModel =
      library::NewLibrary(*dir, shell().coverDir, std::make_shared<libHost>(), drawCover);
}

vexo::document::DocumentsOptions<doc::Canvas> canvasOptions(
    std::function<std::shared_ptr<vexo::document::DocumentWindow>(
        const std::shared_ptr<CanvasDocument>&)>
        window) {
  return {
      .Types = {canvasType},
      .New = [] { return doc::New(); },
      .Read = [](std::string_view data) { return readVellumorDocument(data); },
      .Write = [](vexo::document::Writer& w, const doc::Canvas& c) -> Result<> {
        return w.Write(TRY(doc::Write(c)));
      },
      .Snapshot = [](const doc::Canvas& c) { return c.Snapshot(); },
      .Equal = [](const doc::Canvas& a, const doc::Canvas& b) { return doc::Equal(a, b); },
      .Window = std::move(window),
      .Autosave = vexo::document::AutosaveToFile,
      .AutosaveDelay = {},
      .AskOnQuit = false,
      // The ready work opens the initial window itself, an untitled canvas when there is no
      // library; one from the service as well would make a second window whenever its launch
      // task finds no document before the ready work made one.
      .NoUntitled = true,
  };
}

void openInitialWindow() {
  if (shell().libraryModel) {
    showLibrary();
    return;
  }
  shell().documents->New();
}

void openCanvasArgs(vexo::app::Application& a, const std::vector<std::string>& paths) {
  bool opened = false;
  for (const auto& path : paths) {
    if (auto d = shell().documents->Open(path); !d) {
      vexo::base::Log("plenith: {}: {}", path, d.error());
      continue;
    }
    opened = true;
  }
  if (!opened) a.Loop().OnMain(openInitialWindow);
}

void ready(vexo::app::Application& a, std::vector<std::string> paths) {
  // PDFs opened in their default application the days before are written out again on demand.
  vexo::base::Go([] {
    app::removeOldPDFFolders(vexo::base::TempDir(), std::chrono::time_point_cast<std::chrono::nanoseconds>(
                                                        std::chrono::system_clock::now()));
  });
  installMenu();
  refreshLibraryWelcome(a.Locale());
  (void)a.OnLocaleChanged([](const std::string& tag) {
    installMenu();
    refreshLibraryWelcome(tag);
    retitleSettings();
  });
  (void)a.OnActivate([](bool visible) {
    if (!visible && vexo::window::Windows().empty()) openInitialWindow();
  });
  if (paths.empty()) {
    openInitialWindow();
    return;
  }
  vexo::base::Go([&a, paths = std::move(paths)] { openCanvasArgs(a, paths); });
}

int Main() {
  auto& app = vexo::app::App();
  app.SetName("Vellumor");
  vexo::toolkit::Process();
  // Watchers take their native watch from the back end, and the final quit step ends them
  // while the main loop still runs.
  vexo::watch::SetNewFileWatch([&app](auto notify) { return app.Backend().NewFileWatch(notify); });
  (void)app.OnStopFileWatches([] { vexo::watch::StopFileWatches(); });

  auto host = vexo::document::NewAppHost(app);
  vexo::document::Registry registry(*host);
  vexo::document::LinkMenus(registry);

  auto paths = canvasArgs(vexo::launch::ProcessArgs());
  shell().loop = &app.Loop();
  shell().app = &app;
  shell().theme = &vexo::modules::Process().Theme;
  // Never destroyed: the last step of the shutdown may relaunch through it. Without the build's
  // feed address and key it only clears what earlier updates left beside the program.
  static auto* updater = new vexo::modules::UpdaterModule();
  app.SetUpdateService(updater);
  // Checks run only when the user asks (About's "Check for Updates"), unless the updater's own
  // state file switches automatic checks on.
  vexo::plugin::Use({vexo::updater::native::New({.DisableAutomaticChecks = true})});
  startLibrary();
  shell().documents.emplace(
      vexo::document::NewDocuments(registry, canvasOptions(documentWindow)));

  // VELLUMOR_QUIT_AFTER_FIRST_FRAME=1 closes the first window once its first frame is on
  // screen, so that a smoke test can start the whole program and expect it to end cleanly.
  if (vexo::base::Getenv("VELLUMOR_QUIT_AFTER_FIRST_FRAME") == "1") {
    auto once = std::make_shared<bool>(false);
    (void)vexo::window::OnWindowCreated([once](const std::shared_ptr<vexo::window::Window>& w) {
      if (std::exchange(*once, true)) return;
      (void)w->OnReadyToShow([weak = std::weak_ptr(w)] {
        if (auto shown = weak.lock()) shown->Close();
      });
    });
  }
  app.WhenReady([&app, paths = std::move(paths)]() mutable { ready(app, std::move(paths)); });

  auto r = app.Run();
  shell().documents.reset();
  // Its cover renders end before the process does: they draw with the toolkit's static tables.
  shell().libraryModel.reset();
  if (!r) {
    vexo::base::Log("plenith: {}", r.error());
    return 1;
  }
  return 0;
}

}  // namespace plenith
