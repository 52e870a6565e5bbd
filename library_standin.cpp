// A stand-in for the library window: see library_standin.h.
#include "library_standin.h"

#include <algorithm>

#include "internal/locale/locale.h"
#include "library_dirs.h"
#include "startup.h"
#include "vexo/base/file.h"
#include "vexo/ui/api.h"

namespace plenith {

std::vector<std::string> libraryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& name : vexo::base::ReadDir(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with('.') || !library::IsCanvas(name)) continue;
    names.push_back(name.substr(0, name.size() - library::kCanvasExt.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<vexo::window::Window> showLibrary() {
  static std::weak_ptr<vexo::window::Window> open;
  if (auto w = open.lock(); w && !w->IsDestroyed()) {
    w->Show();
    w->Focus();
    return w;
  }
  auto names = std::make_shared<std::vector<std::string>>(libraryNames(shell().libraryDir));
  auto w = vexo::window::NewWindow({
      .Title = locale::Text("Vellumor"),
      .TitleBarStyle = vexo::window::TitleBarStyle::Hidden,
      .TrafficLightPosition = vexo::window::Point{16, 12},
      .TitleBarHeight = 38,
      .StateKey = "library",
      .Content = vexo::ui::View([names](vexo::ui::Context& c) {
        const vexo::ui::Theme& theme = c.Theme();
        vexo::ui::Column(c).Grow(1).Background(theme.Background).Children([&] {
          for (const auto& n : *names) vexo::ui::Text(c, n).TextColor(theme.Text);
        });
      }),
  });
  open = w;
  return w;
}

}  // namespace plenith
