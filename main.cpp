// Vellumor: the composition root. Puts the toolkit together over the process's application,
// links the document service to the menus, opens the main window and runs until it closes.
//
// VELLUMOR_QUIT_AFTER_FIRST_FRAME=1 closes the window once its first frame is on screen, so a
// smoke test can start the whole program and expect it to end cleanly.
#include <memory>

#include "vexo/app/app.h"
#include "vexo/base/env.h"
#include "vexo/base/log.h"
#include "vexo/document/app_host.h"
#include "vexo/document/menus.h"
#include "vexo/document/service.h"
#include "vexo/toolkit/toolkit.h"
#include "vexo/ui/api.h"
#include "vexo/watch/watch.h"
#include "vexo/window/window.h"

namespace {

// Until the canvas view arrives: an empty surface with the program's name in the middle.
void emptyCanvas(vexo::ui::Context& c) {
  const vexo::ui::Theme& theme = c.Theme();
  vexo::ui::Box(c).Grow(1).Center().Background(theme.Background).Children([&] {
    vexo::ui::Text(c, "Vellumor").TextColor(theme.TextMuted).FontSize(theme.Rem(1.5f));
  });
}

}  // namespace

int main() {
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

  bool quitAfterFirstFrame = vexo::base::Getenv("VELLUMOR_QUIT_AFTER_FIRST_FRAME") == "1";
  app.WhenReady([quitAfterFirstFrame] {
    auto w = vexo::window::NewWindow(
        {.Title = "Vellumor", .Content = vexo::ui::View(emptyCanvas)});
    if (!quitAfterFirstFrame) return;
    (void)w->OnReadyToShow([weak = std::weak_ptr(w)] {
      if (auto shown = weak.lock()) shown->Close();
    });
  });

  if (auto r = app.Run(); !r) {
    vexo::base::Log("vellumor: {}", r.error());
    return 1;
  }
  return 0;
}
