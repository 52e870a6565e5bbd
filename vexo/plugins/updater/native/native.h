// The native update dialog: one small toolkit window per session that draws the session's
// current screen, answers each prompt at most once, and asks for a size that fits what it laid
// out. The release notes are drawn in their own writing direction.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/plugin/plugin.h"
#include "vexo/plugins/updater/frontend/frontend.h"
#include "vexo/plugins/updater/markdown/markdown.h"
#include "vexo/plugins/updater/updater.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace vexo::updater::native {

// The updater plug-in with this window as its front end.
plugin::Plugin New(Options options);
// The front end's open function.
void open(std::shared_ptr<frontend::Session> s);

// Whether the first strong character of the notes is of a right-to-left script.
bool rightToLeft(const std::vector<markdown::Block>& blocks);
// Appends a column holding the drawn notes to the current parent.
void notes(ui::Context& c, const ui::Theme& th, const std::vector<markdown::Block>& blocks);

// The dialog's theme over the window's.
ui::Theme theme(const ui::Theme& base);

struct layout {
  int prompt = -1;
  std::string title, message, detail;
  bool bar = false, checkbox = false, release = false;
  float windowWidth = 0, windowHeight = 0;
  bool operator==(const layout&) const = default;
};

// The dialog window of a session, as the toolkit makes it.
std::shared_ptr<frontend::Window> newToolkitWindow(const WindowSpec& spec, frontend::Content content);

class window {
 public:
  explicit window(std::shared_ptr<frontend::Session> s);
  // The per-frame view.
  void view(ui::Context& c);

  int prompt = -1, answered = -1;
  bool checked = false;
  // Runs the size request off the UI thread.
  std::function<void(std::function<void()>)> go;

 private:
  void body(ui::Context& c, const frontend::View& v, const ui::Theme& th, bool rtl);
  void buttons(ui::Context& c, const frontend::View& v, bool aside);
  void keys(ui::Context& c, const frontend::View& v);
  void respond(const frontend::View& v, const frontend::Button& b);
  void fit(ui::Context& c, const frontend::View& v, ui::Element bodyColumn, ui::Element asideGroup, ui::Element mainGroup);

  std::shared_ptr<frontend::Session> s_;
  frontend::Texts texts_;
  std::shared_ptr<const ui::ImageSource> icon_;
  ui::Theme theme_;  // set for the window for the rest of each pass
  layout built_;
  std::pair<int, int> fitted_{0, 0};
};

}  // namespace vexo::updater::native
