// The command palette of the canvas and library windows: a modal search box over the window
// that lists the commands of the window's state, filters them as the user types, in the
// interface language and in English at once, and runs the chosen one at the start of the next
// frame. Each frame the window calls begin early in its view and view at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/element.h"
#include "vexo/ui/scroll.h"

namespace plenith::chrome {

// One command: the English title, which is also its identity and catalog key; the shortcut as
// display text ("Cmd+N", "Shift+1"; empty for none); the action.
struct paletteCommand {
  std::string name;
  std::string keys;
  std::function<void(vexo::ui::Context&)> run;
};

// One shown row: the command, its translated title and its rank (0 best to 3).
struct paletteMatch {
  paletteCommand command;
  std::string title;
  int rank = 0;
};

// An action that ignores the build context.
std::function<void(vexo::ui::Context&)> paletteAction(std::function<void()> fn);

// Whether every word occurs in the translated title or in the English name, both lower case.
bool allCommandWords(const std::vector<std::string>& words, std::string_view title,
                     std::string_view name);
// The commands that match the query, best rank first and in table order within a rank.
std::vector<paletteMatch> paletteMatches(
    const std::function<std::string(const std::string&)>& translate,
    const std::vector<paletteCommand>& commands, std::string_view query);

// Rows of the result list are this high.
inline constexpr float kPaletteRow = 36;

struct commandPalette {
  bool open = false;
  // Set for the one frame after the dialog closed.
  bool closing = false;
  std::string query;
  int64_t active = 0;
  bool reveal = false;
  vexo::ui::ScrollState scroll;
  // The command chosen in the last frame.
  std::function<void(vexo::ui::Context&)> pending;

  // Opens on Ctrl+Shift+P and runs the pending command; before the window's own shortcuts.
  void begin(vexo::ui::Context& c);
  // Opens with an empty query unless open or closing.
  void show();
  // While true the window's own shortcuts are not run.
  bool takingFocus() const { return open || closing; }
  // Builds the dialog while open, after the window's content.
  void view(vexo::ui::Context& c, const std::vector<paletteCommand>& commands);
  // The highlighted row moved by one with wrap-around over n matches.
  void move(int64_t n, int by);
};

// The display text of a shortcut on this platform: "CmdOrCtrl+" and "Cmd+" read "Ctrl+".
std::string shortcutLabel(std::string_view keys);

}  // namespace plenith::chrome
